#include "PlatformDependent/iPhonePlayer/PlatformGlue.h"
#include <algorithm>
#include "Classes/UI/iPhoneKeyboard.h"
#include "PlatformDependent/iPhonePlayer/PlatformQueries.h"
#include "PlatformDependent/iPhonePlayer/ShellPaths.h"
#include <cstdlib>
#include "Classes/CrashReporter.h"
#include "PlatformDependent/iPhonePlayer/iPhoneTouches.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Threads/Thread.h"

namespace
{
bool gDisplayListChanged = false, gPausePending = false, gResumePending = false, gKeyboardShowRequested = false;

const GlueDeliveries& Deliveries()
{
    static const GlueDeliveries kNone;
    const GlueDeliveries* deliveries = gGlueDeliveriesHook.Resolve(GetInstalledGlueDeliveries());
    return deliveries != nullptr ? *deliveries : kNone;
}
} // namespace

TestHook<const GlueDeliveries> gGlueDeliveriesHook;

void MarkDisplayListChanged() { gDisplayListChanged = true; }
void RequestDeferredPause() { gPausePending = true; }
void RequestDeferredResume() { gResumePending = true; }
bool IsDeferredPausePending() { return gPausePending; }
bool IsDeferredResumePending() { return gResumePending; }
void RequestKeyboardShow() { gKeyboardShowRequested = true; }

void ResetDeferredShellEvents()
{
    gDisplayListChanged = gPausePending = gResumePending = gKeyboardShowRequested = false;
}

void PublishDisplayList()
{
    if (auto send = Deliveries().sendDisplayList)
        send();
    if (auto changed = Deliveries().displaysChanged)
        changed();
}

void DeliverIosPlatformEvents()
{
    if (gDisplayListChanged)
    {
        PublishDisplayList();
        gDisplayListChanged = false;
    }
    if (gPausePending)
    {
        if (auto send = Deliveries().sendApplicationPause)
            send(true);
        gPausePending = false;
    }
    if (gResumePending)
    {
        if (auto send = Deliveries().sendApplicationPause)
            send(false);
        gResumePending = false;
    }
}

void ProcessDeferredShellRequests()
{
    if (gKeyboardShowRequested)
    {
        KeyboardShow();
        gKeyboardShowRequested = false;
    }
}

void CreateTouchScreenKeyboard(TouchScreenKeyboardRecord& record, const char* text, int32_t type, bool autocorrection, bool multiline,
                               bool secure, bool alert, const char* placeholder, int32_t characterLimit)
{
    record.keyboardType = type;
    record.placeholder = placeholder ? placeholder : "";
    record.autocorrection = autocorrection;
    record.multiline = multiline;
    record.secure = secure;
    record.alert = alert;
    ConfigureTouchScreenKeyboard(text, type, autocorrection, multiline, secure, alert, placeholder, characterLimit);
}

void ConfigureTouchScreenKeyboard(const char* text, int32_t type, bool autocorrection, bool multiline, bool secure, bool alert, const char* placeholder,
                                  int32_t characterLimit)
{
    KeyboardCreate(type, autocorrection, multiline, secure, alert, text ? text : "", placeholder ? placeholder : "", characterLimit);
    RequestKeyboardShow();
}

void DestroyTouchScreenKeyboard(TouchScreenKeyboardRecord& record) { record.placeholder = core::string(); }
bool IsTouchScreenKeyboardActive() { return KeyboardIsActive(); }
int32_t GetTouchScreenKeyboardStatus() { return KeyboardGetStatus(); }
void SetTouchScreenKeyboardInputHidden(bool hidden) { KeyboardSetInputHidden(hidden); }

core::string GetTouchScreenKeyboardText()
{
    const std::string text = KeyboardGetText();
    return core::string(text.data(), text.size());
}

void SetTouchScreenKeyboardText(TouchScreenKeyboardRecord&, const char* text) { KeyboardSetText(text ? text : ""); }

void SetTouchScreenKeyboardActive(TouchScreenKeyboardRecord&, bool active)
{
    if (active)
        KeyboardShow();
    else
        KeyboardLoseFocus();
}

void HideTouchScreenKeyboard() { KeyboardLoseFocus(); }

void SetTouchScreenKeyboardCharacterLimit(TouchScreenKeyboardRecord& record, int32_t limit)
{
    record.characterLimit = limit;
    KeyboardSetCharacterLimit(limit);
}

void GetTouchScreenKeyboardSelection(int32_t* start, int32_t* length) { KeyboardGetSelection(start, length); }
void SetTouchScreenKeyboardSelection(int32_t start, int32_t length) { KeyboardSetSelection(start, length); }

int32_t GetRenderingAPICandidates(int32_t max, int32_t* out)
{
    BuildSettings* settings = GetBuildSettingsPtr();
    if (!settings || max <= 0)
    {
        if (max > 0)
            out[0] = 2;
        return max > 0 ? 1 : 0;
    }
    const dynamic_array<int32_t> apis = GetShellGraphicsAPIs(*settings, size_t(max));
    const int32_t count = int32_t(std::min(apis.size(), size_t(max)));
    std::copy(apis.begin(), apis.begin() + count, out);
    return count;
}

bool IsMainDisplay(int32_t index) { return index == 0; }
int32_t GetGyroHandle() { return 0; }

int32_t GetRelativeMousePosition(int32_t, int32_t, int32_t* relativeX, int32_t* relativeY)
{
    *relativeX = 0;
    *relativeY = 0;
    return 0;
}

bool ShouldAbortOnManagedException() { return false; }
const char* GetLaunchStoryboardNameForSplash() { return GetLaunchStoryboardName(); }
int32_t GetSystemLanguageCode() { return GetSystemLanguage(); }
bool IsIPhoneFamily() { return IsIPhoneDevice(); }
int32_t GetFixedCapabilityFlag() { return 1; }
int32_t GetFixedZeroFlag() { return 0; }

core::string GetDocumentsPath()
{
    const char* path = GetDocumentsFolderPath();
    return core::string(path ? path : "");
}

core::string GetCachesPath()
{
    const char* path = GetCachesFolderPath();
    return core::string(path ? path : "");
}

void FinishGraphicsCommands()
{
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->FinishCommands();
}

void HandleNativeUnhandledException(const char* name, const char* reason, const char* stackTrace)
{
    if (!CurrentThreadIsMainThread())
        return;
    RecordManagedCrashInfo(name ? name : "", reason ? reason : "", stackTrace ? stackTrace : "");
    // The crash handler writes the report from the abort signal.
    std::abort();
}

void SetConsoleOutputHookFromShell(ShellConsoleOutputHook* hook, void*) { SetConsoleOutputHook(hook); }

void SetViewTouchMode(host::app::View* view, int mode) { iphone::SetViewTouchProcessing(view, mode); }
