#pragma once
// Native halves of the static internal calls of the managed application, time, logging,
// preference, editor-connection and JSON classes.
#include <cstdint>
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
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
VX_INTERNAL_CALL("VexalEngine.Application::Quit", Quit);
ScriptingBool get_isPlaying();
VX_INTERNAL_CALL("VexalEngine.Application::get_isPlaying", get_isPlaying);
int32_t get_platform();
VX_INTERNAL_CALL("VexalEngine.Application::get_platform", get_platform);
ScriptingStringPtr get_persistentDataPath();
VX_INTERNAL_CALL("VexalEngine.Application::get_persistentDataPath", get_persistentDataPath);
ScriptingStringPtr get_vexalVersion();
VX_INTERNAL_CALL("VexalEngine.Application::get_vexalVersion", get_vexalVersion);
void set_targetFrameRate(int32_t value);
VX_INTERNAL_CALL("VexalEngine.Application::set_targetFrameRate", set_targetFrameRate);
int32_t get_systemLanguage();
VX_INTERNAL_CALL("VexalEngine.Application::get_systemLanguage", get_systemLanguage);
} // namespace ApplicationBindings

namespace TimeBindings
{
float get_time();
VX_INTERNAL_CALL("VexalEngine.Time::get_time", get_time);
float get_deltaTime();
VX_INTERNAL_CALL("VexalEngine.Time::get_deltaTime", get_deltaTime);
float get_unscaledTime();
VX_INTERNAL_CALL("VexalEngine.Time::get_unscaledTime", get_unscaledTime);
float get_unscaledDeltaTime();
VX_INTERNAL_CALL("VexalEngine.Time::get_unscaledDeltaTime", get_unscaledDeltaTime);
float get_fixedDeltaTime();
VX_INTERNAL_CALL("VexalEngine.Time::get_fixedDeltaTime", get_fixedDeltaTime);
float get_maximumDeltaTime();
VX_INTERNAL_CALL("VexalEngine.Time::get_maximumDeltaTime", get_maximumDeltaTime);
float get_smoothDeltaTime();
VX_INTERNAL_CALL("VexalEngine.Time::get_smoothDeltaTime", get_smoothDeltaTime);
float get_maximumParticleDeltaTime();
VX_INTERNAL_CALL("VexalEngine.Time::get_maximumParticleDeltaTime", get_maximumParticleDeltaTime);
float get_timeScale();
VX_INTERNAL_CALL("VexalEngine.Time::get_timeScale", get_timeScale);
void set_timeScale(float value);
VX_INTERNAL_CALL("VexalEngine.Time::set_timeScale", set_timeScale);
int32_t get_frameCount();
VX_INTERNAL_CALL("VexalEngine.Time::get_frameCount", get_frameCount);
float get_realtimeSinceStartup();
VX_INTERNAL_CALL("VexalEngine.Time::get_realtimeSinceStartup", get_realtimeSinceStartup);
} // namespace TimeBindings

namespace DebugLogHandlerBindings
{
void Internal_Log(int32_t level, ScriptingStringPtr msg, ScriptingObjectPtr obj);
VX_INTERNAL_CALL("VexalEngine.DebugLogHandler::Internal_Log", Internal_Log);
void Internal_LogException(ScriptingObjectPtr exception, ScriptingObjectPtr obj);
VX_INTERNAL_CALL("VexalEngine.DebugLogHandler::Internal_LogException", Internal_LogException);
} // namespace DebugLogHandlerBindings

namespace VexalLogWriterBindings
{
void WriteStringToVexalLogImpl(ScriptingStringPtr s);
VX_INTERNAL_CALL("VexalEngine.VexalLogWriter::WriteStringToVexalLogImpl", WriteStringToVexalLogImpl);
}

namespace DebugBindings
{
void DrawLine_Injected(const Vector3f* start, const Vector3f* end, const ColorRGBAf* color, float duration, ScriptingBool depthTest);
VX_INTERNAL_CALL("VexalEngine.Debug::DrawLine_Injected", DrawLine_Injected);
}

namespace UnhandledExceptionHandlerBindings
{
void iOSNativeUnhandledExceptionHandler(ScriptingStringPtr managedExceptionType, ScriptingStringPtr managedExceptionMessage,
                                        ScriptingStringPtr managedExceptionStack);
VX_INTERNAL_CALL("VexalEngine.UnhandledExceptionHandler::iOSNativeUnhandledExceptionHandler", iOSNativeUnhandledExceptionHandler);
}

namespace PlayerPrefsBindings
{
ScriptingBool TrySetSetString(ScriptingStringPtr key, ScriptingStringPtr value);
VX_INTERNAL_CALL("VexalEngine.PlayerPrefs::TrySetSetString", TrySetSetString);
ScriptingStringPtr GetString(ScriptingStringPtr key, ScriptingStringPtr defaultValue);
VX_INTERNAL_CALL("VexalEngine.PlayerPrefs::GetString", GetString);
ScriptingBool HasKey(ScriptingStringPtr key);
VX_INTERNAL_CALL("VexalEngine.PlayerPrefs::HasKey", HasKey);
void Save();
VX_INTERNAL_CALL("VexalEngine.PlayerPrefs::Save", Save);
} // namespace PlayerPrefsBindings

namespace PlayerConnectionInternalBindings
{
ScriptingBool IsConnected();
VX_INTERNAL_CALL("VexalEngine.PlayerConnectionInternal::IsConnected", IsConnected);
void Initialize();
VX_INTERNAL_CALL("VexalEngine.PlayerConnectionInternal::Initialize", Initialize);
void PollInternal();
VX_INTERNAL_CALL("VexalEngine.PlayerConnectionInternal::PollInternal", PollInternal);
void DisconnectAll();
VX_INTERNAL_CALL("VexalEngine.PlayerConnectionInternal::DisconnectAll", DisconnectAll);
void RegisterInternal(ScriptingStringPtr messageId);
VX_INTERNAL_CALL("VexalEngine.PlayerConnectionInternal::RegisterInternal", RegisterInternal);
void UnregisterInternal(ScriptingStringPtr messageId);
VX_INTERNAL_CALL("VexalEngine.PlayerConnectionInternal::UnregisterInternal", UnregisterInternal);
void SendMessage(ScriptingStringPtr messageId, ScriptingArrayPtr data, int32_t playerId);
VX_INTERNAL_CALL("VexalEngine.PlayerConnectionInternal::SendMessage", SendMessage);
} // namespace PlayerConnectionInternalBindings

namespace RemoteConfigSettingsBindings
{
void Internal_Destroy(void* ptr);
VX_INTERNAL_CALL("VexalEngine.RemoteConfigSettings::Internal_Destroy", Internal_Destroy);
}

namespace JsonUtilityBindings
{
ScriptingStringPtr ToJsonInternal(ScriptingObjectPtr obj, ScriptingBool prettyPrint);
VX_INTERNAL_CALL("VexalEngine.JsonUtility::ToJsonInternal", ToJsonInternal);
ScriptingObjectPtr FromJsonInternal(ScriptingStringPtr json, ScriptingObjectPtr objectToOverwrite, ScriptingObjectPtr type);
VX_INTERNAL_CALL("VexalEngine.JsonUtility::FromJsonInternal", FromJsonInternal);
} // namespace JsonUtilityBindings
