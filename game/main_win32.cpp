/*
** main_win32.cpp - the Windows entry of the door: a GUI-subsystem program, so WinMain.
*/
#include <windows.h>

#include "entry.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
  (void)hInstance;
  (void)hPrevInstance;
  return game_main(lpCmdLine, nCmdShow);
}
