/*
** ODFrameRes.h - resource numbers, command numbers and the fixed texts of the local SysOp window.
** Read both by the resource compiler and by C++, so it holds nothing but #defines.
*/
#ifndef ODFRAMERES_H
#define ODFRAMERES_H

/* Resources. */
#define IDR_FRAME_MENU 200
#define IDD_ABOUT 201
#define IDI_FRAME_ICON 202
#define IDB_TOOLBAR 203
#define IDR_FRAME_ACCEL 204
#define IDD_LOCAL_NAME 205
#define IDD_MESSAGE 207

/* Commands (menu, accelerators, toolbar). */
#define ID_DOOR_CHAT 50000
#define ID_DOOR_KEYBOARD 50001
#define ID_DOOR_SYSOPNEXT 50002
#define ID_DOOR_HANGUP 50003
#define ID_USER_ADD1 50007
#define ID_USER_ADD5 50008
#define ID_USER_SUB1 50009
#define ID_USER_SUB5 50010
#define ID_USER_INACTIVITY 50011
#define ID_HELP_ABOUT 50012
#define ID_HELP_CONTENTS 50013
#define ID_VIEW_TOOLBAR 50014
#define ID_DOOR_EXIT 50015
#define ID_DOOR_LOCKOUT 50016
#define ID_VIEW_STATUSBAR 50017
#define ID_DOOR_CONFIG 50018

/* Controls of the dialogs. */
#define IDC_ABOUT_PROGRAM 1001
#define IDC_ABOUT_VERSION 1002
#define IDC_ABOUT_INFO 1003
#define IDC_NAME_EDIT 1010
#define IDC_MESSAGE_TEXT 1020

/* Status-bar help of each command (the string table holds them under the command numbers). */
#define OD_HELP_CHAT "Enters or exits chat mode, allowing you to communicate with the remote user."
#define OD_HELP_KEYBOARD "Causes any keys or commands from the remote user to be ignored."
#define OD_HELP_SYSOPNEXT "Reserves the system for the sysop after this user logs off (if supported by BBS)."
#define OD_HELP_HANGUP "Hangs up the modem and exits the door."
#define OD_HELP_ADD1 "Increases the user's time remaining by one minute."
#define OD_HELP_ADD5 "Increases the user's time remaining by five minutes."
#define OD_HELP_SUB1 "Decreases the user's time remaining by one minute."
#define OD_HELP_SUB5 "Decreases the user's time remaining by five minutes."
#define OD_HELP_INACTIVITY "Enables the timer that will log off the user after a long period of no activity."
#define OD_HELP_ABOUT "Displays program information and copyright."
#define OD_HELP_TOOLBAR "Shows or hides the toolbar."
#define OD_HELP_EXIT "Exits the door without hanging up."
#define OD_HELP_LOCKOUT "Hangs up the modem, denying any further access to the user (if supported by BBS)."
#define OD_HELP_STATUSBAR "Shows or hides the status bar."

/* The local-mode name dialog's lines. */
#define OD_NAME_LINE1 "This program has been started in local"
#define OD_NAME_LINE2 "mode, independently of a BBS system."
#define OD_NAME_LINE3 "When operating in this mode, you may"
#define OD_NAME_LINE4 "specify what name you should be"
#define OD_NAME_LINE5 "known to the program by."

#endif
