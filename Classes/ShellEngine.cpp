#include "Classes/ShellEngine.h"

namespace
{
ShellEngine gEngine;
ShellPlatform gPlatform;
ShellScreenManager* gScreenManager = nullptr;
} // namespace

const ShellEngine& GetShellEngine() { return gEngine; }
void SetShellEngine(const ShellEngine& engine) { gEngine = engine; }
ShellScreenManager* GetShellScreenManager() { return gScreenManager; }
void SetShellScreenManager(ShellScreenManager* manager) { gScreenManager = manager; }
const ShellPlatform& GetShellPlatform() { return gPlatform; }
void SetShellPlatform(const ShellPlatform& platform) { gPlatform = platform; }
