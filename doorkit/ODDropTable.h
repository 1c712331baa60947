/*
** ODDropTable.h - a text drop file described once, as a table of its lines: the reader walks the
** table to fill the control block, and the write-back walks the same table to learn which lines
** carry a field the door changed.
*/
#ifndef ODDROPTABLE_H
#define ODDROPTABLE_H

#include <cstddef>
#include <cstdint>

#include "ODDrop.h"

/* What a line does to the control block when read. */
enum tODLineAction {
  kODLineSkip,       /* not used */
  kODLineCarry,      /* kept in carried buffer nArg */
  kODLineConference, /* kept in buffer nArg; lines holding a comma continue the line before */
  kODLineText,       /* copied, cut to nArg characters */
  kODLineName,       /* copied as a name, cut to nArg characters */
  kODLineWord,       /* a 16-bit number */
  kODLineByte,       /* an 8-bit number */
  kODLineCount,      /* a 32-bit signed number */
  kODLineSpeed,      /* a 32-bit unsigned number */
  kODLineMinutes,    /* minutes left */
  kODLinePort,       /* the port number, counted from 1 */
  kODLineFlagT,      /* true when the first character is T or t */
  kODLineFlagY,      /* true when the line begins with Y */
  kODLineCustom      /* handled by the format's own functions, with nArg telling which */
};

/* How the line is written when its field changed. */
enum tODLinePut {
  kODPutNatural, /* the field in the form the action reads: text, decimal, TRUE/FALSE, Y/N */
  kODPutUpper,   /* the text in upper case, as BBSes write names */
  kODPutNone     /* never rewritten */
};

/* One line of a format: what it does and where it goes (an offset into the control block). */
struct tODLineRule {
  tODLineAction eAction;
  size_t nField; /* offsetof(tODControl, ...) */
  int nArg;
  tODLinePut ePut = kODPutNatural;
};

#define OD_FIELD(name) offsetof(tODControl, name)

/* A custom line when read: 0 makes the file unreadable. */
typedef int (*tODCustomRead)(int nArg, const tODDropLine *pLine, tODControl *pControl, tODDropFacts *pFacts);
/* A custom line when written: 1 with the line's text for pControl, 0 when it is never rewritten. */
typedef int (*tODCustomPut)(int nArg, const tODControl *pControl, const tODDropRecord *pRecord, char *pszText,
                            size_t nSize);

/*
** A format: its lines in file order, how many of them are required (the rest may be missing), its
** custom lines, and whether it is written back at exit.
*/
struct tODDropFormat {
  const tODLineRule *paRules;
  size_t nRules;
  size_t nRequired;
  tODCustomRead pfRead;
  tODCustomPut pfPut;
  int bWrittenBack;
  uint8_t btKind; /* drop_file_kind of a file read by it */
};

#define OD_RULES(table) table, sizeof table / sizeof table[0]

/*
** Walks the format's table over the record's lines from the first, noting which line each entry
** read. 1 when every required line was there and every custom line was readable, with the
** format's kind set in *pControl.
*/
int ODDropReadTable(tODDropRecord *pRecord, const tODDropFormat *pFormat, tODControl *pControl,
                    tODDropFacts *pFacts);

/* 1 when table entry nRule read a line. */
int ODDropRuleWasRead(const tODDropRecord *pRecord, size_t nRule);

#endif
