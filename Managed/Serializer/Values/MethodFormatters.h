// Methods and delegates stored by description, never by code: the declaring type, the method's
// name and parameter types, and for a delegate its target and delegate type. Reading looks the
// method up again; a declaring type or delegate type the binder does not admit binds nothing,
// so data cannot point a delegate at an arbitrary method of the program. Every failure is a
// message through the debug context and a null value.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Host/ManagedRuntime/MethodDelegates.h"
#include "Managed/Serializer/Collections/CollectionReads.h"
#include "Managed/Serializer/Core/FormatterLocator.h"
#include "Managed/Serializer/Utilities/EngineChecks.h"
#include "Managed/Serializer/Values/SelfFormatting.h"

namespace Parvex::Serialization
{

namespace MethodTexts
{
inline constexpr char kDeclaringType[] = "declaringType";
inline constexpr char kMethodName[] = "methodName";
inline constexpr char kSignature[] = "signature";
inline constexpr char kGenericArguments[] = "genericArguments";
inline constexpr char kTarget[] = "target";
inline constexpr char kDelegateType[] = "delegateType";
inline constexpr char kInvocationList[] = "invocationList";
// In the class name of descriptors of methods emitted while the program runs.
inline constexpr char kEmittedMethodMarker[] = "DynamicMethod";
} // namespace MethodTexts

using TypeList = vexrt::ArrayOf<vexrt::Object*>;
using DelegateList = vexrt::ArrayOf<vexrt::Delegate*>;

// The serializers the method and delegate formatters write their entries with; a runtime type
// is stored as the object it is.
namespace methods
{
inline TypedSerializer<vexrt::Object*>* TargetSerializer() { return SerializerOf<vexrt::Object*>(); }
inline TypedSerializer<vexrt::String*>* TextSerializer() { return SerializerOf<vexrt::String*>(); }
inline TypedSerializer<vexrt::Object*>* RuntimeTypeSerializer() { return SerializerOf<vexrt::Object*>(); }
inline TypedSerializer<TypeList*>* TypeListSerializer() { return SerializerOf<TypeList*>(); }
inline TypedSerializer<DelegateList*>* InvocationListSerializer() { return SerializerOf<DelegateList*>(); }
} // namespace methods

// What reading gathered of a stored method.
struct StoredMethod
{
    vexrt::Class* declaringType = nullptr;
    vexrt::String* methodName = nullptr;
    TypeList* signature = nullptr;
    TypeList* genericArguments = nullptr;
};

namespace methods
{
// The runtime compiles every method ahead of time: none is generic, so none is made from type
// arguments (MakeGenericMethod raises NotSupportedException).
inline bool IsGenericMethod(vexrt::RuntimeMethodInfo*) { return false; }
inline bool IsGenericMethodDefinition(vexrt::RuntimeMethodInfo*) { return false; }
inline int32_t GenericParameterCount(vexrt::RuntimeMethodInfo*) { return 0; }
vexrt::RuntimeMethodInfo* MakeGenericMethod(vexrt::RuntimeMethodInfo* definition, TypeList* typeArguments);
// The entries both formatters share: false when the name is none of them.
bool ReadSharedEntry(vexrt::String* name, StoredMethod& stored, IDataReader* reader);
// The declaring type and the name; then the signature and, for a generic method, its arguments.
void WriteIdentity(vexrt::RuntimeMethodInfo* method, IDataWriter* writer);
void WriteSignature(vexrt::RuntimeMethodInfo* method, IDataWriter* writer);
// The descriptor cannot be stored (emitted or open generic): the message, at the given level.
bool RefusesToWrite(vexrt::RuntimeMethodInfo* method, DebugContext* debug, bool asError);
// The method the description names, constructed when generic; null after the message.
vexrt::RuntimeMethodInfo* Resolve(const StoredMethod& stored, DebugContext* debug);
std::string MethodName(vexrt::RuntimeMethodInfo* method);
std::string TypeName(vexrt::Class* type);
void WarnNotMethodOf(DebugContext* debug, const StoredMethod& stored, vexrt::RuntimeMethodInfo* method, vexrt::Class* wanted);
// Older data stored a method as a member bag: its formatter over the descriptor type, or null
// after a warning when this program holds none.
vexrt::Object* LegacyFormatter(vexrt::Class* descriptorType, vexrt::Class* typedFormatter, DebugContext* debug);
} // namespace methods

VX_GENERIC_DEFINITION(MethodFormatterDefinition, "Parvex.Serialization", "MethodFormatter`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

template <class T>
class MethodFormatter : public FormatterBase<T>
{
public:
#define VX_MEMBERS_MethodFormatter(F, S, M, X) X(vexrt::GenericInstanceOf<&MethodFormatterDefinition, T>)
    VX_CLASS(MethodFormatter, FormatterBase<T>, "Parvex.Serialization", "MethodFormatter`1", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

protected:
    T CreateUninitializedValue() override { return nullptr; }

    void WriteContents(T& value, IDataWriter* writer) override
    {
        if (methods::RefusesToWrite(value, collections::DebugOf(writer), false))
            return;
        methods::WriteIdentity(value, writer);
        methods::WriteSignature(value, writer);
    }

    void ReadContents(T& value, IDataReader* reader) override
    {
        DebugContext* debug = collections::DebugOf(reader);
        if (reader->PeekEntry() == EntryType::ArrayStart)
        {
            if (vexrt::Object* legacy = methods::LegacyFormatter(vexrt::ClassOf<T>(), vexrt::ClassOf<TypedFormatter<T>>(), debug))
                value = static_cast<TypedFormatter<T>*>(legacy)->Deserialize(reader);
            return;
        }
        StoredMethod stored;
        while (true)
        {
            vexrt::String* name = nullptr;
            EntryType kind = reader->PeekEntry(name);
            if (kind == EntryType::NodeEnd || kind == EntryType::ArrayEnd || kind == EntryType::StreamEnd)
                break;
            if (!methods::ReadSharedEntry(name, stored, reader))
                reader->SkipEntry();
        }
        vexrt::RuntimeMethodInfo* method = methods::Resolve(stored, debug);
        if (!method)
            return;
        if (!vexrt::IsSubclassOf(method->GetClass(), vexrt::ClassOf<T>()))
        {
            methods::WarnNotMethodOf(debug, stored, method, vexrt::ClassOf<T>());
            return;
        }
        value = reinterpret_cast<T>(method);
        this->RegisterReference(value, reader);
    }
};

namespace delegates
{
// R1, R2, R10, R11, R12 of reading, and W1 for a delegate over a C++ function.
void ErrorCombineFailed(DebugContext* debug, vexrt::Exception* e);
void WarnCombinedNotOf(DebugContext* debug, vexrt::Class* combined, vexrt::Class* wanted);
void WarnNoLiveTarget(DebugContext* debug, const StoredMethod& stored, vexrt::RuntimeMethodInfo* method);
void WarnNoTarget(DebugContext* debug, const StoredMethod& stored, vexrt::RuntimeMethodInfo* method);
void WarnNotCreated(DebugContext* debug, vexrt::Class* delegateType, const StoredMethod& stored, vexrt::RuntimeMethodInfo* method);
void ErrorNoDescriptor(DebugContext* debug);
void WarnDelegateTypeRefused(DebugContext* debug, vexrt::Class* delegateType);
vexrt::Delegate* CombineAll(DelegateList* list);
// Whether the method must run on a live engine object, and the target is none.
bool NeedsLiveEngineTarget(vexrt::RuntimeMethodInfo* method, vexrt::Object* target);
} // namespace delegates

VX_GENERIC_DEFINITION(DelegateValueFormatterDefinition, "Parvex.Serialization", "DelegateValueFormatter`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

// T is a delegate class over one signature; a combined delegate is stored as its invocation list.
template <class T>
class DelegateValueFormatter : public FormatterBase<T>
{
    using D = std::remove_pointer_t<T>;
    static_assert(std::is_base_of_v<vexrt::Delegate, D>, "a delegate type");

public:
#define VX_MEMBERS_DelegateValueFormatter(F, S, M, X) X(vexrt::GenericInstanceOf<&DelegateValueFormatterDefinition, T>)
    VX_CLASS(DelegateValueFormatter, FormatterBase<T>, "Parvex.Serialization", "DelegateValueFormatter`1", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

protected:
    T CreateUninitializedValue() override { return nullptr; }

    void WriteContents(T& value, IDataWriter* writer) override
    {
        DebugContext* debug = collections::DebugOf(writer);
        if (value->InvocationCount() > 1)
        {
            auto* list = DelegateList::New(value->InvocationCount());
            for (int32_t i = 0; i < value->InvocationCount(); ++i)
                list->Elements()[i] = value->InvocationAt(i);
            methods::InvocationListSerializer()->WriteValue(vexrt::NewStringUTF8(MethodTexts::kInvocationList), list, writer);
            return;
        }
        vexrt::MethodBinding* binding = vexrt::MethodBinding::Of(value);
        if (!binding)
        {
            delegates::ErrorNoDescriptor(debug);
            return;
        }
        vexrt::RuntimeMethodInfo* method = vexrt::RuntimeMethodInfo::For(binding->Method());
        if (methods::RefusesToWrite(method, debug, true))
            return;
        if (binding->Target())
            methods::TargetSerializer()->WriteValue(vexrt::NewStringUTF8(MethodTexts::kTarget), binding->Target(), writer);
        methods::WriteIdentity(method, writer);
        methods::RuntimeTypeSerializer()->WriteValue(vexrt::NewStringUTF8(MethodTexts::kDelegateType),
                                                     vexrt::TypeObjectOf(value->GetClass()), writer);
        methods::WriteSignature(method, writer);
    }

    void ReadContents(T& value, IDataReader* reader) override
    {
        DebugContext* debug = collections::DebugOf(reader);
        StoredMethod stored;
        vexrt::Object* target = nullptr;
        vexrt::Class* delegateType = vexrt::ClassOf<T>();
        DelegateList* invocations = nullptr;
        while (true)
        {
            vexrt::String* name = nullptr;
            EntryType kind = reader->PeekEntry(name);
            if (kind == EntryType::NodeEnd || kind == EntryType::ArrayEnd || kind == EntryType::StreamEnd)
                break;
            if (methods::ReadSharedEntry(name, stored, reader))
                continue;
            if (name && vexrt::StringEquals(name, MethodTexts::kTarget))
                target = methods::TargetSerializer()->ReadValue(reader);
            else if (name && vexrt::StringEquals(name, MethodTexts::kDelegateType))
            {
                vexrt::Class* read = vexrt::ClassFromTypeObject(methods::RuntimeTypeSerializer()->ReadValue(reader));
                if (read)
                    delegateType = read;
            }
            else if (name && vexrt::StringEquals(name, MethodTexts::kInvocationList))
                invocations = methods::InvocationListSerializer()->ReadValue(reader);
            else
                reader->SkipEntry();
        }
        if (invocations)
        {
            vexrt::Delegate* combined = nullptr;
            try
            {
                combined = delegates::CombineAll(invocations);
            }
            catch (const vexrt::ManagedException& e)
            {
                if (collections::IsAbort(e))
                    throw;
                delegates::ErrorCombineFailed(debug, e.Get());
                return;
            }
            if (!combined)
                return;
            if (!vexrt::IsSubclassOf(combined->GetClass(), vexrt::ClassOf<T>()))
            {
                delegates::WarnCombinedNotOf(debug, combined->GetClass(), vexrt::ClassOf<T>());
                return;
            }
            value = static_cast<T>(combined);
            return;
        }
        vexrt::RuntimeMethodInfo* method = methods::Resolve(stored, debug);
        if (!method)
            return;
        if (!SerializableTypes::IsAdmitted(delegateType))
        {
            delegates::WarnDelegateTypeRefused(debug, delegateType);
            return;
        }
        if (!method->IsStatic())
        {
            if (delegates::NeedsLiveEngineTarget(method, target))
            {
                delegates::WarnNoLiveTarget(debug, stored, method);
                return;
            }
            if (!target)
            {
                delegates::WarnNoTarget(debug, stored, method);
                return;
            }
        }
        // A stored delegate type unrelated to T cannot become a T.
        if (!vexrt::IsSubclassOf(delegateType, vexrt::ClassOf<T>()))
            vexrt::RaiseInvalidCast();
        value = vexrt::CreateMethodDelegate<D>(delegateType, target, method->Record());
        if (!value)
        {
            delegates::WarnNotCreated(debug, delegateType, stored, method);
            return;
        }
        this->RegisterReference(value, reader);
        this->InvokeOnDeserializingCallbacks(value, reader->get_Context());
    }
};

// Delegate types: the delegate formatter, where the program holds its code for the type.
#define VX_MEMBERS_DelegateFormatterLocator(F, S, M, X) X(vexrt::Implements<IFormatterLocator>)
class DelegateFormatterLocator : public vexrt::Object
{
    VX_CLASS(DelegateFormatterLocator, vexrt::Object, "Parvex.Serialization", "DelegateFormatterLocator", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    bool TryGetFormatter(vexrt::Class* type, FormatterSearchStage stage, vexrt::Object* policy, vexrt::Object*& formatter);
};

} // namespace Parvex::Serialization
