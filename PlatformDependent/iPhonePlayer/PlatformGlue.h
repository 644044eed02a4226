#pragma once
// Small functions that pass requests between the engine and the shell: deferred shell
// events run from the player loop, the on-screen keyboard bridge and fixed answers.
#include <cstdarg>
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/TestHook.h"

void MarkDisplayListChanged();
void RequestDeferredPause();
void RequestDeferredResume();
bool IsDeferredPausePending();
bool IsDeferredResumePending();
// Once per engine frame: display list, then the pause and resume messages.
void DeliverIosPlatformEvents();
void PublishDisplayList();
void RequestKeyboardShow();
// Once per shell frame: the keyboard shown when a script asked for it.
void ProcessDeferredShellRequests();
void ResetDeferredShellEvents(); // tests

// Where the display list and the pause message go: the engine's while the platform services
// are installed, nowhere otherwise (a null entry sends nothing).
struct GlueDeliveries
{
    void (*sendDisplayList)() = nullptr;
    void (*displaysChanged)() = nullptr;
    void (*sendApplicationPause)(bool paused) = nullptr;
};
const GlueDeliveries* GetInstalledGlueDeliveries();
// Tests' recorders in their place.
extern TestHook<const GlueDeliveries> gGlueDeliveriesHook;

// The keyboard fields the managed wrapper keeps.
struct TouchScreenKeyboardRecord
{
    int32_t keyboardType = 0;
    core::string placeholder;
    uint8_t autocorrection = 0, multiline = 0, secure = 0, alert = 0;
    int32_t characterLimit = 0;
};
void CreateTouchScreenKeyboard(TouchScreenKeyboardRecord& record, const char* text, int32_t type, bool autocorrection, bool multiline,
                               bool secure, bool alert, const char* placeholder, int32_t characterLimit);
// The platform keyboard configured, and shown at the shell's next frame.
void ConfigureTouchScreenKeyboard(const char* text, int32_t type, bool autocorrection, bool multiline, bool secure, bool alert, const char* placeholder,
                                  int32_t characterLimit);
void DestroyTouchScreenKeyboard(TouchScreenKeyboardRecord& record);
bool IsTouchScreenKeyboardActive();
int32_t GetTouchScreenKeyboardStatus();
void SetTouchScreenKeyboardInputHidden(bool hidden);
core::string GetTouchScreenKeyboardText();
void SetTouchScreenKeyboardText(TouchScreenKeyboardRecord& record, const char* text);
void SetTouchScreenKeyboardActive(TouchScreenKeyboardRecord& record, bool active);
void HideTouchScreenKeyboard();
void SetTouchScreenKeyboardCharacterLimit(TouchScreenKeyboardRecord& record, int32_t limit);
void GetTouchScreenKeyboardSelection(int32_t* start, int32_t* length);
void SetTouchScreenKeyboardSelection(int32_t start, int32_t length);

// Rendering API codes to try, in order (2 GLES 2, 3 GLES 3, 4 Metal); never empty.
int32_t GetRenderingAPICandidates(int32_t max, int32_t* out);
bool IsMainDisplay(int32_t index);
int32_t GetGyroHandle();
int32_t GetRelativeMousePosition(int32_t x, int32_t y, int32_t* relativeX, int32_t* relativeY);
bool ShouldAbortOnManagedException();
const char* GetLaunchStoryboardNameForSplash();
int32_t GetSystemLanguageCode();
bool IsIPhoneFamily();
int32_t GetFixedCapabilityFlag();
int32_t GetFixedZeroFlag();
core::string GetDocumentsPath();

void FinishGraphicsCommands();
// Main thread only: the texts go to the crash report, then the process ends.
void HandleNativeUnhandledException(const char* name, const char* reason, const char* stackTrace);
// The hook's context is not kept: the engine's console hook takes none.
typedef bool ShellConsoleOutputHook(int level, const char* format, va_list args);
void SetConsoleOutputHookFromShell(ShellConsoleOutputHook* hook, void* context);
namespace host::app
{
class View;
}
void SetViewTouchMode(host::app::View* view, int mode);
core::string GetCachesPath();
