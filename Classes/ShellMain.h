#pragma once
// The process entry of the player: host switches, engine start and the application main.

// Its switches and usage: Classes/PlayerSwitches.def.
int VexalShellMain(int argc, const char* const* argv);
// Prints the usage when a help switch is among the arguments; true if it did.
bool PrintUsageIfAsked(int argc, const char* const* argv);

// The view of `-screen WIDTHxHEIGHT[@SCALE]`: points and pixels per point.
struct ScreenOption
{
    int width = 0;
    int height = 0;
    double scale = 1;
};
// False (with the reason) for a malformed text, a size outside 1 to 8192 points, a scale
// outside (0, 8] or one that gives a fractional pixel size.
bool ParseScreenOption(const char* text, ScreenOption* out, const char** reason);

// The player's tables of entry points: the engine behind the shell, the platform layer's
// services and the shell's input. The process entry installs them before anything starts
// and uninstalls them when the application main returns.
void InstallPlayerTables();
void UninstallPlayerTables();
