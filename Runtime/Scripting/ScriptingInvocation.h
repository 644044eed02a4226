#pragma once
// Argument packs and invocation records for calling managed methods from native code:
// fixed-size, on the caller's stack, with managed exceptions logged and turned into null.
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"

enum ScriptingArgumentKind : int32_t
{
    kScriptingArgBoolean = 0,
    kScriptingArgInt = 1,
    kScriptingArgFloat = 2,
    kScriptingArgDouble = 3,
    kScriptingArgString = 4,
    kScriptingArgObject = 5,
    kScriptingArgStruct = 6,
    kScriptingArgArray = 7,
    kScriptingArgEnum = 8,
    kScriptingArgInt64 = 9,
    kScriptingArgIntPtr = 10,
    kScriptingArgUInt64 = 11,
    kScriptingArgOutObject = 12,
};

struct ScriptingArguments
{
    enum { kMaxArgs = 12 };

    uint64_t values[kMaxArgs];
    void* arguments[kMaxArgs];
    int32_t kinds[kMaxArgs];
    int32_t count;

    ScriptingArguments();
    ScriptingArguments(const ScriptingArguments& other);
    ScriptingArguments& operator=(const ScriptingArguments& other);

    // Each appends one argument; a pack that is full refuses with an error.
    void AddBoolean(bool value);
    void AddInt(int32_t value);
    void AddFloat(float value);
    void AddDouble(double value);
    void AddString(const char* utf8);
    void AddScriptingString(ScriptingStringPtr string);
    void AddObject(ScriptingObjectPtr object);
    void AddStruct(void* value);
    void AddArray(ScriptingArrayPtr array);
    void AddEnum(int32_t value);
    void AddInt64(int64_t value);
    void AddIntPtr(intptr_t value);
    void AddUInt64(uint64_t value);
    void AddOutObject(ScriptingObjectPtr* slot);

    void** InArgs() { return arguments; }

private:
    bool Reserve();
    void AddValue(int32_t kind, const void* value, size_t size);
    void AddPointer(int32_t kind, void* pointer);
    void CopyFrom(const ScriptingArguments& other);
};

struct ScriptingInvocation
{
    ScriptingArguments arguments;
    ScriptingMethodPtr method;
    ScriptingObjectPtr object;
    void* rawTarget;
    int32_t logInstanceID;
    bool logException;

    explicit ScriptingInvocation(ScriptingMethodPtr method);
    ScriptingInvocation(ScriptingObjectPtr object, ScriptingMethodPtr method);
    ScriptingInvocation(ScriptingObjectPtr object, const char* methodName);
    ScriptingInvocation(ScriptingClassPtr klass, const char* methodName);

    ScriptingObjectPtr Invoke(ScriptingExceptionPtr* exception);
    ScriptingObjectPtr Invoke()
    {
        ScriptingExceptionPtr exception = nullptr;
        return Invoke(&exception);
    }
    bool InvokeBool(ScriptingExceptionPtr* exception);
    int32_t InvokeInt(ScriptingExceptionPtr* exception);
    ScriptingStringPtr InvokeString(ScriptingExceptionPtr* exception);
    bool Check();
    ScriptingObjectPtr InvokeChecked(ScriptingExceptionPtr* exception = nullptr);
    void AdjustArgumentCount();
};
