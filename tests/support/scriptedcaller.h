/*
** scriptedcaller.h - a caller that plays the other end of the test session from inside the kit's
** kernel pass (on the main thread, so it may read the kit's screen model): each step waits until
** its marker text is on the screen, may look at that screen, then types its keys or hangs up.
** The same helper holds the small screen checks the scripted tests share.
*/
#ifndef SCRIPTEDCALLER_H
#define SCRIPTEDCALLER_H

#include <functional>
#include <string>
#include <vector>

/* The game's continue prompt, where it stands on row 23. */
constexpr char kCallerPrompt[] = "[C] CONTINUE";

/* What a finishing step answers, once per drawing of the trigger text: keys cycled, one a drawing. */
struct caller_answer {
  const char *trigger;
  const char *keys;
};

/*
** A step is due when its marker is on the screen (and, for a prompt step, the continue prompt too,
** so the screen is complete). A finishing step instead answers every trigger drawn from then on
** until the body returns.
*/
struct caller_step {
  int row, column;
  std::string marker;           /* shown there when the step is due */
  std::string keys;             /* then typed */
  std::function<void()> check;  /* looks at the screen first; may be empty */
  bool prompt = false;          /* also wait for the continue prompt */
  bool hang_up = false;         /* after the keys, the caller closes the line */
  const caller_answer *answers = nullptr; /* set: a finishing step */
  int answer_count = 0;
};

/* A finishing step with its answers. */
caller_step CallerFinish(const caller_answer *pAnswers, int nCount);
/* The step with the caller hanging up after its keys. */
caller_step CallerHangUp(caller_step step);

/*
** Runs body (a game function) against the script; 1 when every step was used (a finishing step
** counts once the body returns). A script that stops matching for nStallSeconds ends the process
** with the screen on stderr, so a run never hangs.
*/
int CallerRun(std::vector<caller_step> steps, const std::function<void()> &body, int nStallSeconds);
/* What the door sent during the last run. */
std::string &CallerTranscript(void);
/* 1 once a step hung up. */
int CallerHungUp(void);

/* The text and colour of one screen line, as gtest expectations. */
void ExpectLine(int nRow, int nColumn, int nColour, const std::string &text);

#endif
