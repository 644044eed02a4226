#include "Runtime/Export/ApplicationBindings.h"
#include <cstdlib>
#include "Runtime/Export/IDeviceInfo.h"
#include "Runtime/Export/IPlayerPrefsStore.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ManagedApiServices.h"
#include "Runtime/Misc/PlayerFrame.h"
#include "Runtime/Scripting/JsonUtility.h"
#include "Runtime/Scripting/ScriptingExceptionLogging.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Preference keys use "_" wherever a script wrote "@".
core::string PrefsKey(ScriptingStringPtr key)
{
    ICallStringUTF8 text(key);
    core::string result(text.EnsureConverted());
    for (char& c : result)
        if (c == '@')
            c = '_';
    return result;
}

// Only the main thread may look at the context object.
int32_t ContextInstanceID(ScriptingObjectPtr obj) { return CurrentThreadIsMainThread() ? GetInstanceIDFromScriptingWrapper(obj) : 0; }
} // namespace

Slot<void(const char*, const char*, const char*)> gRecordUnhandledException("RecordUnhandledException");
Slot<void(void*)> gDestroyRemoteSettings("DestroyRemoteSettings");
Slot<IPlayerPrefsStore> gPlayerPrefsStore("IPlayerPrefsStore");

int32_t LogModeForScriptLogType(int32_t logType)
{
    switch (logType)
    {
        case 0: return kLogModeScriptError | kLogModeFromScript;
        case 2: return kLogModeWarning | kLogModeFromScript;
        case 3: return kLogModeScriptLog | kLogModeFromScript;
        case 4: return kLogModeException | kLogModeFromScript;
        default: return kLogModeScriptAssert | kLogModeFromScript;
    }
}

namespace ApplicationBindings
{
// The exit code has no place to go: the input manager keeps only the two request flags.
void Quit(int32_t)
{
    GetInputManager().SetQuitRequested(true);
    GetInputManager().SetExitRequested(true);
}
ScriptingBool get_isPlaying() { return 1; }
int32_t get_platform() { return GetRuntimePlatform(); }
ScriptingStringPtr get_persistentDataPath()
{
    return ScriptingStringFromCoreString(gDeviceInfo.Get() ? gDeviceInfo.Get()->GetPersistentDataPath() : core::string());
}
ScriptingStringPtr get_vexalVersion() { return ScriptingStringNewFromCString(GetVexalVersion()); }
void set_targetFrameRate(int32_t value) { SetTargetFrameRate(value); }
int32_t get_systemLanguage() { return gDeviceInfo.Get() ? gDeviceInfo.Get()->GetSystemLanguage() : 42; }
} // namespace ApplicationBindings

namespace TimeBindings
{
float get_time() { return float(GetTimeManager().GetActiveTime().time); }
float get_deltaTime() { return GetTimeManager().GetActiveTime().deltaTime; }
float get_unscaledTime() { return float(GetTimeManager().GetActiveTime().unscaledTime); }
float get_unscaledDeltaTime() { return GetTimeManager().GetActiveTime().unscaledDeltaTime; }
float get_fixedDeltaTime() { return GetTimeManager().GetFixedDeltaTime(); }
float get_maximumDeltaTime() { return GetTimeManager().GetMaximumDeltaTime(); }
float get_smoothDeltaTime() { return GetTimeManager().GetActiveTime().smoothDeltaTime; }
float get_maximumParticleDeltaTime() { return GetTimeManager().GetMaximumParticleDeltaTime(); }
float get_timeScale() { return GetTimeManager().GetTimeScale(); }
void set_timeScale(float value) { GetTimeManager().SetTimeScale(value); }
int32_t get_frameCount() { return GetTimeManager().GetFrameCount(); }
float get_realtimeSinceStartup() { return float(GetTimeManager().GetRealtimeSinceStartup()); }
} // namespace TimeBindings

namespace DebugLogHandlerBindings
{
void Internal_Log(int32_t level, ScriptingStringPtr msg, ScriptingObjectPtr obj)
{
    ICallStringUTF8 text(msg);
    LogEntry entry;
    entry.message = text.c_str();
    entry.file = "./Runtime/Export/Debug.bindings";
    entry.line = 45;
    entry.mode = LogModeForScriptLogType(level);
    entry.instanceID = ContextInstanceID(obj);
    LogMessage(entry);
}

void Internal_LogException(ScriptingObjectPtr exception, ScriptingObjectPtr obj)
{
    Scripting::LogException(static_cast<ScriptingExceptionPtr>(exception), ContextInstanceID(obj), nullptr, true);
}
} // namespace DebugLogHandlerBindings

namespace VexalLogWriterBindings
{
void WriteStringToVexalLogImpl(ScriptingStringPtr s)
{
    ICallStringUTF8 text(s);
    PrintfConsole("%s", text.c_str());
}
} // namespace VexalLogWriterBindings

namespace DebugBindings
{
// Lines are drawn only in the editor.
void DrawLine_Injected(const Vector3f*, const Vector3f*, const ColorRGBAf*, float, ScriptingBool) {}
} // namespace DebugBindings

namespace UnhandledExceptionHandlerBindings
{
void iOSNativeUnhandledExceptionHandler(ScriptingStringPtr managedExceptionType, ScriptingStringPtr managedExceptionMessage,
                                        ScriptingStringPtr managedExceptionStack)
{
    if (!CurrentThreadIsMainThread())
        return;
    ICallStringUTF8 type(managedExceptionType), message(managedExceptionMessage), stack(managedExceptionStack);
    if (gRecordUnhandledException.Get())
        gRecordUnhandledException.Get()(type.c_str(), message.c_str(), stack.c_str());
    // At once, so the crash reporter records the stored exception as the cause.
    std::abort();
}
} // namespace UnhandledExceptionHandlerBindings

namespace PlayerPrefsBindings
{
ScriptingBool TrySetSetString(ScriptingStringPtr key, ScriptingStringPtr value)
{
    ICallStringUTF8 text(value);
    if (IPlayerPrefsStore* store = gPlayerPrefsStore.Get())
        store->SetString(PrefsKey(key), text.EnsureConverted());
    return 1;
}

ScriptingStringPtr GetString(ScriptingStringPtr key, ScriptingStringPtr defaultValue)
{
    core::string value;
    if (gPlayerPrefsStore.Get() && gPlayerPrefsStore.Get()->GetString(PrefsKey(key), value))
        return ScriptingStringFromCoreString(value);
    ICallStringUTF8 fallback(defaultValue);
    return ScriptingStringFromCoreString(fallback.EnsureConverted());
}

ScriptingBool HasKey(ScriptingStringPtr key) { return gPlayerPrefsStore.Get() && gPlayerPrefsStore.Get()->HasKey(PrefsKey(key)); }

void Save()
{
    if (IPlayerPrefsStore* store = gPlayerPrefsStore.Get())
        store->Sync();
}
} // namespace PlayerPrefsBindings

// There is no editor to talk to in the player.
namespace PlayerConnectionInternalBindings
{
ScriptingBool IsConnected() { return 0; }
void Initialize() {}
void PollInternal() {}
void DisconnectAll() {}
void RegisterInternal(ScriptingStringPtr messageId) { ICallStringUTF8(messageId).EnsureConverted(); }
void UnregisterInternal(ScriptingStringPtr messageId) { ICallStringUTF8(messageId).EnsureConverted(); }
void SendMessage(ScriptingStringPtr messageId, ScriptingArrayPtr, int32_t) { ICallStringUTF8(messageId).EnsureConverted(); }
} // namespace PlayerConnectionInternalBindings

namespace JsonUtilityBindings
{
ScriptingStringPtr ToJsonInternal(ScriptingObjectPtr obj, ScriptingBool prettyPrint)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingStringPtr json = JsonUtility_ToJsonInternal(obj, ScriptingBoolToBool(prettyPrint), &exception);
    RaiseIfSet(exception);
    return json;
}

ScriptingObjectPtr FromJsonInternal(ScriptingStringPtr json, ScriptingObjectPtr objectToOverwrite, ScriptingObjectPtr type)
{
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = JsonUtility_FromJsonInternal(json, objectToOverwrite, type, &exception);
    RaiseIfSet(exception);
    return result;
}
} // namespace JsonUtilityBindings

namespace RemoteConfigSettingsBindings
{
void Internal_Destroy(void* ptr)
{
    if (ptr && gDestroyRemoteSettings.Get())
        gDestroyRemoteSettings.Get()(ptr);
}
} // namespace RemoteConfigSettingsBindings
