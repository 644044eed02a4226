#pragma once
// Fills the engine's and the shell's service tables with this platform layer's answers.
// Call once at start-up, after the shell has installed its engine table.
void InstallPlatformServices();
