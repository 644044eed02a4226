#include "Managed/Engine/Tests/InputTestSupport.h"
#include <cstring>
#include <mutex>
#include "Managed/Engine/Screen.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Export/InternalCallRegistration.h"
#include "Runtime/Input/InputManager.h"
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

InputBindingServices MakeInputServices()
{
    InputBindingServices s;
    s.touchCount = [] { return int32_t(GetShell().touches.size()); };
    s.getTouch = [](int32_t index, ScriptingTouch& out) {
        if (GetShell().refuseCopy)
            return false;
        out = GetShell().touches.at(size_t(index));
        return true;
    };
    s.attitude = [](Quaternionf& out) { out = GetShell().attitude; };
    s.setKeyboardParams = [](const core::string& text, int32_t type, bool autocorrection, bool multiline, bool secure, bool alert,
                             const core::string& placeholder, int32_t characterLimit) {
        Shell& shell = GetShell();
        shell.lastArguments = {type, autocorrection, multiline, secure, alert, characterLimit};
        shell.lastText = text.c_str();
        shell.lastPlaceholder = placeholder.c_str();
        shell.text = text.c_str();
        ++shell.keyboardsCreated;
    };
    s.setCharacterLimit = [](int32_t limit) { GetShell().lastArguments.characterLimit = limit; };
    s.platformKeyboardExists = [] { return GetShell().keyboardsCreated > 0; };
    s.getText = [] { return core::string(GetShell().text.c_str()); };
    s.setText = [](const core::string& text) { GetShell().text = text.c_str(); };
    s.status = [] { return int32_t(0); };
    s.setSelection = [](int32_t start, int32_t length) { GetShell().selections.emplace_back(start, length); };
    s.getSelection = [](int32_t& start, int32_t& length) {
        start = 1;
        length = 2;
    };
    s.destroyLocalNotification = [](void* record) { GetShell().localReleased.push_back(record); };
    s.destroyRemoteNotification = [](void* record) { GetShell().remoteReleased.push_back(record); };
    return s;
}

ScreenBindingServices MakeScreenServices()
{
    ScreenBindingServices s;
    s.width = [] { return int32_t(1334); };
    s.height = [] { return int32_t(750); };
    s.dpi = [] { return 326.0f; };
    s.currentResolution = [](::Resolution& out) { out = ::Resolution{1334, 750, 60}; };
    s.currentFullscreenMode = [] { return GetShell().currentMode; };
    s.requestedFullscreenMode = [] { return int32_t(-1); };
    s.requestFullscreenMode = [](int32_t mode) { GetShell().fullscreenRequests.push_back(mode); };
    s.requestResolution = [](int32_t w, int32_t h, int32_t mode, int32_t rate) { GetShell().resolutionRequests.push_back({w, h, mode, rate}); };
    return s;
}
} // namespace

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
    static const InputBindingServices inputServices = MakeInputServices();
    static const ScreenBindingServices screenServices = MakeScreenServices();
    m_InputServices.emplace(gInputBindingServices, &inputServices);
    m_ScreenServices.emplace(gScreenBindingServices, &screenServices);
    // A manager of its own: resetting a shared one keeps composition text and the like.
    input = CreateObjectFromCode<InputManager>();
    m_Previous = GetInputManagerPtr();
    SetGlobalManager(kInputManagerSlot, input);
}

void InputFixture::TearDown()
{
    SetGlobalManager(kInputManagerSlot, m_Previous);
    m_InputServices.reset();
    m_ScreenServices.reset();
    DeleteObjectInternal(input);
}
} // namespace inputtests
