#include "Runtime/Scripting/ScriptingInvocation.h"
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptionLogging.h"
#include "Runtime/Scripting/ScriptingUtility.h"

ScriptingArguments::ScriptingArguments(const ScriptingArguments& other) : ScriptingArguments() { CopyFrom(other); }

ScriptingArguments& ScriptingArguments::operator=(const ScriptingArguments& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

void ScriptingArguments::CopyFrom(const ScriptingArguments& other)
{
    count = 0;
    byValueOnly = true;
    int32_t n = other.count < kMaxArgs ? other.count : int32_t(kMaxArgs);
    for (int32_t i = 0; i < n; ++i)
    {
        int32_t kind = other.kinds[i];
        kinds[i] = kind;
        switch (kind)
        {
            case kScriptingArgBoolean:
                values[i] = 0;
                reinterpret_cast<uint8_t*>(&values[i])[0] = reinterpret_cast<const uint8_t*>(&other.values[i])[0] == 1 ? 1 : 0;
                arguments[i] = &values[i];
                break;
            case kScriptingArgString:
            case kScriptingArgObject:
            case kScriptingArgStruct:
            case kScriptingArgArray:
            case kScriptingArgOutObject:
                // References and caller storage stay what they were.
                arguments[i] = other.arguments[i];
                byValueOnly = false;
                break;
            default:
                // By-value kinds live in this pack's own slots, so the copy outlives the source.
                values[i] = other.values[i];
                arguments[i] = &values[i];
                break;
        }
        ++count;
    }
}

namespace
{
// References and caller storage: their argument slot holds the pointer itself.
bool IsPointerKind(int32_t kind)
{
    return kind == kScriptingArgString || kind == kScriptingArgObject || kind == kScriptingArgStruct || kind == kScriptingArgArray ||
           kind == kScriptingArgOutObject;
}
}

void** ScriptingArguments::InArgs()
{
    int32_t i = 0;
    for (; i < count; ++i)
        if (!IsPointerKind(kinds[i]))
            arguments[i] = &values[i];
    for (; i < kMaxArgs; ++i)
        arguments[i] = nullptr;
    return arguments;
}

void ScriptingArguments::ReportFull() { ErrorString("Too many arguments for a script call: at most 12 are supported"); }

void ScriptingArguments::AddString(const char* utf8)
{
    if (Reserve())
        AddPointer(kScriptingArgString, ScriptingStringFromUTF8(utf8));
}

ScriptingInvocation::ScriptingInvocation(ScriptingObjectPtr o, const char* methodName)
    : ScriptingInvocation(o ? GetScriptingMethodByName(ScriptingObjectGetClass(o), methodName, -1) : nullptr)
{
    object = o;
}

ScriptingInvocation::ScriptingInvocation(ScriptingClassPtr klass, const char* methodName)
    : ScriptingInvocation(klass ? GetScriptingMethodByName(klass, methodName, -1) : nullptr)
{
}

void ScriptingInvocation::LogFailure(ScriptingExceptionPtr exception) const
{
    if (logException)
        Scripting::LogException(exception, logInstanceID, nullptr, true);
}

bool ScriptingInvocation::Failed(ScriptingExceptionPtr exception) const
{
    if (!exception)
        return false;
    LogFailure(exception);
    return true;
}

ScriptingObjectPtr ScriptingInvocation::CallThroughPointers(ScriptingExceptionPtr* slot, uint64_t* room)
{
    if (room)
        return ScriptingMethodInvokeValue(method, Target(), arguments.InArgs(), room, sizeof(*room), slot);
    return ScriptingMethodInvoke(method, Target(), arguments.InArgs(), slot);
}

ScriptingObjectPtr ScriptingInvocation::Invoke(ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr local = nullptr;
    ScriptingExceptionPtr* slot = exception ? exception : &local;
    ScriptingObjectPtr result;
    if (const vexrt::MethodInfo* m = ValueCallee())
    {
        vexrt::ValueCallResult r = m->valueInvoker(Target(), arguments.values, true);
        *slot = reinterpret_cast<ScriptingExceptionPtr>(r.exception);
        result = reinterpret_cast<ScriptingObjectPtr>(r.bits);
    }
    else
    {
        *slot = nullptr;
        result = CallThroughPointers(slot, nullptr);
    }
    return Failed(*slot) ? nullptr : result;
}

ScriptingStringPtr ScriptingInvocation::InvokeString(ScriptingExceptionPtr* exception)
{
    return reinterpret_cast<ScriptingStringPtr>(Invoke(exception));
}

bool ScriptingInvocation::Check()
{
    if (!method)
    {
        ErrorString("Failed to call function because it was null");
        return false;
    }
    return arguments.count == ScriptingMethodGetParamCount(method);
}

ScriptingObjectPtr ScriptingInvocation::InvokeChecked(ScriptingExceptionPtr* exception)
{
    if (!Check())
        return nullptr;
    return Invoke(exception);
}

void ScriptingInvocation::AdjustArgumentCount()
{
    if (!method)
        return;
    int params = ScriptingMethodGetParamCount(method);
    if (arguments.count > params)
        arguments.count = params;
}
