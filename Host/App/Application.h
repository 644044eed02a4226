#pragma once
// The application object: runs the delegate's life cycle over the main run loop,
// takes life-cycle events from the host (resign or become active, background,
// memory warning, termination), and holds the device, the interface orientation,
// the pasteboard and the process exit.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include "Host/App/NotificationCenter.h"
#include "Host/App/RunLoop.h"
#include "Host/App/Views.h"
#include "Runtime/Utilities/Slot.h"

namespace host::app
{
class Application;

// Launch options and similar payloads.
typedef Dictionary LaunchOptions;
extern const char* const kLaunchOptionsLocalNotificationKey;

class ApplicationDelegate
{
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool WillFinishLaunching(Application&, const LaunchOptions*) { return true; }
    virtual bool DidFinishLaunching(Application&, const LaunchOptions*) { return true; }
    virtual void DidBecomeActive(Application&) {}
    virtual void WillResignActive(Application&) {}
    virtual void DidEnterBackground(Application&) {}
    virtual void WillEnterForeground(Application&) {}
    virtual void DidReceiveMemoryWarning(Application&) {}
    virtual void WillTerminate(Application&) {}
    virtual void DidReceiveLocalNotification(Application&, const Dictionary&) {}
    virtual bool OpenURL(Application&, const std::string&, const Dictionary&) { return false; }
    virtual unsigned SupportedInterfaceOrientationsForWindow(Application&, Window*) { return kAllOrientationsMask; }
    virtual void WillChangeStatusBarOrientation(Application&, int, double) {}
};

enum class ApplicationState
{
    kNotRunning,
    kInactive,
    kActive,
    kBackground,
};

class Application
{
public:
    static Application& Shared();

    // The platform's application main: launches the delegate, activates it, then turns
    // the main run loop until Stop or the frame budget ends it. The delegate is not owned.
    int Main(ApplicationDelegate& delegate, const LaunchOptions* options = nullptr);
    // Launch steps alone, for hosts that turn the run loop themselves (tests).
    void Launch(ApplicationDelegate& delegate, const LaunchOptions* options = nullptr);
    ApplicationDelegate* GetDelegate() const { return m_Delegate; }
    ApplicationState GetState() const { return m_State; }

    // Life-cycle events from the host.
    void ResignActive();
    void BecomeActive();
    void EnterBackground(); // resigns first when active
    void EnterForeground();
    void ReceiveMemoryWarning();
    // Tells the delegate and stops the run loop; Main then returns.
    void Terminate();

    // After this many display-link ticks the application terminates; 0 never.
    void SetFrameLimit(uint64_t frames) { m_FrameLimit = frames; }
    // Ends the run through Terminate at the next turn's start, as a spent frame limit does: a
    // window's close or a signal lands in the middle of the wait for the next frame. Safe in a
    // signal handler.
    void RequestTermination() { m_TerminationRequested.store(true, std::memory_order_relaxed); }
    uint64_t GetFrameLimit() const { return m_FrameLimit; }
    // Display-link ticks seen so far.
    uint64_t GetFramesRun() const { return m_FramesRun; }
    void CountFrame() { ++m_FramesRun; }

    bool IsIgnoringInteractionEvents() const { return m_IgnoringInteraction; }
    void SetIgnoringInteractionEvents(bool value) { m_IgnoringInteraction = value; }

    int GetStatusBarOrientation() const { return m_StatusBarOrientation; }
    void SetStatusBarOrientation(int orientation);

    // The orientation the device is held in; an auto-rotating root controller follows it.
    int GetDeviceOrientation() const { return m_DeviceOrientation; }
    void SetDeviceOrientation(int orientation);
    bool IsGeneratingDeviceOrientationNotifications() const { return m_OrientationNotifications; }
    void BeginGeneratingDeviceOrientationNotifications() { m_OrientationNotifications = true; }
    void EndGeneratingDeviceOrientationNotifications() { m_OrientationNotifications = false; }
    // 0 phone, 1 pad.
    int GetUserInterfaceIdiom() const { return m_Idiom; }
    void SetUserInterfaceIdiom(int idiom) { m_Idiom = idiom; }

    // The key window's root controller is asked to follow the device orientation when it
    // autorotates and supports it (also within the delegate's allowed set).
    void AttemptRotationToDeviceOrientation();
    void SetKeyWindow(Window* window) { m_KeyWindow = window; }
    Window* GetKeyWindow() const { return m_KeyWindow; }

    // Ends the process, or calls the installed exit hook instead (tests).
    void ExitProcess(int code);
    void SetExitHook(std::function<void(int)> hook) { m_ExitHook = std::move(hook); }

    // Back to the state of a fresh process (tests).
    void Reset();

private:
    Application() = default;
    void RotateInterfaceTo(int orientation);

    ApplicationDelegate* m_Delegate = nullptr;
    ApplicationState m_State = ApplicationState::kNotRunning;
    uint64_t m_FrameLimit = 0;
    std::atomic<bool> m_TerminationRequested{false};
    static_assert(std::atomic<bool>::is_always_lock_free);
    uint64_t m_FramesRun = 0;
    bool m_IgnoringInteraction = false;
    int m_StatusBarOrientation = kOrientationPortrait;
    int m_DeviceOrientation = kOrientationPortrait;
    bool m_OrientationNotifications = false;
    int m_Idiom = 0;
    Window* m_KeyWindow = nullptr;
    std::function<void(int)> m_ExitHook;
};

// The general pasteboard's text.
std::string GetPasteboardString();
void SetPasteboardString(const std::string& text);

// Where an input script is played from, and the clock its events are stamped on, which the
// input system's time follows; nothing is installed until the input layer exists.
class InputScriptPlayer
{
public:
    virtual ~InputScriptPlayer() = default;
    virtual bool Open(const std::string& path, std::string* error) = 0;
    // Seconds on the clock the played frames run on.
    virtual double Now() = 0;
};
extern Slot<InputScriptPlayer> gInputScriptPlayer;
inline InputScriptPlayer* GetInputScriptPlayer() { return gInputScriptPlayer.Get(); }
} // namespace host::app
