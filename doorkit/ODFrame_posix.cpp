/*
** ODFrame_posix.cpp - Linux doors have no local window: the start succeeds without one, so the
** door runs as if silent, and there is no per-user store for the window's settings.
*/
#include "ODFrame.h"

int ODFrameStart(int bNamePrompt, char *pszName, int nNameSize) {
  (void)bNamePrompt;
  (void)pszName;
  (void)nNameSize;
  return kODFrameStarted;
}

void ODFrameShutdown(void) {}
void ODFrameRequestShutdown(void) {}
int ODFrameIsShown(void) { return 0; }
void ODFrameControlStateChanged(void) {}
void ODFramePostMessage(const char *pszText) { (void)pszText; }
void ODFrameCloseMessage(void) {}

int ODFrameSettingsAvailable(void) { return 0; }

int ODFrameReadSetting(const char *pszName, uint32_t *pnValue) {
  (void)pszName;
  (void)pnValue;
  return 0;
}

int ODFrameWriteSetting(const char *pszName, uint32_t nValue) {
  (void)pszName;
  (void)nValue;
  return 0;
}
