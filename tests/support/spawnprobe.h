/*
** spawnprobe.h - a child program for the tests of the kit's child-program calls: this same test
** program started again by the door, told apart by an environment variable. It writes what it
** found into a report file (whether the caller's line reached it, its arguments, one marker
** variable), may write to the caller's line and wait a while, and ends with a chosen exit code.
*/
#ifndef SPAWNPROBE_H
#define SPAWNPROBE_H

#include <cstdint>
#include <string>
#include <vector>

#define SPAWN_PROBE_VARIABLE "HOLLOX_SPAWN_PROBE"
#define SPAWN_PROBE_MARK_VARIABLE "HOLLOX_SPAWN_MARK"

struct tSpawnProbeOrder {
  std::string reportPath; /* where the report goes */
  uintptr_t hLine = 0;    /* the handle number the caller's line had in the door */
  int nExitCode = 0;
  std::string lineText; /* written to the line when the child has it */
  int nSleepMs = 0;     /* how long the child takes before it ends */
};

/* The variable's value for an order. */
std::string SpawnProbeValue(const tSpawnProbeOrder &order);

/* Runs the probe when this process is one (the variable is set); otherwise returns 0. */
int SpawnProbeDispatch(void);

/* What a probe reported: "line open" or "line closed", then "arg <text>" per argument after the
** program's name, then "mark <value>" ("mark (none)" without the marker). Empty when it did not run. */
std::vector<std::string> SpawnProbeReport(const std::string &reportPath);

/* ---- what the probe needs from the system (spawnprobe_posix.cpp / spawnprobe_win32.cpp) ---- */
/* 1 when h is an open handle (descriptor) of this process. */
int SpawnProbeHandleIsOpen(uintptr_t h);
/* This process's own arguments, element 0 included. */
std::vector<std::string> SpawnProbeOwnArguments(void);
/* This process's environment as "NAME=value" texts. */
std::vector<std::string> SpawnProbeEnvironment(void);

#endif
