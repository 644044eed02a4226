// Formatters write the contents of one value of one type and read them back. FormatterBase
// owns what happens around the contents: making the instance, registering it as a reference
// target before its contents are read, the type's serialization callbacks and the callback
// interfaces, each step's failure handed to the debug context so that the next step still runs.
#pragma once
#include <atomic>
#include <mutex>
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Host/ManagedRuntime/CoreLib/Serialization.h"
#include "Managed/Engine/ISerializationCallbackReceiver.h"
#include "Managed/Serializer/DataFormats/DataReaderWriter.h"
#include "Managed/Serializer/Utilities/AccessorDelegates.h"

namespace Parvex::Serialization
{
class BinaryDataReader;

struct IFormatterTable
{
    vexrt::Class* (*get_SerializedType)(vexrt::Object* self);
    void (*Serialize)(vexrt::Object* self, vexrt::Object* value, IDataWriter* writer);
    vexrt::Object* (*Deserialize)(vexrt::Object* self, IDataReader* reader);
};
// SerializedType answers a class record, which managed metadata cannot name: it is table-only.
#define VX_MEMBERS_IFormatter(F, S, M, X) \
    M("Serialize", &IFormatter::Serialize, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual | vexrt::MethodAttr::Abstract) \
    M("Deserialize", &IFormatter::Deserialize, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual | vexrt::MethodAttr::Abstract)
// The untyped face of every formatter.
struct IFormatter
{
    using VTable = IFormatterTable;
    VX_INTERFACE(IFormatter, "Parvex.Serialization", "IFormatter", kSerializerImage)
    static vexrt::Class* get_SerializedType(vexrt::Object* self) { return TableOf(self)->get_SerializedType(self); }
    static void Serialize(vexrt::Object* self, vexrt::Object* value, IDataWriter* writer) { TableOf(self)->Serialize(self, value, writer); }
    static vexrt::Object* Deserialize(vexrt::Object* self, IDataReader* reader) { return TableOf(self)->Deserialize(self, reader); }
    template <class T>
    static constexpr VTable kTableFor = {[](vexrt::Object* o) { return static_cast<T*>(o)->get_SerializedType(); },
                                         [](vexrt::Object* o, vexrt::Object* v, IDataWriter* w) { static_cast<T*>(o)->SerializeUntyped(v, w); },
                                         [](vexrt::Object* o, IDataReader* r) { return static_cast<T*>(o)->DeserializeUntyped(r); }};
};

#define VX_MEMBERS_ReflectedCallback(F, S, M, X) \
    F(vexrt::RuntimeMethodInfo*, m_Method, vexrt::FieldAttr::Private) \
    F(bool, m_WithContext, vexrt::FieldAttr::Private)
// One accepted callback method: no parameters, or one streaming context taken by value.
class ReflectedCallback : public vexrt::Object
{
    VX_CLASS(ReflectedCallback, vexrt::Object, "Parvex.Serialization", "ReflectedCallback", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    // Null, with a warning through the default logger, for any other signature.
    static ReflectedCallback* MakeCallback(vexrt::RuntimeMethodInfo* method);
    // The call through the invoker MakeCallback bound to the method's signature.
    template <class T>
    void Invoke(T& value, vexrt::StreamingContext context)
    {
        if (m_WithContext)
            InvokeWithContext(value, context);
        else
            InvokeWithoutContext(value, context);
    }
    // Called on the value itself, or on a box whose changes are copied back: a failure leaves the
    // value as it was.
    template <class T>
    void InvokeWithoutContext(T& value, vexrt::StreamingContext)
    {
        InvokeOnBox(value, nullptr);
    }
    template <class T>
    void InvokeWithContext(T& value, vexrt::StreamingContext context)
    {
        auto* args = vexrt::ArrayOf<vexrt::Object*>::New(1);
        args->Elements()[0] = vexrt::Box(context);
        InvokeOnBox(value, args);
    }

private:
    template <class T>
    void InvokeOnBox(T& value, vexrt::ArrayOf<vexrt::Object*>* args)
    {
        vexrt::Object* box = ToObject(value);
        m_Method->Invoke(box, args);
        value = FromObject<T>(box);
    }
};
// A callback of a type's serialization moments, called with the value by reference and the
// context's streaming context: the reflected method with its bound invoker.
using ValueCallback = ReflectedCallback;
using CallbackList = vexrt::ArrayOf<ValueCallback*>;

// The callbacks a type's instance methods declare, by mark, in the order the type lists them.
struct CallbackSet
{
    CallbackList* onSerializing;
    CallbackList* onSerialized;
    CallbackList* onDeserializing;
    CallbackList* onDeserialized;
};
CallbackList* CollectCallbacks(vexrt::ArrayOf<vexrt::RuntimeMethodInfo*>* methods, vexrt::Class* mark);
// Also warns, through the default logger, when the type is an engine object: such types are
// saved by the engine, not by formatters.
void CollectCallbackSet(vexrt::Class* type, CallbackSet& set);
// A guarded step: failures go to the debug context, which may turn them into an abort.
template <class Step>
void Guarded(DebugContext* debug, Step step)
{
    try
    {
        step();
    }
    catch (const vexrt::ManagedException& e)
    {
        if (vexrt::IsSubclassOf(e.Get()->GetClass(), vexrt::ClassOf<SerializationAbortException>()))
            throw;
        debug->LogException(e.Get());
    }
}
// A reference value whose node has no id is read, but nothing can refer to it.
void WarnUnregisterable(DeserializationContext* context);

// Registers a reference value under the reader's current node id so later nodes can refer to
// it; nothing for a value type; a node without an id warns and registers nothing.
template <class T>
void RegisterNodeReference(T value, IDataReader* reader)
{
    if constexpr (kIsReference<T>)
    {
        int32_t id = reader->get_CurrentNodeId();
        DeserializationContext* context = reader->get_Context();
        if (id < 0)
            WarnUnregisterable(context);
        else
            context->RegisterInternalReference(id, ToObject(value));
    }
}

// Zero for a value type, else an instance of exactly T made without running a constructor.
template <class T>
T ZeroedValue()
{
    if constexpr (kIsReference<T>)
        return reinterpret_cast<T>(vexrt::NewObject(vexrt::ClassOf<T>()));
    else
        return T{};
}

VX_GENERIC_DEFINITION(TypedFormatterDefinition, "Parvex.Serialization", "IFormatter`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Abstract)

// The typed face of a formatter of T.
template <class T>
class TypedFormatter : public vexrt::Object
{
public:
#define VX_MEMBERS_TypedFormatter(F, S, M, X) \
    X(vexrt::Implements<IFormatter>) \
    X(vexrt::GenericInstanceOf<&TypedFormatterDefinition, T>)
    VX_CLASS(TypedFormatter, vexrt::Object, "Parvex.Serialization", "IFormatter`1", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Abstract)
    vexrt::Class* get_SerializedType() { return vexrt::ClassOf<T>(); }
    virtual void Serialize(T value, IDataWriter* writer) = 0;
    virtual T Deserialize(IDataReader* reader) = 0;
    // The serializer's shortcut for a whole node of exactly T (`typeObject`) in the binary
    // reader: false, nothing taken, where the formatter has none or the data does not fit it.
    virtual bool TryReadWholeNode(BinaryDataReader*, vexrt::Object* /*typeObject*/, T& /*value*/) { return false; }
    // A value that is no T: InvalidCastException (null for a value type: NullReferenceException).
    virtual void SerializeUntyped(vexrt::Object* value, IDataWriter* writer) { Serialize(FromObject<T>(value), writer); }
    vexrt::Object* DeserializeUntyped(IDataReader* reader) { return ToObject(Deserialize(reader)); }
};

VX_GENERIC_DEFINITION(FormatterBaseDefinition, "Parvex.Serialization", "FormatterBase`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Abstract)

template <class T>
class FormatterBase : public TypedFormatter<T>
{
    static constexpr bool kIsValue = !kIsReference<T>;

public:
#define VX_MEMBERS_FormatterBase(F, S, M, X) \
    S(CallbackList*, OnSerializingCallbacks, vexrt::FieldAttr::Private) \
    S(CallbackList*, OnSerializedCallbacks, vexrt::FieldAttr::Private) \
    S(CallbackList*, OnDeserializingCallbacks, vexrt::FieldAttr::Private) \
    S(CallbackList*, OnDeserializedCallbacks, vexrt::FieldAttr::Private) \
    X(vexrt::GenericInstanceOf<&FormatterBaseDefinition, T>)
    VX_CLASS(FormatterBase, TypedFormatter<T>, "Parvex.Serialization", "FormatterBase`1", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Abstract)

    T Deserialize(IDataReader* reader) override
    {
        EnsureSetUp();
        DeserializationContext* context = reader->get_Context();
        DebugContext* debug = context->get_Config()->get_DebugContext();
        T value = CreateUninitializedValue();
        if constexpr (kIsValue)
            InvokeOnDeserializingCallbacks(value, context);
        else if (value)
        {
            RegisterReference(value, reader);
            InvokeOnDeserializingCallbacks(value, context);
            if (IsObjectReference())
                Guarded(debug, [&] {
                    value = FromObject<T>(vexrt::IObjectReference::GetRealObject(ToObject(value), context->get_StreamingContext()));
                    RegisterReference(value, reader);
                });
        }
        Guarded(debug, [&] { ReadContents(value, reader); });
        if (kIsValue || !IsNull(value))
        {
            for (ReflectedCallback* callback : *OnDeserializedCallbacks)
                Guarded(debug, [&] { callback->Invoke(value, context->get_StreamingContext()); });
            if (IsDeserializationCallback())
                CallOnValue(value, [&](vexrt::Object* o) { vexrt::IDeserializationCallback::OnDeserialization(o, this); });
            if (IsCallbackReceiver())
                Guarded(debug, [&] { CallOnValue(value, [](vexrt::Object* o) { VexalEngine::ISerializationCallbackReceiver::OnAfterDeserialize(o); }); });
        }
        return value;
    }

    void Serialize(T value, IDataWriter* writer) override
    {
        EnsureSetUp();
        SerializationContext* context = writer->get_Context();
        DebugContext* debug = context->get_Config()->get_DebugContext();
        for (ReflectedCallback* callback : *OnSerializingCallbacks)
            Guarded(debug, [&] { callback->Invoke(value, context->get_StreamingContext()); });
        if (IsCallbackReceiver())
            Guarded(debug, [&] { CallOnValue(value, [](vexrt::Object* o) { VexalEngine::ISerializationCallbackReceiver::OnBeforeSerialize(o); }); });
        Guarded(debug, [&] { WriteContents(value, writer); });
        for (ReflectedCallback* callback : *OnSerializedCallbacks)
            Guarded(debug, [&] { callback->Invoke(value, context->get_StreamingContext()); });
    }

    void RegisterReference(T value, IDataReader* reader) { RegisterNodeReference(value, reader); }
    void InvokeOnDeserializingCallbacks(T& value, DeserializationContext* context)
    {
        EnsureSetUp();
        DebugContext* debug = context->get_Config()->get_DebugContext();
        for (ReflectedCallback* callback : *OnDeserializingCallbacks)
            Guarded(debug, [&] { callback->Invoke(value, context->get_StreamingContext()); });
    }
    // A const value (or a temporary) picks this one: the callbacks run on a copy, so what they
    // change in a value type never reaches the caller.
    [[deprecated("Use the InvokeOnDeserializingCallbacks variant that takes a ref T value instead. This is for struct compatibility reasons.")]] void InvokeOnDeserializingCallbacks(const T& value, DeserializationContext* context)
    {
        T copy = value;
        InvokeOnDeserializingCallbacks(copy, context);
    }

protected:
    // The value reading starts from: zero for a value type, else an instance made without
    // running a constructor (derived formatters that build the value while reading give null).
    virtual T CreateUninitializedValue() { return ZeroedValue<T>(); }
    virtual void ReadContents(T& value, IDataReader* reader) = 0;
    virtual void WriteContents(T& value, IDataWriter* writer) = 0;

private:
    static bool IsNull(const T& value)
    {
        if constexpr (kIsValue)
            return false;
        else
            return value == nullptr;
    }
    static bool Implements(vexrt::Class* iface) { return vexrt::IsSubclassOf(vexrt::ClassOf<T>(), iface); }
    // What T implements never changes, so each answer is worked out once.
    static bool IsObjectReference()
    {
        static const bool implements = Implements(vexrt::ClassOf<vexrt::IObjectReference>());
        return implements;
    }
    static bool IsDeserializationCallback()
    {
        static const bool implements = Implements(vexrt::ClassOf<vexrt::IDeserializationCallback>());
        return implements;
    }
    static bool IsCallbackReceiver()
    {
        static const bool implements = Implements(vexrt::ClassOf<VexalEngine::ISerializationCallbackReceiver>());
        return implements;
    }
    // An interface call on the value; a value type's box is copied back.
    template <class Call>
    static void CallOnValue(T& value, Call call)
    {
        vexrt::Object* box = ToObject(value);
        call(box);
        value = FromObject<T>(box);
    }
    static void EnsureSetUp()
    {
        // Checked first on its own: call_once costs a thread-local store on every call.
        static std::atomic<bool> done{false};
        if (done.load(std::memory_order_acquire))
            return;
        static std::once_flag once;
        std::call_once(once, [] {
            CallbackSet set{};
            CollectCallbackSet(vexrt::ClassOf<T>(), set);
            OnSerializingCallbacks = set.onSerializing;
            OnSerializedCallbacks = set.onSerialized;
            OnDeserializingCallbacks = set.onDeserializing;
            OnDeserializedCallbacks = set.onDeserialized;
            done.store(true, std::memory_order_release);
        });
    }
};

} // namespace Parvex::Serialization

// Described once (Core/SharedInstances.cpp).
#define VX_FORMATTER_SHARED_INSTANCES(X) \
    X(Parvex::Serialization::TypedFormatter<vexrt::Object*>) \
    X(Parvex::Serialization::FormatterBase<vexrt::Object*>)
VX_FORMATTER_SHARED_INSTANCES(VX_INSTANCE_DESCRIBED_ELSEWHERE)
