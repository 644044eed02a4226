#pragma once
// The process entry of the player: host switches, engine start and the application main.

// brellix [-bundle DIR] [-frames N] [-fps R] [-input FILE] [-audio-out FILE] [-capture DIR [-capture-frames LIST]] [-tls-ca-bundle FILE] [-real-time] [-random-seed N] [engine switches...]
int VexalShellMain(int argc, const char* const* argv);

// The player's tables of entry points: the engine behind the shell, the platform layer's
// services and the shell's input. The process entry installs them before anything starts
// and uninstalls them when the application main returns.
void InstallPlayerTables();
void UninstallPlayerTables();
