#include "PlatformDependent/iPhonePlayer/iPhoneInputScript.h"
#include <algorithm>
#include "Classes/FrameCapture.h"
#include "Classes/ShellPlatform.h"
#include "Classes/UI/iPhoneKeyboard.h"
#include "Classes/VexalAppController.h"
#include "Classes/iPhone_Sensors/iPhoneJoysticks.h"
#include "Classes/iPhone_Sensors/iPhoneMotion.h"
#include "Host/App/NotificationCenter.h"
#include "Host/App/RunLoop.h"
#include "Host/App/Views.h"
#include "Host/Input/InputDevices.h"
#include "PlatformDependent/iPhonePlayer/PlatformGlue.h"
#include "PlatformDependent/iPhonePlayer/iPhoneHardwareKeyboard.h"
#include "PlatformDependent/iPhonePlayer/iPhoneNotifications.h"
#include "Runtime/Export/IPlatformKeyboard.h"
#include "Runtime/Export/InputBindings.h"
#include "Runtime/Input/InputDeviceRegistry.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/SceneManager.h"

using namespace host::input;
using host::app::Application;

namespace
{
double EventTime(const ScriptEvent& event)
{
    return event.timestamp >= 0 ? event.timestamp : host::app::GetMainRunLoop().Now();
}

Vec3 ToVec3(const float* v) { return {v[0], v[1], v[2]}; }
Quat ToQuat(const float* v) { return {v[0], v[1], v[2], v[3]}; }
} // namespace

ShellInputScriptPlayer::~ShellInputScriptPlayer() { GlobalCallbacks::Get().activeSceneChanged.Unregister(&OnActiveSceneChanged, this); }

void ShellInputScriptPlayer::SetEvents(std::vector<ScriptEvent> events)
{
    m_Player.SetEvents(std::move(events));
    m_Failed = false;
    m_EndedAt = 0;
    FollowScenes();
}

void ShellInputScriptPlayer::FollowScenes()
{
    if (!GlobalCallbacks::Get().activeSceneChanged.IsRegistered(&OnActiveSceneChanged, this))
        GlobalCallbacks::Get().activeSceneChanged.Register(&OnActiveSceneChanged, this);
}

bool ShellInputScriptPlayer::StartRecording(const std::string& path, const host::input::ScriptHeader& header, std::string* error)
{
    if (!m_Recorder.Open(path, header, error))
        return false;
    FollowScenes();
    return true;
}

void ShellInputScriptPlayer::OnActiveSceneChanged(const void* self, int32_t, int32_t active)
{
    auto& player = *static_cast<ShellInputScriptPlayer*>(const_cast<void*>(self));
    RuntimeSceneManager* scenes = GetRuntimeSceneManager();
    const RuntimeScene* scene = scenes != nullptr ? scenes->GetSceneByHandle(active) : nullptr;
    if (scene == nullptr)
        return;
    const uint64_t frame = Application::Shared().GetFramesRun();
    player.m_Recorder.SceneActivated(scene->name.c_str(), frame);
    // A scripted run names the scenes its waits meet; a played one every scene with a name.
    if (player.m_Player.SceneActivated(scene->name.c_str(), frame) != nullptr)
        PrintfConsole("Input script: scene '%s' active at frame %llu\n", scene->name.c_str(), (unsigned long long)frame);
    else if (!player.m_Scripted && !scene->name.empty())
        PrintfConsole("Scene '%s' active at frame %llu\n", scene->name.c_str(), (unsigned long long)frame);
}

void ShellInputScriptPlayer::ReportPendingWait()
{
    m_Failed = true;
    ErrorString(("Input script: still waiting for scene '" + host::input::Excerpt(m_Player.GetPendingWait()->name) + "' at frame " +
                 std::to_string(Application::Shared().GetFramesRun()))
                    .c_str());
}

bool ShellInputScriptPlayer::CheckWaitTimeout(uint64_t framesRun)
{
    if (m_Failed || !m_Player.HasPendingWaitTimedOut(framesRun))
        return !m_Failed;
    ReportPendingWait();
    // As when a captured frame cannot be written: the run ends after this frame.
    Application::Shared().SetFrameLimit(std::max<uint64_t>(framesRun, 1));
    return false;
}

bool ShellInputScriptPlayer::EndRun()
{
    if (!m_Failed && m_Player.GetPendingWait() != nullptr)
        ReportPendingWait();
    const uint64_t framesRun = Application::Shared().GetFramesRun();
    if (!m_Failed && m_EndedAt != 0 && framesRun >= m_EndedAt + kFramesAfterEnd)
    {
        m_Failed = true;
        ErrorString(("Input script: its last event was at frame " + std::to_string(m_EndedAt) + " and the game still ran at frame " +
                     std::to_string(framesRun) + "; stopping")
                        .c_str());
    }
    return !m_Failed;
}

double ShellInputScriptPlayer::Now() { return host::app::GetMainRunLoop().Now(); }

bool ShellInputScriptPlayer::Open(const std::string& path, std::string* error)
{
    std::vector<ScriptEvent> events;
    const host::app::Size screen = host::app::GetMainScreen().GetNativeBounds();
    if (!LoadInputScript(path, events, error, TouchArea{float(screen.width), float(screen.height)}, &m_Header))
        return false;
    m_Scripted = true;
    SetEvents(std::move(events));
    // Added before the application's own link, so on a shared tick it runs first and the
    // coming frame sees its events.
    m_Link = std::make_unique<host::app::DisplayLink>([this](host::app::DisplayLink& link) {
        const uint64_t framesRun = Application::Shared().GetFramesRun();
        if (!CheckWaitTimeout(framesRun))
            return link.Invalidate();
        DeliverThrough(framesRun + 1);
        if (!m_Player.IsFinished())
            return;
        // A run without a frame budget would otherwise go on for ever once nobody plays it.
        if (Application::Shared().GetFrameLimit() == 0)
        {
            m_EndedAt = framesRun + 1;
            // A recording whose play was killed has no end of its own: it ends where it was cut.
            const bool recording = m_Header.hasScreen || m_Header.hasSeed || !m_Header.data.empty();
            if (recording)
                PrintfConsole("Input script: the recording ends at frame %llu without the game's end; the run stops there\n", (unsigned long long)m_EndedAt);
            Application::Shared().SetFrameLimit(recording ? m_EndedAt : m_EndedAt + kFramesAfterEnd);
        }
        link.Invalidate();
    });
    m_Link->SetMaximumFramesPerSecond(host::app::GetMainScreen().GetMaximumFramesPerSecond());
    m_Link->AddToRunLoop(host::app::GetMainRunLoop());
    return true;
}

void ShellInputScriptPlayer::Deliver(const ScriptEvent& event)
{
    Application& app = Application::Shared();
    // Before it acts: an event that ends the run is the recording's last line.
    m_Recorder.Record(event, app.GetFramesRun() + 1);
    switch (event.kind)
    {
        case ScriptEventKind::kTouch: DeliverTouch(event); break;
        case ScriptEventKind::kKey: DeliverKey(event); break;
        case ScriptEventKind::kControllerConnect:
        case ScriptEventKind::kControllerDisconnect:
        case ScriptEventKind::kControllerButton:
        case ScriptEventKind::kControllerAxis:
        case ScriptEventKind::kControllerPause:
        case ScriptEventKind::kControllerMotion: DeliverController(event); break;
        case ScriptEventKind::kAccelerometer: DeliverAccelerometerSample(ToVec3(event.v[0]), EventTime(event)); break;
        case ScriptEventKind::kGyro: DeliverGyroSample(ToVec3(event.v[0]), EventTime(event)); break;
        case ScriptEventKind::kMotion:
        {
            MotionHardware::DeviceMotion motion;
            motion.gravity = ToVec3(event.v[0]);
            motion.userAcceleration = ToVec3(event.v[1]);
            motion.rotationRate = ToVec3(event.v[2]);
            motion.attitude = ToQuat(event.v[3]);
            DeliverDeviceMotionSample(motion, EventTime(event));
            break;
        }
        case ScriptEventKind::kKeyboardText:
            if (KeyboardDelegate* keyboard = KeyboardDelegate::InstanceIfCreated(); keyboard && keyboard->active())
                keyboard->typeText(Utf8ToUtf16(event.text));
            break;
        case ScriptEventKind::kKeyboardDone:
            if (KeyboardDelegate* keyboard = KeyboardDelegate::InstanceIfCreated(); keyboard && keyboard->active())
                keyboard->textInputDone();
            break;
        case ScriptEventKind::kKeyboardCancel:
            if (KeyboardDelegate* keyboard = KeyboardDelegate::InstanceIfCreated(); keyboard && keyboard->active())
                keyboard->textInputCancel();
            break;
        case ScriptEventKind::kOrientation: app.SetDeviceOrientation(event.phase); break;
        case ScriptEventKind::kViewSize:
            if (VexalAppController* controller = GetAppController())
                controller->resizeView({event.x, event.y});
            break;
        case ScriptEventKind::kCapture: RequestNamedFrameCapture(event.name); break;
        case ScriptEventKind::kWaitScene: break;
        case ScriptEventKind::kLifeCycle:
            if (event.name == "resign")
                app.ResignActive();
            else if (event.name == "activate")
                app.BecomeActive();
            else if (event.name == "background")
                app.EnterBackground();
            else if (event.name == "foreground")
                app.EnterForeground();
            else if (event.name == "memorywarning")
                app.ReceiveMemoryWarning();
            else if (event.name == "terminate")
                app.Terminate();
            break;
    }
}

void ShellInputScriptPlayer::DeliverTouch(const ScriptEvent& event)
{
    TouchRef& touch = m_Touches[event.id];
    const bool fresh = !touch || event.phase == kTouchBegan;
    if (fresh)
    {
        m_Live.erase(touch);
        touch = std::make_shared<PlatformTouch>();
        m_Live.insert(touch);
    }
    touch->view = iphone::GetTouchMainView();
    touch->previousX = fresh ? event.x : touch->locationX;
    touch->previousY = fresh ? event.y : touch->locationY;
    touch->locationX = event.x;
    touch->locationY = event.y;
    touch->phase = event.phase;
    touch->type = event.touchType;
    touch->tapCount = event.taps;
    touch->force = event.force;
    touch->maximumPossibleForce = event.maxForce;
    touch->majorRadius = event.radius;
    touch->altitudeAngle = event.altitude;
    touch->azimuthAngle = event.azimuth;
    touch->timestamp = EventTime(event);

    NoteTouchInput();
    const iphone::TouchSet changed{touch};
    // An ending touch is still among the event's touches.
    switch (event.phase)
    {
        case kTouchBegan: iphone::SendTouchesBegan(changed, m_Live); break;
        case kTouchEnded: iphone::SendTouchesEnded(changed, m_Live); break;
        case kTouchCancelled: iphone::SendTouchesCancelled(changed, m_Live); break;
        default: iphone::SendTouchesMoved(changed, m_Live); break;
    }
    if (event.phase == kTouchEnded || event.phase == kTouchCancelled)
    {
        m_Live.erase(changed[0]);
        m_Touches.erase(event.id);
    }
}

void ShellInputScriptPlayer::DeliverKey(const ScriptEvent& event)
{
    KeyCommand command{event.text, event.modifiers};
    const std::pair<const char*, const char*> named[] = {
        {"up", kKeyInputUpArrow}, {"down", kKeyInputDownArrow}, {"left", kKeyInputLeftArrow}, {"right", kKeyInputRightArrow}, {"escape", kKeyInputEscape}};
    for (const auto& n : named)
        if (event.text == n.first)
            command.input = n.second;
    // The platform only delivers the commands the view registered.
    const std::vector<KeyCommand>* offered = keyCommands();
    if (!offered || std::find(offered->begin(), offered->end(), command) == offered->end())
        return;
    if (event.phase == kKeyReleased)
        releaseCommand(command);
    else
        handleCommand(command);
}

void ShellInputScriptPlayer::DeliverController(const ScriptEvent& event)
{
    std::vector<ControllerRef>& list = GetControllers();
    auto it = std::find_if(list.begin(), list.end(), [&](const ControllerRef& c) { return c->scriptId == event.id; });
    if (event.kind == ScriptEventKind::kControllerConnect)
    {
        if (it != list.end())
            return;
        auto pad = std::make_shared<GameController>();
        pad->scriptId = event.id;
        pad->extendedGamepad = event.extended;
        pad->attachedToDevice = event.attached;
        pad->vendorName = event.text;
        list.push_back(pad);
        host::app::GetDefaultNotificationCenter().Post(kControllerDidConnectNotification, pad.get());
        return;
    }
    if (it == list.end())
        return;
    const ControllerRef held = *it; // alive until its observers have heard of it
    GameController& pad = *held;
    if (event.kind == ScriptEventKind::kControllerDisconnect)
    {
        list.erase(it);
        host::app::GetDefaultNotificationCenter().Post(kControllerDidDisconnectNotification, &pad);
    }
    else if (event.kind == ScriptEventKind::kControllerMotion)
    {
        GameController::Motion motion;
        motion.gravity = ToVec3(event.v[0]);
        motion.userAcceleration = ToVec3(event.v[1]);
        motion.rotationRate = ToVec3(event.v[2]);
        motion.attitude = ToQuat(event.v[3]);
        motion.hasAttitudeAndRotationRate = event.derivedAttitude ? GameController::Motion::kNo : GameController::Motion::kYes;
        pad.motion = motion;
    }
    else if (event.kind == ScriptEventKind::kControllerPause)
        pad.Pause();
    else if (event.kind == ScriptEventKind::kControllerButton)
    {
        static const char* const kButtons[] = {"a", "b", "x", "y", "up", "down", "left", "right", "lshoulder", "rshoulder", "ltrigger", "rtrigger"};
        for (int i = 0; i < GameController::kButtonCount; ++i)
            if (event.name == kButtons[i])
                pad.SetButton(GameController::Button(i), event.value);
    }
    else
    {
        static const char* const kAxes[] = {"leftx", "lefty", "rightx", "righty", "dpadx", "dpady"};
        for (int i = 0; i < GameController::kAxisCount; ++i)
            if (event.name == kAxes[i])
                pad.SetAxis(GameController::Axis(i), event.value);
    }
}

namespace
{
void CopyTouch(const Touch& t, ScriptingTouch& out)
{
    out.fingerId = t.fingerId;
    out.position = t.position;
    out.rawPosition = t.rawPosition;
    out.positionDelta = t.positionDelta;
    out.timeDelta = t.timeDelta;
    out.tapCount = t.tapCount;
    out.phase = t.phase;
    out.type = t.type;
    out.pressure = t.pressure;
    out.maximumPossiblePressure = t.maximumPossiblePressure;
    out.radius = t.radius;
    out.radiusVariance = t.radiusVariance;
    out.altitudeAngle = t.altitudeAngle;
    out.azimuthAngle = t.azimuthAngle;
}

int32_t ScriptTouchCount() { return (int32_t)iphone::GetTouchCount(); }

bool ScriptTouch(int32_t index, ScriptingTouch& out)
{
    Touch touch;
    if (index < 0 || !iphone::GetTouch((uint32_t)index, touch))
        return false;
    CopyTouch(touch, out);
    return true;
}

void MotionAttitude(Quaternionf& out) { out = GetMotionAttitude(); }

core::string ControllerName(int32_t index)
{
    char buffer[128];
    GetJoystickName(index, buffer, sizeof(buffer));
    return core::string(buffer);
}

// The shell's keyboard delegate behind the engine's on-screen keyboards.
struct ShellKeyboard : IPlatformKeyboard
{
    void Open(const core::string& text, int32_t type, bool autocorrection, bool multiline, bool secure, bool alert,
              const core::string& placeholder, int32_t characterLimit) override
    {
        ConfigureTouchScreenKeyboard(text.c_str(), type, autocorrection, multiline, secure, alert, placeholder.c_str(), characterLimit);
    }
    void SetCharacterLimit(int32_t limit) override { KeyboardSetCharacterLimit(limit); }
    bool Exists() override { return KeyboardDelegate::InstanceIfCreated() != nullptr; }
    core::string GetText() override { return core::string(KeyboardGetText().c_str()); }
    void SetText(const core::string& text) override { KeyboardSetText(text.c_str()); }
    void SetHideInput(bool hide) override { KeyboardSetInputHidden(hide); }
    bool IsActive() override { return KeyboardIsActive(); }
    void Show() override { KeyboardShow(); }
    void LoseFocus() override { KeyboardLoseFocus(); }
    int32_t GetStatus() override { return KeyboardGetStatus(); }
    void GetSelection(int32_t& start, int32_t& length) override { KeyboardGetSelection(&start, &length); }
    void SetSelection(int32_t start, int32_t length) override { KeyboardSetSelection(start, length); }
} gShellKeyboard;

const ShellPlatformInput kShellPlatformInput{
    .resetInput = &iphone::ResetInput,
    .sampleGyroAndMotion = &SampleGyroAndMotion,
    .sampleAccelerometer = &SampleAccelerometer,
    .commitTouchFrame = &iphone::CommitTouchFrame,
    .initializeInputBackends = &iphone::InitializeInputBackends,
    .startMotionSensors = &StartMotionSensors,
    .stopMotionSensors = &StopMotionSensors,
    .processKeyboard = &processKeyboard,
    .keyboardStartReorientation = &KeyboardDelegate::StartReorientation,
    .keyboardFinishReorientation = &KeyboardDelegate::FinishReorientation,
};

const ScriptInputServices kScriptInputServices{
    .touchCount = &ScriptTouchCount,
    .touch = &ScriptTouch,
    .motionAttitude = &MotionAttitude,
    .controllerCount = &GetJoystickCount,
    .controllerName = &ControllerName,
    .destroyLocalNotification = &ReleaseLocalNotification,
    .destroyRemoteNotification = &DestroyRemoteNotification,
};

// The platform layer's input services of the shell, with their owners: installed and
// taken back from the one list.
template <class Visit>
void ForEachShellInputService(Visit visit)
{
    visit(gScriptInputServices, &kScriptInputServices);
    visit(gPlatformKeyboard, &gShellKeyboard);
}
} // namespace

ShellInputScriptPlayer& GetShellInputScriptPlayer()
{
    // Never destroyed: its display link must not outlive the main run loop at exit.
    static ShellInputScriptPlayer* player = new ShellInputScriptPlayer;
    return *player;
}

namespace
{
bool s_ShellInputInstalled = false;
} // namespace

const ShellPlatformInput* GetInstalledShellPlatformInput() { return s_ShellInputInstalled ? &kShellPlatformInput : nullptr; }

void InstallShellInput()
{
    s_ShellInputInstalled = true;
    ForEachShellInputService([](auto& slot, auto owner) { slot.Install(owner); });
    host::app::gInputScriptPlayer.Install(&GetShellInputScriptPlayer());
}

void UninstallShellInput()
{
    s_ShellInputInstalled = false;
    ForEachShellInputService([](auto& slot, auto owner) { slot.Uninstall(owner); });
    host::app::gInputScriptPlayer.Uninstall(&GetShellInputScriptPlayer());
}
