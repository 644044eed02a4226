#include "Runtime/Scripting/Bindings/ScriptingClassTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

void FillScriptingClassTable(void** members, const ScriptingClassTableRow* rows, size_t count, const char* assembly)
{
    for (size_t i = 0; i < count; ++i)
    {
        const ScriptingClassTableRow& row = rows[i];
        if (row.methodName)
            members[i] = row.silent ? FindScriptingMethodByClassName(assembly, row.namespaze, row.className, row.methodName)
                                    : GetScriptingMethodOrLogError(assembly, row.namespaze, row.className, row.methodName);
        else
            members[i] = row.silent ? FindScriptingClass(assembly, row.namespaze, row.className)
                                    : GetScriptingClassOrLogError(assembly, row.namespaze, row.className);
    }
}

size_t CountMissingScriptingClassTableMembers(void* const* members, size_t count)
{
    size_t missing = 0;
    for (size_t i = 0; i < count; ++i)
        missing += members[i] == nullptr;
    return missing;
}

ScriptingObjectPtr InvokeScriptingClassTableMethod(ScriptingMethodPtr method, int parameterCount, ScriptingObjectPtr target,
                                                   const ScriptingArguments* arguments, ScriptingExceptionPtr* exception)
{
    if (exception)
        *exception = nullptr;
    if (!method)
        return nullptr;
    // Another parameter count would read arguments that were never passed.
    if (ScriptingMethodGetParamCount(method) != parameterCount)
    {
        ErrorString("Failed to call function because its parameters do not match");
        return nullptr;
    }
    ScriptingInvocation invocation(method);
    invocation.object = target;
    if (arguments)
        invocation.arguments = *arguments;
    invocation.logException = exception == nullptr;
    return invocation.Invoke(exception);
}
