/*
** ODStat.h - the SysOp's status line in the local window of a Windows GUI door: two rows below
** the output area, drawn in the kit's one look whatever personality is chosen.
*/
#ifndef ODSTAT_H
#define ODSTAT_H

#include "ODKrnl.h"

enum {
  kODStatFirstRow = 24, /* the status rows, 1-based, in the 80 x 25 local window */
  kODStatLastRow = 25,
  kODStatOutputBottom = 23,
  kODStatWidth = 80,
  kODStatLastSetting = 8 /* STATUS_NONE */
};

/* The two status rows for a snapshot, each exactly kODStatWidth characters (blank-padded). */
void ODStatFormatRows(const tODKrnlUIState *pState, char *pszFirst, char *pszSecond);

/* A kernel pass: draws the status rows again when what they show has changed. */
void ODStatRefresh(void);

/* 1 when the running program is one whose status-line and personality calls work. */
int ODStatProgramHasStatusLine(void);

#endif
