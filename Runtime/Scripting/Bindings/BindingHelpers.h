#pragma once
// What every internal-call binding uses at the boundary: the types that cross it, receiver and
// argument checks, the exception slot, string conversion and the array marshallers.
#include <cstdint>
#include <cstring>
#include <exception>
#include <type_traits>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

// ---- What crosses the boundary ----
// A binding's C++ type is spelled with these on both sides, so the two can be compared: every
// managed reference (receiver, engine object, System.Type) as ScriptingObjectPtr, strings as
// ScriptingStringPtr, arrays as ScriptingArrayPtr, value types by address as pointers to their
// native mirror, and System.Boolean as one byte, since managed code may hand over any non-zero value.
typedef uint8_t ScriptingBool;
inline bool ScriptingBoolToBool(ScriptingBool value) { return value != 0; }

static_assert(sizeof(Keyframe) == 28, "mirrors the managed Keyframe");

// ---- Receivers, required arguments, the exception slot ----
ScriptingExceptionPtr CreateNullReferenceExceptionForBinding();
[[noreturn]] void RaiseNullReferenceExceptionForBinding();
[[noreturn]] void RaiseArgumentNullExceptionForBinding(const char* parameterName);

// Native object of an engine-object receiver or required argument; a null reference or a
// destroyed object raises NullReferenceException with an empty message.
template <class T = Object>
T* RequireNativeObject(ScriptingObjectPtr wrapper)
{
    void* native = GetCachedPtrFromScriptingWrapper(wrapper);
    if (!native)
        RaiseNullReferenceExceptionForBinding();
    return static_cast<T*>(native);
}

// Native object of a required engine-object argument; missing raises ArgumentNullException(name).
template <class T = Object>
T* RequireNativeArgument(ScriptingObjectPtr wrapper, const char* parameterName)
{
    void* native = GetCachedPtrFromScriptingWrapper(wrapper);
    if (!native)
        RaiseArgumentNullExceptionForBinding(parameterName);
    return static_cast<T*>(native);
}

// Native handle of a handle-class receiver (curves, gradients, command buffers and the like).
template <class T>
T* RequireNativeHandle(ScriptingObjectPtr self)
{
    void* handle = GetCachedPtrFromScriptingWrapper(self);
    if (!handle)
        RaiseArgumentNullExceptionForBinding("_vexal_self");
    return static_cast<T*>(handle);
}

// Engine object of an optional argument: null for a null reference or a destroyed object.
template <class T = Object>
T* GetNativeObjectOrNull(ScriptingObjectPtr wrapper)
{
    return static_cast<T*>(GetCachedPtrFromScriptingWrapper(wrapper));
}

// Raises what an engine routine left in the slot; the binding's temporaries are gone by then.
inline void RaiseIfSet(ScriptingExceptionPtr exception)
{
    if (exception)
        ScriptingRaiseException(exception);
}

// ---- Strings ----
// A string argument converted on first use, at most once per call; null reads as empty.
class ICallStringUTF8
{
public:
    explicit ICallStringUTF8(ScriptingStringPtr string) : m_String{string}, m_UTF8(kMemString) {}
    ICallStringUTF8(const ICallStringUTF8&) = delete;
    ICallStringUTF8& operator=(const ICallStringUTF8&) = delete;

    const core::string& EnsureConverted()
    {
        if (!m_Converted)
        {
            if (m_String.str)
                m_UTF8 = m_String.ToUTF8();
            m_Converted = true;
        }
        return m_UTF8;
    }
    const char* c_str() { return EnsureConverted().c_str(); }
    bool IsNull() const { return m_String.str == nullptr; }
    const ICallString& Managed() const { return m_String; }

private:
    ICallString m_String;
    core::string m_UTF8;
    bool m_Converted = false;
};

void AssignICallString(core::string& target, ScriptingStringPtr string);
// An engine string as a managed string; a C string version answers null for null.
ScriptingStringPtr ScriptingStringFromCoreString(const core::string& text);
ScriptingStringPtr ScriptingStringNewFromCString(const char* text);

// ---- Arrays, managed to engine ----
// Makes `view` an in-place view of a managed array's plain elements (empty for null or empty):
// it never copies and never frees them. It must not outlive the call, since the managed array
// may be collected afterwards.
template <class T>
void AssignScriptingArrayView(ScriptingArrayPtr array, dynamic_array<T>& view)
{
    static_assert(std::is_trivially_copyable_v<T>, "plain values only");
    uint32_t count = GetScriptingArraySizeUInt32(array);
    if (count)
        view.assign_external(static_cast<T*>(ScriptingArrayElementPtr(array, 0, sizeof(T))), count);
    else
        view.clear_dealloc();
}

template <class T>
class ScriptingArrayView
{
public:
    explicit ScriptingArrayView(ScriptingArrayPtr array, MemLabelId label = kMemDynamicArray) : m_View(label) { AssignScriptingArrayView(array, m_View); }
    ScriptingArrayView(const ScriptingArrayView&) = delete;
    ScriptingArrayView& operator=(const ScriptingArrayView&) = delete;

    const dynamic_array<T>& Get() const { return m_View; }
    operator const dynamic_array<T>&() const { return m_View; }
    size_t size() const { return m_View.size(); }
    const T* data() const { return m_View.data(); }

private:
    dynamic_array<T> m_View;
};

inline void KeyframeArrayFromScripting(ScriptingArrayPtr array, dynamic_array<Keyframe>& view) { AssignScriptingArrayView(array, view); }
inline void MakeVector3ArrayView(ScriptingArrayPtr array, dynamic_array<Vector3f>& view) { AssignScriptingArrayView(array, view); }
// Frees the array's own buffer (if it had one) and makes it a view of [first, last).
void MakeFloatRangeView(dynamic_array<float>& array, float* first, float* last);

// One native pointer per managed element; null for a null or destroyed element.
void ScriptingObjectArrayToNative(ScriptingArrayPtr array, dynamic_array<Object*>& out);

// ---- Arrays, engine to managed ----
// A new array of the core module's class of that name with the elements copied; a missing
// class raises ArgumentException "Cannot unmarshal. No scripting class type for element!".
ScriptingArrayPtr PlainArrayToScripting(const char* className, const void* elements, size_t count, size_t elementSize);
inline ScriptingArrayPtr KeyframeArrayToScripting(const dynamic_array<Keyframe>& keys)
{
    return PlainArrayToScripting("Keyframe", keys.data(), keys.size(), sizeof(Keyframe));
}
inline ScriptingArrayPtr Vector2ArrayToScripting(const dynamic_array<Vector2f>& points)
{
    return PlainArrayToScripting("Vector2", points.data(), points.size(), sizeof(Vector2f));
}
ScriptingArrayPtr StringVectorToScriptingArray(const core::string* strings, size_t count);
template <class Container>
ScriptingArrayPtr StringVectorToScriptingArray(const Container& strings)
{
    return StringVectorToScriptingArray(strings.data(), strings.size());
}

// ---- Arrays, engine to managed in place ----
// A temporary engine array pre-filled from a managed array, which the engine routine fills.
// When the binding's scope ends it is written over the managed elements from element 0, then
// freed; so the binding raises the slot's exception after that scope. A raise from inside
// the scope leaves the managed array as it was.
void CopyBackVector3Array(const dynamic_array<Vector3f>& native, ScriptingArrayPtr managed);
void CopyBackObjectArray(const dynamic_array<Object*>& native, ScriptingArrayPtr managed);

template <class T>
class ScriptingOutArray
{
public:
    explicit ScriptingOutArray(ScriptingArrayPtr managed) : m_Managed(managed), m_Native(kMemTempAlloc), m_Raising(std::uncaught_exceptions())
    {
        if constexpr (std::is_same_v<T, Object*>)
            ScriptingObjectArrayToNative(managed, m_Native);
        else
        {
            uint32_t count = GetScriptingArraySizeUInt32(managed);
            m_Native.resize_uninitialized(count);
            if (count)
                std::memcpy(m_Native.data(), ScriptingArrayElementPtr(managed, 0, sizeof(T)), count * sizeof(T));
        }
    }
    ScriptingOutArray(const ScriptingOutArray&) = delete;
    ScriptingOutArray& operator=(const ScriptingOutArray&) = delete;

    // The copy-back may raise (a missing element class); never while a raise unwinds through.
    ~ScriptingOutArray() noexcept(false)
    {
        if (std::uncaught_exceptions() != m_Raising)
            return;
        if constexpr (std::is_same_v<T, Object*>)
            CopyBackObjectArray(m_Native, m_Managed);
        else
            CopyBackVector3Array(m_Native, m_Managed);
    }

    dynamic_array<T>& Get() { return m_Native; }

private:
    static_assert(std::is_same_v<T, Object*> || std::is_same_v<T, Vector3f>, "the engine fills Vector3 and object lists");
    ScriptingArrayPtr m_Managed;
    dynamic_array<T> m_Native;
    int m_Raising;
};

// A value type with two engine-object fields, filled by the engine and copied back into the
// managed struct with both native pointers turned into wrappers (null stays null).
template <class T>
class ScriptingStructWriteBack
{
    static_assert(std::is_trivially_copyable_v<T>, "plain structs only");

public:
    ScriptingStructWriteBack(T* managed, size_t firstObjectOffset, size_t secondObjectOffset)
        : m_Managed(managed), m_Offsets{firstObjectOffset, secondObjectOffset}
    {
        std::memcpy(&m_Native, managed, sizeof(T));
        for (size_t offset : m_Offsets)
        {
            ScriptingObjectPtr wrapper = nullptr;
            std::memcpy(&wrapper, reinterpret_cast<char*>(&m_Native) + offset, sizeof(wrapper));
            void* native = GetCachedPtrFromScriptingWrapper(wrapper);
            std::memcpy(reinterpret_cast<char*>(&m_Native) + offset, &native, sizeof(native));
        }
    }
    ~ScriptingStructWriteBack()
    {
        std::memcpy(m_Managed, &m_Native, sizeof(T));
        for (size_t offset : m_Offsets)
        {
            Object* native = nullptr;
            std::memcpy(&native, reinterpret_cast<char*>(m_Managed) + offset, sizeof(native));
            ScriptingObjectPtr wrapper = Scripting::ScriptingWrapperFor(native);
            std::memcpy(reinterpret_cast<char*>(m_Managed) + offset, &wrapper, sizeof(wrapper));
        }
    }
    ScriptingStructWriteBack(const ScriptingStructWriteBack&) = delete;
    ScriptingStructWriteBack& operator=(const ScriptingStructWriteBack&) = delete;
    T& Get() { return m_Native; }

private:
    T* m_Managed;
    T m_Native;
    size_t m_Offsets[2];
};
