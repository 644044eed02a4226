#pragma once
// The process entry of the player: host switches, engine start and the application main.

// brellix [-bundle DIR] [-frames N] [-fps R] [-input FILE] [-real-time] [engine switches...]
int VexalShellMain(int argc, const char* const* argv);
