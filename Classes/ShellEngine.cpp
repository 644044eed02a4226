#include "Classes/ShellEngine.h"
#include "Classes/ShellPlatform.h"

TestHook<const ShellEngine> gShellEngineHook;
Slot<ShellScreenManager> gShellScreenManager("ShellScreenManager");

const ShellEngine& GetShellEngine()
{
    static const ShellEngine kEmpty;
    const ShellEngine* engine = gShellEngineHook.Resolve(GetStartedPlayerEngine());
    return engine != nullptr ? *engine : kEmpty;
}

Slot<const ShellPlatformInput> gShellPlatformInput("ShellPlatformInput");
Slot<const ShellPlatformServices> gShellPlatformServices("ShellPlatformServices");

const ShellPlatformInput& GetShellPlatformInput() { return InstalledTableOrEmpty(gShellPlatformInput); }
const ShellPlatformServices& GetShellPlatformServices() { return InstalledTableOrEmpty(gShellPlatformServices); }
