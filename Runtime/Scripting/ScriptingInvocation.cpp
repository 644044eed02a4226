#include "Runtime/Scripting/ScriptingInvocation.h"
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptionLogging.h"
#include "Runtime/Scripting/ScriptingUtility.h"

ScriptingArguments::ScriptingArguments() : count(0)
{
    std::memset(arguments, 0, sizeof(arguments));
    std::memset(kinds, 0, sizeof(kinds));
}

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

bool ScriptingArguments::Reserve()
{
    if (count >= kMaxArgs)
    {
        ErrorString("Too many arguments for a script call: at most 12 are supported");
        return false;
    }
    return true;
}

void ScriptingArguments::AddValue(int32_t kind, const void* value, size_t size)
{
    if (!Reserve())
        return;
    values[count] = 0;
    std::memcpy(&values[count], value, size);
    arguments[count] = &values[count];
    kinds[count] = kind;
    ++count;
}

void ScriptingArguments::AddPointer(int32_t kind, void* pointer)
{
    if (!Reserve())
        return;
    arguments[count] = pointer;
    kinds[count] = kind;
    ++count;
}

void ScriptingArguments::AddBoolean(bool value)
{
    uint8_t byte = value ? 1 : 0;
    AddValue(kScriptingArgBoolean, &byte, 1);
}
void ScriptingArguments::AddInt(int32_t value) { AddValue(kScriptingArgInt, &value, sizeof(value)); }
void ScriptingArguments::AddFloat(float value) { AddValue(kScriptingArgFloat, &value, sizeof(value)); }
void ScriptingArguments::AddDouble(double value) { AddValue(kScriptingArgDouble, &value, sizeof(value)); }
void ScriptingArguments::AddString(const char* utf8)
{
    if (Reserve())
        AddPointer(kScriptingArgString, ScriptingStringFromUTF8(utf8));
}
void ScriptingArguments::AddScriptingString(ScriptingStringPtr string) { AddPointer(kScriptingArgString, string); }
void ScriptingArguments::AddObject(ScriptingObjectPtr object) { AddPointer(kScriptingArgObject, object); }
void ScriptingArguments::AddStruct(void* value) { AddPointer(kScriptingArgStruct, value); }
void ScriptingArguments::AddArray(ScriptingArrayPtr array) { AddPointer(kScriptingArgArray, array); }
void ScriptingArguments::AddEnum(int32_t value) { AddValue(kScriptingArgEnum, &value, sizeof(value)); }
void ScriptingArguments::AddInt64(int64_t value) { AddValue(kScriptingArgInt64, &value, sizeof(value)); }
void ScriptingArguments::AddIntPtr(intptr_t value) { AddValue(kScriptingArgIntPtr, &value, sizeof(value)); }
void ScriptingArguments::AddUInt64(uint64_t value) { AddValue(kScriptingArgUInt64, &value, sizeof(value)); }
void ScriptingArguments::AddOutObject(ScriptingObjectPtr* slot) { AddPointer(kScriptingArgOutObject, slot); }

ScriptingInvocation::ScriptingInvocation(ScriptingMethodPtr m)
    : method(m), object(nullptr), rawTarget(nullptr), logInstanceID(0), logException(true)
{
}

ScriptingInvocation::ScriptingInvocation(ScriptingObjectPtr o, ScriptingMethodPtr m) : ScriptingInvocation(m) { object = o; }

ScriptingInvocation::ScriptingInvocation(ScriptingObjectPtr o, const char* methodName)
    : ScriptingInvocation(o ? GetScriptingMethodByName(ScriptingObjectGetClass(o), methodName, -1) : nullptr)
{
    object = o;
}

ScriptingInvocation::ScriptingInvocation(ScriptingClassPtr klass, const char* methodName)
    : ScriptingInvocation(klass ? GetScriptingMethodByName(klass, methodName, -1) : nullptr)
{
}

ScriptingObjectPtr ScriptingInvocation::Invoke(ScriptingExceptionPtr* exception)
{
    ScriptingExceptionPtr local = nullptr;
    ScriptingExceptionPtr* slot = exception ? exception : &local;
    *slot = nullptr;
    void* target = object ? object : rawTarget;
    ScriptingObjectPtr result = ScriptingMethodInvoke(method, target, arguments.InArgs(), slot);
    if (*slot == nullptr)
        return result;
    if (logException)
        Scripting::LogException(*slot, logInstanceID, nullptr, true);
    return nullptr;
}

bool ScriptingInvocation::InvokeBool(ScriptingExceptionPtr* exception)
{
    ScriptingObjectPtr result = Invoke(exception);
    return result ? *static_cast<const bool*>(ScriptingObjectUnbox(result)) : false;
}

int32_t ScriptingInvocation::InvokeInt(ScriptingExceptionPtr* exception)
{
    ScriptingObjectPtr result = Invoke(exception);
    return result ? *static_cast<const int32_t*>(ScriptingObjectUnbox(result)) : 0;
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
