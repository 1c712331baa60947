/*
** syncmain.cpp - HOLLOX-SYNC's entry: a console program the game starts in the background without
** a window. It prints nothing; what went wrong is in the error log.
*/
#include "sync.h"

int main(int argc, char **argv) { return sync_run(argc, argv); }
