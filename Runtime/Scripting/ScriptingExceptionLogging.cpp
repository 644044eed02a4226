#include "Runtime/Scripting/ScriptingExceptionLogging.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/Word.h"

void PostprocessScriptStackTrace(const core::string& stackTrace, core::string& output)
{
    ScriptingMethodPtr method = GetCoreModuleScriptingClasses().stackTraceUtility_PostprocessStacktrace;
    if (!method)
        return;
    ScriptingInvocation invocation(method);
    invocation.arguments.AddString(stackTrace.c_str());
    invocation.arguments.AddBoolean(true);
    invocation.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingStringPtr result = invocation.InvokeString(&exception);
    if (exception)
    {
        PrintfConsole("Failed to postprocess stacktrace\n");
        return;
    }
    output = ScriptingStringToCoreString(result);
}

void ExtractScriptingExceptionInfo(ScriptingExceptionPtr exception, ScriptingExceptionInfo& info)
{
    ScriptingMethodPtr method = GetCoreModuleScriptingClasses().stackTraceUtility_ExtractStringFromExceptionInternal;
    ScriptingObjectPtr message = nullptr;
    ScriptingObjectPtr stackTrace = nullptr;
    if (method)
    {
        ScriptingInvocation invocation(method);
        invocation.arguments.AddObject(exception);
        invocation.arguments.AddOutObject(&message);
        invocation.arguments.AddOutObject(&stackTrace);
        invocation.logException = false;
        ScriptingExceptionPtr thrown = nullptr;
        invocation.Invoke(&thrown);
        if (thrown)
        {
            core::string text = core::string("Couldn't extract exception string from exception (another exception of class '") +
                                ScriptingClassGetName(ScriptingObjectGetClass(thrown)) + "' was thrown while processing the stack trace)";
            LogEntry entry;
            entry.message = text.c_str();
            entry.mode = kLogModeError;
            entry.forwardToListeners = 1;
            LogMessage(entry);
            return;
        }
    }
    info.message = ScriptingStringToCoreString(static_cast<ScriptingStringPtr>(message));
    info.stackTrace = ScriptingStringToCoreString(static_cast<ScriptingStringPtr>(stackTrace));
    PostprocessScriptStackTrace(info.stackTrace, info.strippedStackTrace);
    info.errorNumber = 0;
    info.file = "currently not available on morvel";
    info.line = -1;
}

namespace Scripting
{
void LogException(ScriptingExceptionPtr exception, int32_t instanceID, const char* messagePrefix, bool forwardToListeners)
{
    ScriptingExceptionInfo info;
    ExtractScriptingExceptionInfo(exception, info);
    if (messagePrefix)
        info.message = core::string(messagePrefix) + info.message;
    LogEntry entry;
    entry.message = info.message.c_str();
    entry.strippedStacktrace = info.strippedStackTrace.c_str();
    entry.shortStacktrace = info.strippedStackTrace.c_str();
    entry.longStacktrace = info.stackTrace.c_str();
    entry.errorNum = info.errorNumber;
    entry.file = info.file.c_str();
    entry.line = info.line;
    entry.mode = kScriptingExceptionLogMode;
    entry.instanceID = instanceID;
    entry.identifier = 0;
    entry.forwardToListeners = forwardToListeners ? 1 : 0;
    LogMessage(entry);
}
} // namespace Scripting

void ExtractScriptStackTraceForLog(const core::string&, core::string& strippedStackTrace, core::string& stackTrace, int32_t, core::string& file,
                                   int32_t& line, int32_t mode, int32_t)
{
    if ((mode & kLogModeDontExtractStacktrace) || !ScriptingThreadIsAttached())
        return;
    ScriptingClassPtr klass = FindScriptingClass("VexalEngine.dll", "VexalEngine", "StackTraceUtility");
    ScriptingMethodPtr method = klass ? GetScriptingMethodByName(klass, "ExtractStackTrace", 0) : nullptr;
    if (!method)
        return;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = ScriptingMethodInvoke(method, nullptr, nullptr, &exception);
    if (exception)
    {
        PrintfConsole("Failed to extract morvel stacktrace from Log message\n");
        return;
    }
    stackTrace = ScriptingStringToCoreString(static_cast<ScriptingStringPtr>(result));
    if (stackTrace.empty())
        return;
    if (!(mode & kLogModeFromScript))
        stackTrace = Format("%s\n[%s line %d]", stackTrace.c_str(), file.c_str(), line);
    PostprocessScriptStackTrace(stackTrace, strippedStackTrace);
}
