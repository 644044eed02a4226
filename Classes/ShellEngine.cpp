#include "Classes/ShellEngine.h"
#include "Classes/ShellPlatform.h"

TestHook<const ShellEngine> gShellEngineHook;
TestHook<ShellScreenManager> gShellScreenManagerHook;

const ShellEngine& GetShellEngine()
{
    static const ShellEngine kEmpty;
    const ShellEngine* engine = gShellEngineHook.Resolve(GetStartedPlayerEngine());
    return engine != nullptr ? *engine : kEmpty;
}

TestHook<const ShellPlatformInput> gShellPlatformInputHook;
TestHook<const ShellPlatformServices> gShellPlatformServicesHook;

namespace
{
template <class Table>
const Table& HookedTableOrEmpty(const TestHook<const Table>& hook, const Table* provider)
{
    static const Table kEmpty;
    const Table* table = hook.Resolve(provider);
    return table != nullptr ? *table : kEmpty;
}
} // namespace

const ShellPlatformInput& GetShellPlatformInput() { return HookedTableOrEmpty(gShellPlatformInputHook, GetInstalledShellPlatformInput()); }
const ShellPlatformServices& GetShellPlatformServices() { return HookedTableOrEmpty(gShellPlatformServicesHook, GetInstalledShellPlatformServices()); }

ShellScreenManager* GetShellScreenManager() { return gShellScreenManagerHook.Resolve(GetInstalledShellScreenManager()); }
