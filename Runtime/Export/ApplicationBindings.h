#pragma once
// Native halves of the static internal calls of the managed application, time, logging,
// preference, editor-connection and JSON classes.
#include <cstdint>
#include "Runtime/Export/BindingHelpers.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/Slot.h"

// The preferences are IPlayerPrefsStore's, the paths and language IDeviceInfo's. Absent, an
// unhandled managed exception is not kept for the crash report and a remote-settings record
// is left alone.
// The crash reporter keeps copies of an unhandled managed exception for its report.
extern Slot<void(const char* type, const char* message, const char* stackTrace)> gRecordUnhandledException;
// The web-services module destroys and frees a native remote-settings record.
extern Slot<void(void* record)> gDestroyRemoteSettings;

// The engine log mode of a managed LogType, with the from-script bit.
int32_t LogModeForScriptLogType(int32_t logType);

namespace ApplicationBindings
{
void Quit(int32_t exitCode);
ScriptingBool get_isPlaying();
int32_t get_platform();
ScriptingStringPtr get_persistentDataPath();
ScriptingStringPtr get_vexalVersion();
void set_targetFrameRate(int32_t value);
int32_t get_systemLanguage();
} // namespace ApplicationBindings

namespace TimeBindings
{
float get_time();
float get_deltaTime();
float get_unscaledTime();
float get_unscaledDeltaTime();
float get_fixedDeltaTime();
float get_maximumDeltaTime();
float get_smoothDeltaTime();
float get_maximumParticleDeltaTime();
float get_timeScale();
void set_timeScale(float value);
int32_t get_frameCount();
float get_realtimeSinceStartup();
} // namespace TimeBindings

namespace DebugLogHandlerBindings
{
void Internal_Log(int32_t level, ScriptingStringPtr msg, ScriptingObjectPtr obj);
void Internal_LogException(ScriptingObjectPtr exception, ScriptingObjectPtr obj);
} // namespace DebugLogHandlerBindings

namespace VexalLogWriterBindings
{
void WriteStringToVexalLogImpl(ScriptingStringPtr s);
}

namespace DebugBindings
{
void DrawLine_Injected(const Vector3f* start, const Vector3f* end, const ColorRGBAf* color, float duration, ScriptingBool depthTest);
}

namespace UnhandledExceptionHandlerBindings
{
void iOSNativeUnhandledExceptionHandler(ScriptingStringPtr managedExceptionType, ScriptingStringPtr managedExceptionMessage,
                                        ScriptingStringPtr managedExceptionStack);
}

namespace PlayerPrefsBindings
{
ScriptingBool TrySetSetString(ScriptingStringPtr key, ScriptingStringPtr value);
ScriptingStringPtr GetString(ScriptingStringPtr key, ScriptingStringPtr defaultValue);
ScriptingBool HasKey(ScriptingStringPtr key);
void Save();
} // namespace PlayerPrefsBindings

namespace PlayerConnectionInternalBindings
{
ScriptingBool IsConnected();
void Initialize();
void PollInternal();
void DisconnectAll();
void RegisterInternal(ScriptingStringPtr messageId);
void UnregisterInternal(ScriptingStringPtr messageId);
void SendMessage(ScriptingStringPtr messageId, ScriptingArrayPtr data, int32_t playerId);
} // namespace PlayerConnectionInternalBindings

namespace RemoteConfigSettingsBindings
{
void Internal_Destroy(void* ptr);
}

namespace JsonUtilityBindings
{
ScriptingStringPtr ToJsonInternal(ScriptingObjectPtr obj, ScriptingBool prettyPrint);
ScriptingObjectPtr FromJsonInternal(ScriptingStringPtr json, ScriptingObjectPtr objectToOverwrite, ScriptingObjectPtr type);
} // namespace JsonUtilityBindings
