#pragma once
// This platform layer's part of the player's start-up: its entries of the shell's engine
// table, and its services installed in the engine's and the shell's slots.
struct ShellEngine;

// The asset catalog around the engine's start and shut-down, and the preferences.
// Wrapping the engine's entries twice is harmless.
void AddPlatformEngineEntries(ShellEngine& engine);

// Once at start-up, and the matching uninstall at shut-down.
void InstallPlatformServices();
void UninstallPlatformServices();
