#include "Managed/Engine/Tests/InputTestSupport.h"
#include <cstring>
#include <mutex>
#include "Managed/Engine/Screen.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Input/InputManager.h"
#include "Tests/Fixtures/NullServices.h"
#include "Tests/Fixtures/ObjectModelTestEnvironment.h"

namespace inputtests
{
namespace
{
bool Owned(const char* name)
{
    for (const char* prefix : {"VexalEngine.Input::", "VexalEngine.Gyroscope::", "VexalEngine.Screen::", "VexalEngine.TouchScreenKeyboard::",
                               "VexalEngine.iOS.NotificationHelper::"})
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

// The engine's list builds these arrays through the scripting manager's class lookup, which
// this executable does not start; the same arrays built straight from the managed classes.
ScriptingArrayPtr Resolutions()
{
    const std::vector<::Resolution>& modes = GetShell().modes;
    auto* array = VexalEngine::ResolutionArray::New(int32_t(modes.size()));
    if (!modes.empty())
        std::memcpy(array->Elements(), modes.data(), modes.size() * sizeof(::Resolution));
    return reinterpret_cast<ScriptingArrayPtr>(array);
}

struct ShellKeyboard : NullPlatformKeyboard
{
    void Open(const core::string& text, int32_t type, bool autocorrection, bool multiline, bool secure, bool alert,
              const core::string& placeholder, int32_t characterLimit) override
    {
        Shell& shell = GetShell();
        shell.lastArguments = {type, autocorrection, multiline, secure, alert, characterLimit};
        shell.lastText = text.c_str();
        shell.lastPlaceholder = placeholder.c_str();
        shell.text = text.c_str();
        ++shell.keyboardsCreated;
    }
    void SetCharacterLimit(int32_t limit) override { GetShell().lastArguments.characterLimit = limit; }
    bool Exists() override { return GetShell().keyboardsCreated > 0; }
    core::string GetText() override { return core::string(GetShell().text.c_str()); }
    void SetText(const core::string& text) override { GetShell().text = text.c_str(); }
    int32_t GetStatus() override { return GetShell().status; }
    void SetSelection(int32_t start, int32_t length) override { GetShell().selections.emplace_back(start, length); }
    void GetSelection(int32_t& start, int32_t& length) override
    {
        start = 1;
        length = 2;
    }
};

struct ShellScreen : ScreenManager
{
    int32_t GetWidth() override { return 1334; }
    int32_t GetHeight() override { return 750; }
    float GetDPI() override { return 326.0f; }
    ::Resolution GetCurrentResolution() override { return ::Resolution{1334, 750, 60}; }
    int32_t GetFullScreenMode() override { return GetShell().currentMode; }
    void RequestResolution(int32_t w, int32_t h, int32_t mode, int32_t rate) override
    {
        GetShell().resolutionRequests.push_back({w, h, mode, rate});
        ScreenManager::RequestResolution(w, h, mode, rate);
    }
    int32_t TakeFullScreenRequest()
    {
        const int32_t mode = m_RequestedFullScreenMode;
        m_RequestedFullScreenMode = -1;
        return mode;
    }
};

ShellKeyboard s_Keyboard;
ShellScreen s_Screen;
const ScriptInputServices kShellInput{
    .touchCount = [] { return int32_t(GetShell().touches.size()); },
    .touch = [](int32_t index, ScriptingTouch& out) {
        if (GetShell().refuseCopy)
            return false;
        out = GetShell().touches.at(size_t(index));
        return true; },
    .motionAttitude = [](Quaternionf& out) { out = GetShell().attitude; },
    .destroyLocalNotification = [](void* record) { GetShell().localReleased.push_back(record); },
    .destroyRemoteNotification = [](void* record) { GetShell().remoteReleased.push_back(record); },
};
} // namespace

InputFixture::Installed::Installed()
    : input(gScriptInputServices, &kShellInput), keyboard(gPlatformKeyboard, &s_Keyboard), screen(gScreenManagerInstance, &s_Screen)
{
}

int32_t TakeFullScreenRequest() { return s_Screen.TakeFullScreenRequest(); }

Shell& GetShell()
{
    static Shell shell;
    return shell;
}

void InstallInputNatives()
{
    static std::once_flag once;
    std::call_once(once, [] {
        vexrt::Initialize();
        const InternalCallEntry* entries = GetInternalCallEntries();
        for (size_t i = 0; i < GetInternalCallCount(); ++i)
            if (Owned(entries[i].name))
                entries[i].registration();
        vexrt::RegisterInternalCall("VexalEngine.Screen::get_resolutions", &Resolutions);
    });
}

void InputFixture::SetUp()
{
    GetShell() = Shell{};
    m_Installed.emplace();
    // A manager of its own: resetting a shared one keeps composition text and the like.
    input = CreateObjectFromCode<InputManager>();
    m_Previous = GetInputManagerPtr();
    SetGlobalManager(kInputManagerSlot, input);
}

void InputFixture::TearDown()
{
    SetGlobalManager(kInputManagerSlot, m_Previous);
    m_Installed.reset();
    DeleteObjectInternal(input);
}
} // namespace inputtests
