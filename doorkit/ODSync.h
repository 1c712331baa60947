/*
** ODSync.h - the session lifecycle and the API nesting guard. The guard is a nesting counter, not a
** lock: every public call runs on the main thread, and deferred work (SysOp requests, a deferred
** exit, publishing the local screen) happens only at the outermost boundary.
*/
#ifndef ODSYNC_H
#define ODSYNC_H

enum tODLifecycleState {
  kODLifecycleNotStarted = 0,
  kODLifecycleStarting = 1,
  kODLifecycleRunning = 2,
  kODLifecycleExitPending = 3,
  kODLifecycleExiting = 4,
  kODLifecycleEnded = 5
};

extern tODLifecycleState eODLifecycleState;
extern int bODInitialized;

/* The exit recorded while it cannot run yet. */
extern int bODExitRequestedDuringInitialization;
extern int nODPendingExitErrorLevel;
extern int bODPendingExitTermCall;
extern int bODPendingExitNoExit;
extern int bODExitPrologueComplete;
/* The program's before-exit hook is running: kit calls made there neither wait nor run the kernel. */
extern int bODBeforeExitHookRunning;

extern int nAPILevel;
extern int bSyncActive;

int ODSyncSessionInitialize(void);
void ODSyncSessionShutdown(void);
int ODSyncPublicCallAllowed(void);
void ODSyncAPIEntry(void);
void ODSyncAPIExit(void);
int ODSyncAPIRelease(void);
void ODSyncAPIReacquire(int nLevel);
int ODSyncAPICheckpoint(void);
int ODSyncAPIIsNested(void);

/*
** The common prologue of a public session call: start the kit on demand, refuse once the session is
** past running (error 8), enter the guard. ok() tells whether the call may do its work; the
** destructor leaves the guard on every return path.
*/
class ODAPIFrame {
public:
  ODAPIFrame();
  ~ODAPIFrame();
  ODAPIFrame(const ODAPIFrame &) = delete;
  ODAPIFrame &operator=(const ODAPIFrame &) = delete;
  bool ok() const { return bEntered; }

private:
  bool bEntered;
};

#endif
