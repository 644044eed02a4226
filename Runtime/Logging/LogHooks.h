#pragma once
// What other subsystems plug into the log: the script stack-trace provider and
// the log listeners that see every written record.
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Slot.h"

// Fills the two traces of a record; may replace its file and line.
typedef void ScriptStackTraceProvider(const core::string& message, core::string& shortStacktrace, core::string& longStacktrace,
                                      int32_t errorNum, core::string& file, int32_t& line, int32_t mode, int32_t instanceID);
extern Slot<ScriptStackTraceProvider> gScriptStackTraceProvider;

// The slot behind SetConsoleOutputHook, for tests' scoped fakes.
extern Slot<ConsoleOutputHook> gConsoleOutputHook;
void SetScriptStackTraceProvider(ScriptStackTraceProvider* provider);

// Listeners get (record, log type, whether the logging thread is the main thread)
// on the logging thread, so they must be thread-safe.
typedef CallbackArrayBase<const LogEntry&, LogType, bool> LogListenerArray;
LogListenerArray& GetLogListeners();
void InvokeLogListeners(const LogEntry& entry, LogType type, bool isMainThread);
