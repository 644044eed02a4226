#pragma once
// Managed exceptions reaching native code become log entries with their script stack
// trace; engine log messages get the script stack that caused them.
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"

struct ScriptingExceptionInfo
{
    core::string message;
    core::string strippedStackTrace;
    core::string stackTrace;
    int32_t errorNumber = 0;
    core::string file;
    int32_t line = -1;
};

inline constexpr int32_t kScriptingExceptionLogMode = 0x420100;

void ExtractScriptingExceptionInfo(ScriptingExceptionPtr exception, ScriptingExceptionInfo& info);
void PostprocessScriptStackTrace(const core::string& stackTrace, core::string& output);
// The script stack-trace provider MonoManager installs into the log system.
void ExtractScriptStackTraceForLog(const core::string& message, core::string& strippedStackTrace, core::string& stackTrace, int32_t errorNumber,
                                   core::string& file, int32_t& line, int32_t mode, int32_t identifier);

namespace Scripting
{
void LogException(ScriptingExceptionPtr exception, int32_t instanceID, const char* messagePrefix, bool forwardToListeners);
}
