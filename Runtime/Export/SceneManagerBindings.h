#pragma once
// Carries the native scene manager's notifications (scene loaded, scene unloaded, active scene
// changed) to the core module's managed scene manager, whose methods are found by name.

// Installed at run-time initialisation; installing again does nothing.
void InstallSceneManagerScriptEvents();
void UninstallSceneManagerScriptEvents();
