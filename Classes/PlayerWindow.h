#pragma once
// A player run in a desktop window (-window): the window opened before the engine starts, the
// run loop's clock paced to real time while it handles the window's events, the window's
// resizes given to the view, and its live input delivered as the input script's events are.
#include <string>

struct PlayerWindowOptions
{
    double pointsWidth = 375, pointsHeight = 667;
    double scale = 0; // 0: the desktop decides
    bool realTime = false;
};

// Opens the window and puts its clock in the main run loop, before anything adds to the loop.
// False after printing why: with no desktop, the one line that says so.
bool OpenPlayerWindow(const PlayerWindowOptions& options);
bool IsPlayerWindowOpen();
// The window's full screen, as F11 toggles it: what the engine's screen reports and sets while a
// window is open. False, and nothing to set, with none.
bool IsPlayerWindowFullScreen();
void SetPlayerWindowFullScreen(bool on);
// Starts delivering the live input at each frame's input sampling; after the input script's
// player was opened, so a script's events of a frame come first.
void StartPlayerWindowInput();
// Logs the late frames and closes the window; nothing when none was opened.
void ClosePlayerWindow();
