#include "Classes/ShellEngine.h"
#include "Classes/ShellPlatform.h"

Slot<const ShellEngine> gShellEngine("ShellEngine");
Slot<ShellScreenManager> gShellScreenManager("ShellScreenManager");

const ShellEngine& GetShellEngine() { return InstalledTableOrEmpty(gShellEngine); }

Slot<const ShellPlatformInput> gShellPlatformInput("ShellPlatformInput");
Slot<const ShellPlatformServices> gShellPlatformServices("ShellPlatformServices");

const ShellPlatformInput& GetShellPlatformInput() { return InstalledTableOrEmpty(gShellPlatformInput); }
const ShellPlatformServices& GetShellPlatformServices() { return InstalledTableOrEmpty(gShellPlatformServices); }
