/*
** ODFrameScreen.h - the local window's screen: a child of the frame that draws the local window's
** 80 x 25 text buffer (ODScrn.h) and puts the keys typed into it into the input queue. Windows
** only; it runs on the frame's thread. Handles are passed untyped to keep this header portable.
*/
#ifndef ODFRAMESCREEN_H
#define ODFRAMESCREEN_H

/* Creates the screen window inside hParent at (nLeft, nTop). 1 on success. */
int ODFrameScreenStart(void *hParent, void *hInstance, int nLeft, int nTop);
/* Destroys the screen window. */
void ODFrameScreenStop(void);
/* The screen window's size in pixels. */
void ODFrameScreenSize(int *pnWidth, int *pnHeight);
/* Moves the screen window to a new top edge (the toolbar came or went). */
void ODFrameScreenMoveTo(int nTop);
/* Gives the keyboard focus to the screen. */
void ODFrameScreenFocus(void);

#endif
