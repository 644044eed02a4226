#pragma once
// What the shell drives in the engine, as a table of entry points, and the platform layer's
// screen manager. The player's tables hold the real engine; tests put fakes in. A null entry is skipped (answers 0 / false), so a missing step takes its
// "not present" path.
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/TestHook.h"

class AsyncOperation;

// Calls an entry of the engine table or of a platform table when it is there; otherwise answers the fallback.
template <typename R, typename... A, typename... B>
R ShellAsk(R (*entry)(A...), R fallback, B&&... args)
{
    return entry ? entry(static_cast<B&&>(args)...) : fallback;
}
template <typename... A, typename... B>
void ShellDo(void (*entry)(A...), B&&... args)
{
    if (entry)
        entry(static_cast<B&&>(args)...);
}

struct ShellEngine
{
    void (*runtimeInitialize)() = nullptr;
    void (*runtimeCleanup)() = nullptr;
    // The managed runtime with its assemblies folder; false on failure.
    bool (*initializeScripting)(const char* managedFolder) = nullptr;
    bool (*playerInitEngineNoGraphics)(const core::string& dataFolder, const core::string& bundleFolder) = nullptr;
    bool (*playerInitEngineGraphics)() = nullptr;
    AsyncOperation* (*loadFirstScene)(bool async) = nullptr;
    bool (*playerShutdown)(bool force) = nullptr;
    // Before the process ends without the shut-down: no engine thread may outlive the main's exit.
    void (*stopEngineThreads)() = nullptr;
    // Collects the managed objects nothing reaches, so their finalisers release what they hold.
    void (*collectScriptGarbage)() = nullptr;
    void (*playerLoop)() = nullptr;
    void (*updatePreloading)() = nullptr;
    void (*setBatchMode)(bool batchMode) = nullptr;

    int32_t (*getPlayerPauseState)() = nullptr;
    void (*setPlayerPause)(int32_t state, bool runCallbacks) = nullptr;
    void (*setPlayerFocus)(bool focused, bool force) = nullptr;
    void (*handleLowMemory)() = nullptr;
    void (*setPlayerUnpaused)(bool unpaused) = nullptr;
    void (*playerRenderFrame)(bool presentNow) = nullptr;
    int32_t (*getTargetFrameRate)() = nullptr;
    // "OnApplicationPause" and the like, with one boolean argument, to every active game object.
    void (*sendMessageToEveryone)(const char* message, bool argument) = nullptr;
    void (*syncPlayerPrefs)() = nullptr;

    // Creates the graphics device for the rendering API; false when none could be made.
    bool (*initializeGfxDevice)(int32_t api) = nullptr;
    // The screen manager's lower-resolution blit texture, made before the graphics managers load.
    void (*createLowerResBlitTexture)() = nullptr;
    void (*destroyGfxDevice)() = nullptr;
    void (*beginFrameStats)() = nullptr;

    // The input manager's quit flags (index 0 and 1).
    bool (*getQuitFlag)(int index) = nullptr;

    // Player settings read by the shell; neutral values before they are loaded.
    int32_t (*getDefaultScreenOrientation)() = nullptr;
    bool (*getUseCustomAppBackgroundBehavior)() = nullptr;
    bool (*getDisableOldInputManagerSupport)() = nullptr;
    int32_t (*getAccelerometerFrequency)() = nullptr;
    bool (*getEnableNativePlatformBackendsForNewInputSystem)() = nullptr;

    // The engine's start-up splash screen; without these it is disabled.
    bool (*isSplashScreenEnabled)() = nullptr;
    bool (*isSplashScreenEnding)() = nullptr;
    bool (*isSplashScreenFinished)() = nullptr;
    void (*setSplashScreenTimePaused)(bool paused) = nullptr;

    // The display list handed to scripts (native screen pointers), and their notice
    // that the displays changed.
    void (*sendDisplayList)(void* const* screens, int count) = nullptr;
    void (*displaysChanged)() = nullptr;
};

// The player's engine table from InstallPlayerTables on, or one whose every entry is null.
const ShellEngine& GetShellEngine();
// Tests' fake engine in its place.
extern TestHook<const ShellEngine> gShellEngineHook;

// The player's own engine, bound to the real entry points.
ShellEngine MakePlayerShellEngine();
// That engine with the platform's entries while the player tables are installed, else null.
const ShellEngine* GetStartedPlayerEngine();
// The engine's services of the shell that the shell itself answers (graphics device made,
// frame rate changed).
void InstallEngineShellServices();
void UninstallEngineShellServices();

// The screen manager's side of orientation and screen size, owned by the platform layer.
class ShellScreenManager
{
public:
    virtual ~ShellScreenManager() = default;
    virtual void EnableOrientationsFromPlayerSettings() {}
    virtual void RequestOrientation(int orientation) = 0;
    virtual bool IsOrientationRequestPending() = 0;
    virtual bool HaveAllowedOrientationsChanged() = 0;
    virtual void AcknowledgeOrientationRequest() = 0;
    virtual bool GetRequestedAutorotation() = 0;
    virtual int GetEffectiveOrientation() = 0;
    virtual bool IsAutorotationAllowedFor(int orientation) = 0;
    // Answers the orientation, corrected to the shape of the size.
    virtual int UpdateScreenSizeAndOrientation(unsigned width, unsigned height, int orientation) { return orientation; }
    virtual void UpdateSafeArea(float x, float y, float width, float height) {}
    virtual void GetRenderingResolutionRequest(int* width, int* height) { *width = *height = 0; }
};
// The platform layer's screen manager (PlatformDependent), null while its services are not
// installed; tests send it elsewhere through the hook.
ShellScreenManager* GetInstalledShellScreenManager();
extern TestHook<ShellScreenManager> gShellScreenManagerHook;
ShellScreenManager* GetShellScreenManager();
