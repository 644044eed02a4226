#pragma once
// Argument packs and invocation records for calling managed methods from native code:
// fixed-size, on the caller's stack, with managed exceptions logged and turned into null.
#include <cstdint>
#include <cstring>
#include "Host/ManagedRuntime/Metadata.h"
#include "Runtime/Scripting/ScriptingApi.h"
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
    enum
    {
        kMaxArgs = 12
    };

    uint64_t values[kMaxArgs];
    void* arguments[kMaxArgs];
    int32_t kinds[kMaxArgs];
    int32_t count;
    // No argument is a reference or caller storage: each sits in its value slot, where a method of
    // primitive parameters reads it without the pointer array.
    bool byValueOnly;

    // The pointer array is completed by InArgs, when it is handed over: filling a pack stays a few
    // stores, and a call whose arguments all go by value never needs the array.
    ScriptingArguments() : count(0), byValueOnly(true) {}
    ScriptingArguments(const ScriptingArguments& other);
    ScriptingArguments& operator=(const ScriptingArguments& other);

    // Each appends one argument; a pack that is full refuses with an error.
    // Inline, so that filling a pack on the caller's stack costs a few stores.
    void AddBoolean(bool value)
    {
        uint8_t byte = value ? 1 : 0;
        AddValue(kScriptingArgBoolean, &byte, 1);
    }
    void AddInt(int32_t value) { AddValue(kScriptingArgInt, &value, sizeof(value)); }
    void AddFloat(float value) { AddValue(kScriptingArgFloat, &value, sizeof(value)); }
    void AddDouble(double value) { AddValue(kScriptingArgDouble, &value, sizeof(value)); }
    void AddString(const char* utf8);
    void AddScriptingString(ScriptingStringPtr string) { AddPointer(kScriptingArgString, string); }
    void AddObject(ScriptingObjectPtr object) { AddPointer(kScriptingArgObject, object); }
    void AddStruct(void* value) { AddPointer(kScriptingArgStruct, value); }
    void AddArray(ScriptingArrayPtr array) { AddPointer(kScriptingArgArray, array); }
    void AddEnum(int32_t value) { AddValue(kScriptingArgEnum, &value, sizeof(value)); }
    void AddInt64(int64_t value) { AddValue(kScriptingArgInt64, &value, sizeof(value)); }
    void AddIntPtr(intptr_t value) { AddValue(kScriptingArgIntPtr, &value, sizeof(value)); }
    void AddUInt64(uint64_t value) { AddValue(kScriptingArgUInt64, &value, sizeof(value)); }
    void AddOutObject(ScriptingObjectPtr* slot) { AddPointer(kScriptingArgOutObject, slot); }

    // The array for the runtime: by-value arguments point at their slots, and slots past the count
    // read as null, should a method take more arguments than it was given.
    void** InArgs();

private:
    bool Reserve()
    {
        if (count < kMaxArgs)
            return true;
        ReportFull();
        return false;
    }
    [[gnu::cold]] static void ReportFull();
    void AddValue(int32_t kind, const void* value, size_t size)
    {
        if (!Reserve())
            return;
        uint64_t slot = 0; // one store of the whole slot
        std::memcpy(&slot, value, size);
        values[count] = slot;
        kinds[count] = kind;
        ++count;
    }
    void AddPointer(int32_t kind, void* pointer)
    {
        if (!Reserve())
            return;
        arguments[count] = pointer;
        kinds[count] = kind;
        ++count;
        byValueOnly = false;
    }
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

    explicit ScriptingInvocation(ScriptingMethodPtr m)
        : method(m), object(nullptr), rawTarget(nullptr), logInstanceID(0), logException(true)
    {
    }
    ScriptingInvocation(ScriptingObjectPtr o, ScriptingMethodPtr m) : ScriptingInvocation(m) { object = o; }
    ScriptingInvocation(ScriptingObjectPtr object, const char* methodName);
    ScriptingInvocation(ScriptingClassPtr klass, const char* methodName);

    // Leaves a managed exception in the out slot, logged when logging is on, and answers null.
    ScriptingObjectPtr Invoke(ScriptingExceptionPtr* exception);
    ScriptingObjectPtr Invoke()
    {
        ScriptingExceptionPtr exception = nullptr;
        return Invoke(&exception);
    }
    // The result is read in place, not boxed.
    bool InvokeBool(ScriptingExceptionPtr* exception) { return InvokeValue<bool>(exception); }
    int32_t InvokeInt(ScriptingExceptionPtr* exception) { return InvokeValue<int32_t>(exception); }
    ScriptingStringPtr InvokeString(ScriptingExceptionPtr* exception);
    bool Check();
    ScriptingObjectPtr InvokeChecked(ScriptingExceptionPtr* exception = nullptr);
    void AdjustArgumentCount();

private:
    void* Target() const { return object ? object : rawTarget; }
    bool Failed(ScriptingExceptionPtr exception) const;
    [[gnu::cold]] void LogFailure(ScriptingExceptionPtr exception) const;

    // Arguments that are all by value go straight from their slots to a method of primitive
    // parameters, which spares the dependent loads through the pointer array; the result and any
    // exception come back in registers.
    const vexrt::MethodInfo* ValueCallee() const
    {
        const vexrt::MethodInfo* m = reinterpret_cast<const vexrt::MethodInfo*>(method); // the handle is the record
        if (m && m->valueInvoker && arguments.byValueOnly && arguments.count == m->paramCount) [[likely]]
            return m;
        return nullptr;
    }
    // Through the pointer array; a value result of at most 8 bytes goes to `room` when it is given.
    ScriptingObjectPtr CallThroughPointers(ScriptingExceptionPtr* slot, uint64_t* room);

    // Inline down to the runtime call, which is what keeps a call with a value result cheap.
    template <class T>
    T InvokeValue(ScriptingExceptionPtr* exception)
    {
        uint64_t bits = 0;
        ScriptingExceptionPtr raised;
        ScriptingObjectPtr object = nullptr; // a reference result (a boxed value) or a wider value
        if (const vexrt::MethodInfo* m = ValueCallee()) [[likely]]
        {
            vexrt::ValueCallResult r = m->valueInvoker(Target(), arguments.values, false);
            raised = reinterpret_cast<ScriptingExceptionPtr>(r.exception);
            if (exception)
                *exception = raised;
            if (m->resultSize == 0)
                object = reinterpret_cast<ScriptingObjectPtr>(r.bits);
            else
                bits = r.bits;
        }
        else
        {
            ScriptingExceptionPtr local; // the runtime call clears it
            ScriptingExceptionPtr* slot = exception ? exception : &local;
            uint64_t room = 0; // its own, so that `bits` never needs an address
            object = CallThroughPointers(slot, &room);
            raised = *slot;
            bits = room;
        }
        T value = T();
        if (raised) [[unlikely]]
            LogFailure(raised);
        else if (object) [[unlikely]]
            std::memcpy(&value, ScriptingObjectUnbox(object), sizeof(value));
        else
            std::memcpy(&value, &bits, sizeof(value));
        return value;
    }
};
