// The core library's pieces of the platform's object-serialization protocol: the streaming
// context handed to values that store themselves, and the converter they read values back with.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Convert.h"
#include "Host/ManagedRuntime/CoreLib/CoreTypes.h"

namespace vexrt
{

#define VX_MEMBERS_StreamingContext(F, S, M, X) \
    F(Object*, m_additionalContext, FieldAttr::Private) \
    F(int32_t, m_state, FieldAttr::Private)
struct StreamingContext
{
    VX_STRUCT(StreamingContext, "System.Runtime.Serialization", "StreamingContext", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)
    // The state word's "All" value, which a default context carries.
    static constexpr int32_t kAll = 255;
    static StreamingContext Create(int32_t state = kAll, Object* additional = nullptr)
    {
        StreamingContext c{};
        c.m_state = state;
        c.m_additionalContext = additional;
        return c;
    }
    int32_t get_State() const { return m_state; }
    Object* get_Context() const { return m_additionalContext; }
};

#define VX_MEMBERS_FormatterConverter(F, S, M, X)
// Converts stored values to the types their readers ask for, by the IConvertible rules.
class FormatterConverter : public Object
{
    VX_CLASS(FormatterConverter, Object, "System.Runtime.Serialization", "FormatterConverter", "mscorlib.dll", TypeAttr::Public)
    static FormatterConverter* Create() { return New<FormatterConverter>(); }
    // Null value: ArgumentNullException.
    Object* Convert(Object* value, Class* type);
};

// Marks on instance methods that a formatter calls around writing and reading a value.
#define VX_CALLBACK_MARKER(Name) \
    class Name : public Attribute \
    { \
        VX_CLASS_WITH(Name, CallbackMarker, Attribute, "System.Runtime.Serialization", #Name, "mscorlib.dll", TypeAttr::Public | TypeAttr::Sealed) \
        void Ctor() {} \
    };
#define VX_MEMBERS_CallbackMarker(F, S, M, X) M(".ctor", &Self::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
VX_CALLBACK_MARKER(OnSerializingAttribute)
VX_CALLBACK_MARKER(OnSerializedAttribute)
VX_CALLBACK_MARKER(OnDeserializingAttribute)
VX_CALLBACK_MARKER(OnDeserializedAttribute)
#undef VX_CALLBACK_MARKER

// Told, with the sender, once a value and everything it holds has been read.
struct IDeserializationCallbackTable
{
    void (*OnDeserialization)(Object* self, Object* sender);
};
#define VX_MEMBERS_IDeserializationCallback(F, S, M, X) \
    M("OnDeserialization", &IDeserializationCallback::OnDeserialization, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
struct IDeserializationCallback
{
    using VTable = IDeserializationCallbackTable;
    VX_INTERFACE(IDeserializationCallback, "System.Runtime.Serialization", "IDeserializationCallback", "mscorlib.dll")
    static void OnDeserialization(Object* self, Object* sender) { TableOf(self)->OnDeserialization(self, sender); }
    template <class T>
    static constexpr VTable kTableFor = {[](Object* o, Object* sender) { static_cast<T*>(o)->OnDeserialization(sender); }};
};

// A value read back that names another object to stand in its place.
struct IObjectReferenceTable
{
    Object* (*GetRealObject)(Object* self, StreamingContext context);
};
#define VX_MEMBERS_IObjectReference(F, S, M, X) \
    M("GetRealObject", &IObjectReference::GetRealObject, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
struct IObjectReference
{
    using VTable = IObjectReferenceTable;
    VX_INTERFACE(IObjectReference, "System.Runtime.Serialization", "IObjectReference", "mscorlib.dll")
    static Object* GetRealObject(Object* self, StreamingContext context) { return TableOf(self)->GetRealObject(self, context); }
    template <class T>
    static constexpr VTable kTableFor = {[](Object* o, StreamingContext c) -> Object* { return static_cast<T*>(o)->GetRealObject(c); }};
};

} // namespace vexrt
