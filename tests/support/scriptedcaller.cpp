/*
** scriptedcaller.cpp - the scripted caller on the kit's kernel hook.
*/
#include "scriptedcaller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "doorkit.h"
#include "gamescreen.h"
#include "kitsession.h"

namespace {

enum { kAnswersMax = 8 };

std::vector<caller_step> sSteps;
size_t nStep = 0;
bool bHungUp = false;
std::string sTranscript;
size_t nFinishFrom = 0;
int nStallSeconds = 0;
int nAnswered[kAnswersMax];
std::chrono::steady_clock::time_point tLastProgress;

// The search resumes one character after each hit, so overlapping hits count: "aa" is found twice
// in "aaa".
int CountSince(const char *text, size_t from) {
  int count = 0;
  for (size_t at = sTranscript.find(text, from); at != std::string::npos;
       at = sTranscript.find(text, at + 1))
    ++count;
  return count;
}

/* A script that stops matching must not hang the run. */
void CallerGiveUp(void) {
  fprintf(stderr, "caller script stalled at step %zu; the screen:\n%s", nStep,
          ScreenDump().c_str());
  fflush(stderr);
  std::_Exit(3);
}

// Compares the drawings of each trigger since the step began with the number already answered. If
// they come one at a time, keys "ab" are sent as a, b, a. The keys must not be empty, as the index
// is taken modulo their length.
void FinishPass(const caller_step &step) {
  for (int i = 0; i < step.answer_count; ++i) {
    int seen = CountSince(step.answers[i].trigger, nFinishFrom);
    if (seen <= nAnswered[i]) continue;
    size_t cycle = strlen(step.answers[i].keys);
    char key[2] = {step.answers[i].keys[(size_t)nAnswered[i] % cycle], '\0'};
    TestSocketSendText(TestKitPeer(), key);
    nAnswered[i] = seen;
    tLastProgress = std::chrono::steady_clock::now();
  }
}

// Runs on each kernel pass and uses up at most one step. The line is read first, so the transcript
// goes on growing after the last step. The stall test also comes before the end-of-script test, so
// a body that does not return in time ends the process too.
void CallerPass(void) {
  if (bHungUp) return;
  sTranscript += TestSocketRead(TestKitPeer(), 0, 0);
  if (std::chrono::steady_clock::now() - tLastProgress > std::chrono::seconds(nStallSeconds))
    CallerGiveUp();
  if (nStep >= sSteps.size()) return;
  const caller_step &step = sSteps[nStep];
  if (step.answers != nullptr) {
    FinishPass(step);
    return;
  }
  if (ScreenText(step.row, step.column, step.marker.size()) != step.marker) return;
  if (step.prompt && ScreenText(23, 4, sizeof kCallerPrompt - 1) != kCallerPrompt) return;
  ++nStep;
  tLastProgress = std::chrono::steady_clock::now();
  if (step.check) step.check();
  // A finishing step that follows counts triggers from here, so text received before this point is
  // not answered.
  nFinishFrom = sTranscript.size();
  for (int &answered : nAnswered) answered = 0;
  if (!step.keys.empty()) TestSocketSendText(TestKitPeer(), step.keys);
  if (step.hang_up) {
    TestSocketClose(TestKitPeer());
    bHungUp = true;
  }
}

} // namespace

caller_step CallerFinish(const caller_answer *pAnswers, int nCount) {
  caller_step step{0, 0, "", "", {}};
  step.answers = pAnswers;
  // Capped because nAnswered has only kAnswersMax slots.
  step.answer_count = nCount < kAnswersMax ? nCount : kAnswersMax;
  return step;
}

caller_step CallerHangUp(caller_step step) {
  step.hang_up = true;
  return step;
}

int CallerRun(std::vector<caller_step> steps, const std::function<void()> &body, int nStall) {
  sSteps = std::move(steps);
  nStep = 0;
  sTranscript.clear();
  bHungUp = false;
  nStallSeconds = nStall;
  // Output left from before the run is dropped so it cannot enter the new transcript.
  TestKitDiscard();
  tLastProgress = std::chrono::steady_clock::now();
  od_control.kernel_hook = CallerPass;
  body();
  od_control.kernel_hook = nullptr;
  size_t used = nStep;
  // A finishing step does not advance nStep, so it is added here: with three steps, the last one
  // finishing, nStep stops at 2 and becomes 3.
  if (used < sSteps.size() && sSteps[used].answers != nullptr) ++used;
  return used == sSteps.size();
}

std::string &CallerTranscript(void) { return sTranscript; }

int CallerHungUp(void) { return bHungUp; }

// The colour is compared at the first cell only, the text over its whole length.
void ExpectLine(int nRow, int nColumn, int nColour, const std::string &text) {
  EXPECT_EQ(ScreenText(nRow, nColumn, text.size()), text) << "row " << nRow;
  EXPECT_EQ(AttrAt(nRow, nColumn), nColour) << "row " << nRow << ": " << text;
}
