// The state of one serialization or deserialization beyond the bytes: reference ids, the
// resolvers of outside objects, the type binder and the configuration (member policy and debug
// context). Pooled contexts reset themselves when they are given back to their cache.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Dictionary.h"
#include "Host/ManagedRuntime/CoreLib/Guid.h"
#include "Host/ManagedRuntime/CoreLib/Serialization.h"
#include "Managed/Serializer/Config/DebugContext.h"
#include "Managed/Serializer/Config/GuardedFields.h"
#include "Managed/Serializer/Utilities/Pools.h"
#include "Runtime/Utilities/TestHook.h"

namespace Parvex::Serialization
{

// Tests' stand-ins for the member policy every configuration starts with and the binder every
// context starts with. None, the configuration has no policy and the context no binder.
extern TestHook<vexrt::Object*()> gEngineRulesPolicyHook;
extern TestHook<vexrt::Object*()> gDefaultTypeBinderHook;

struct IIndexReferenceResolverTable
{
    bool (*TryResolveReference)(vexrt::Object* self, int32_t index, vexrt::Object*& value);
    bool (*CanReference)(vexrt::Object* self, vexrt::Object* value, int32_t& index);
};
#define VX_MEMBERS_IIndexReferenceResolver(F, S, M, X) \
    M("TryResolveReference", &IIndexReferenceResolver::TryResolveReference, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual | vexrt::MethodAttr::Abstract) \
    M("CanReference", &IIndexReferenceResolver::CanReference, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual | vexrt::MethodAttr::Abstract)
struct IIndexReferenceResolver
{
    using VTable = IIndexReferenceResolverTable;
    VX_INTERFACE(IIndexReferenceResolver, "Parvex.Serialization", "IIndexReferenceResolver", kSerializerImage)
    static bool TryResolveReference(vexrt::Object* self, int32_t index, vexrt::Object*& value) { return TableOf(self)->TryResolveReference(self, index, value); }
    static bool CanReference(vexrt::Object* self, vexrt::Object* value, int32_t& index) { return TableOf(self)->CanReference(self, value, index); }
    template <class T>
    static constexpr VTable kTableFor = {[](vexrt::Object* o, int32_t i, vexrt::Object*& v) { return static_cast<T*>(o)->TryResolveReference(i, v); },
                                         [](vexrt::Object* o, vexrt::Object* v, int32_t& i) { return static_cast<T*>(o)->CanReference(v, i); }};
};

// A chained resolver of references of key K (a GUID or a string id).
template <class K>
struct IChainedResolverTable
{
    vexrt::Object* (*NextResolver)(vexrt::Object* self);
    bool (*TryResolveReference)(vexrt::Object* self, K key, vexrt::Object*& value);
    bool (*CanReference)(vexrt::Object* self, vexrt::Object* value, K& key);
};
#define VX_CHAINED_RESOLVER(Name, K) \
    struct Name \
    { \
        using VTable = IChainedResolverTable<K>; \
        VX_INTERFACE(Name, "Parvex.Serialization", #Name, kSerializerImage) \
        static vexrt::Object* NextResolver(vexrt::Object* self) { return TableOf(self)->NextResolver(self); } \
        static bool TryResolveReference(vexrt::Object* self, K key, vexrt::Object*& value) { return TableOf(self)->TryResolveReference(self, key, value); } \
        static bool CanReference(vexrt::Object* self, vexrt::Object* value, K& key) { return TableOf(self)->CanReference(self, value, key); } \
        template <class T> \
        static constexpr VTable kTableFor = {[](vexrt::Object* o) { return static_cast<T*>(o)->NextResolver(); }, \
                                             [](vexrt::Object* o, K k, vexrt::Object*& v) { return static_cast<T*>(o)->TryResolveReference(k, v); }, \
                                             [](vexrt::Object* o, vexrt::Object* v, K& k) { return static_cast<T*>(o)->CanReference(v, k); }}; \
    };
#define VX_MEMBERS_ChainedResolver(Name, M) \
    M("get_NextResolver", &Name::NextResolver, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual | vexrt::MethodAttr::Abstract) \
    M("TryResolveReference", &Name::TryResolveReference, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual | vexrt::MethodAttr::Abstract) \
    M("CanReference", &Name::CanReference, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual | vexrt::MethodAttr::Abstract)
#define VX_MEMBERS_IGuidReferenceResolver(F, S, M, X) VX_MEMBERS_ChainedResolver(IGuidReferenceResolver, M)
#define VX_MEMBERS_IStringReferenceResolver(F, S, M, X) VX_MEMBERS_ChainedResolver(IStringReferenceResolver, M)
VX_CHAINED_RESOLVER(IGuidReferenceResolver, vexrt::Guid)
VX_CHAINED_RESOLVER(IStringReferenceResolver, vexrt::String*)

#define VX_MEMBERS_SerializationConfig(F, S, M, X) \
    F(vexrt::Object*, m_Lock, vexrt::FieldAttr::Private) \
    F(vexrt::Object*, m_SerializationPolicy, vexrt::FieldAttr::Private) \
    F(DebugContext*, m_DebugContext, vexrt::FieldAttr::Private) \
    F(bool, AcceptMismatchedData, vexrt::FieldAttr::Public) \
    M(".ctor", &SerializationConfig::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName)
class SerializationConfig : public vexrt::Object
{
    VX_CLASS(SerializationConfig, vexrt::Object, "Parvex.Serialization", "SerializationConfig", kSerializerImage, vexrt::TypeAttr::Public)
    static SerializationConfig* Create();
    void Ctor();
    // Unset: the engine-rules policy, stored on first read. Inline when set: every value asks.
    vexrt::Object* get_SerializationPolicy()
    {
        vexrt::Object* policy = LoadGuarded(m_SerializationPolicy);
        return policy ? policy : DefaultSerializationPolicy();
    }
    void set_SerializationPolicy(vexrt::Object* policy);
    DebugContext* get_DebugContext();
    void set_DebugContext(DebugContext* context);
    // The same debug context object remains, with its settings reset.
    void ResetToDefault();

private:
    vexrt::Object* DefaultSerializationPolicy();
};

// Identity, not the objects' own equality: two equal values are two references.
#define VX_MEMBERS_ReferenceIdentityComparer(F, S, M, X)
class ReferenceIdentityComparer : public vexrt::EqualityComparer<vexrt::Object*>
{
    VX_CLASS(ReferenceIdentityComparer, vexrt::EqualityComparer<vexrt::Object*>, "Parvex.Serialization", "ReferenceIdentityComparer",
             kSerializerImage, vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    bool Equals(vexrt::Object* a, vexrt::Object* b) override { return a == b; }
    int32_t GetHashCode(vexrt::Object* value) override;
    using vexrt::EqualityComparer<vexrt::Object*>::Equals;
    using vexrt::EqualityComparer<vexrt::Object*>::GetHashCode;
};

// The accessors both contexts share (their fields keep each context's own order). Config and
// Binder are made on first read.
#define VX_CONTEXT_ACCESSORS \
    SerializationConfig* get_Config() { return m_Config ? m_Config : (m_Config = SerializationConfig::Create()); } \
    void set_Config(SerializationConfig* config) { m_Config = config; } \
    vexrt::StreamingContext get_StreamingContext() const { return m_StreamingContext; } \
    vexrt::FormatterConverter* get_FormatterConverter() const { return m_FormatterConverter; } \
    vexrt::Object* get_Binder(); \
    void set_Binder(vexrt::Object* binder) { m_Binder = binder; } \
    vexrt::Object* get_IndexReferenceResolver() const { return m_IndexReferenceResolver; } \
    void set_IndexReferenceResolver(vexrt::Object* r) { m_IndexReferenceResolver = r; } \
    vexrt::Object* get_StringReferenceResolver() const { return m_StringReferenceResolver; } \
    void set_StringReferenceResolver(vexrt::Object* r) { m_StringReferenceResolver = r; } \
    vexrt::Object* get_GuidReferenceResolver() const { return m_GuidReferenceResolver; } \
    void set_GuidReferenceResolver(vexrt::Object* r) { m_GuidReferenceResolver = r; }

using ReferenceIdMap = vexrt::Dictionary<vexrt::Object*, int32_t>;
using InternalReferenceMap = vexrt::Dictionary<int32_t, vexrt::Object*>;

#define VX_MEMBERS_SerializationContext(F, S, M, X) \
    F(SerializationConfig*, m_Config, vexrt::FieldAttr::Private) \
    F(ReferenceIdMap*, m_ReferenceIds, vexrt::FieldAttr::Private) \
    F(vexrt::StreamingContext, m_StreamingContext, vexrt::FieldAttr::Private) \
    F(vexrt::FormatterConverter*, m_FormatterConverter, vexrt::FieldAttr::Private) \
    F(vexrt::Object*, m_Binder, vexrt::FieldAttr::Private) \
    F(vexrt::Object*, m_IndexReferenceResolver, vexrt::FieldAttr::Private) \
    F(vexrt::Object*, m_StringReferenceResolver, vexrt::FieldAttr::Private) \
    F(vexrt::Object*, m_GuidReferenceResolver, vexrt::FieldAttr::Private) \
    M(".ctor", &SerializationContext::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName) \
    X(vexrt::Implements<ICachedValueListener>)
class SerializationContext : public vexrt::Object
{
    VX_CLASS(SerializationContext, vexrt::Object, "Parvex.Serialization", "SerializationContext", kSerializerImage, vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    // A null converter: ArgumentNullException.
    static SerializationContext* Create(vexrt::StreamingContext streaming, vexrt::FormatterConverter* converter);
    static SerializationContext* Create() { return Create(vexrt::StreamingContext::Create(), vexrt::FormatterConverter::Create()); }
    void Ctor();

    VX_CONTEXT_ACCESSORS

    bool TryGetInternalReferenceId(vexrt::Object* value, int32_t& id);
    // Ids count up from 0 in first-registration order; a known object answers false with its id.
    bool TryRegisterInternalReference(vexrt::Object* value, int32_t& id);
    bool TryRegisterExternalReference(vexrt::Object* value, int32_t& index);
    bool TryRegisterExternalReference(vexrt::Object* value, vexrt::Guid& guid);
    bool TryRegisterExternalReference(vexrt::Object* value, vexrt::String*& id);
    void ResetInternalReferences() { m_ReferenceIds->Clear(); }
    void ResetToDefault();

    void OnReturnedToCache() { ResetToDefault(); }
    void OnTakenFromCache() {}
};

#define VX_MEMBERS_DeserializationContext(F, S, M, X) \
    F(SerializationConfig*, m_Config, vexrt::FieldAttr::Private) \
    F(InternalReferenceMap*, m_InternalReferences, vexrt::FieldAttr::Private) \
    F(vexrt::ArrayOf<vexrt::Object*>*, m_DenseReferences, vexrt::FieldAttr::Private) \
    F(int32_t, m_DenseUsed, vexrt::FieldAttr::Private) \
    F(vexrt::StreamingContext, m_StreamingContext, vexrt::FieldAttr::Private) \
    F(vexrt::FormatterConverter*, m_FormatterConverter, vexrt::FieldAttr::Private) \
    F(vexrt::Object*, m_Binder, vexrt::FieldAttr::Private) \
    F(vexrt::Object*, m_StringReferenceResolver, vexrt::FieldAttr::Private) \
    F(vexrt::Object*, m_GuidReferenceResolver, vexrt::FieldAttr::Private) \
    F(vexrt::Object*, m_IndexReferenceResolver, vexrt::FieldAttr::Private) \
    M(".ctor", &DeserializationContext::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName) \
    X(vexrt::Implements<ICachedValueListener>)
class DeserializationContext : public vexrt::Object
{
    VX_CLASS(DeserializationContext, vexrt::Object, "Parvex.Serialization", "DeserializationContext", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    static DeserializationContext* Create(vexrt::StreamingContext streaming, vexrt::FormatterConverter* converter);
    static DeserializationContext* Create() { return Create(vexrt::StreamingContext::Create(), vexrt::FormatterConverter::Create()); }
    void Ctor();

    VX_CONTEXT_ACCESSORS

    // Ids are handed out from 0 in order, so most live in an array; the rest (data may hold any
    // id) in a map.
    void RegisterInternalReference(int32_t id, vexrt::Object* value)
    {
        if (id >= 0 && id < int32_t(m_DenseReferences->Length()) && m_InternalReferences->get_Count() == 0) [[likely]]
        {
            m_DenseReferences->Elements()[id] = value;
            if (id >= m_DenseUsed)
                m_DenseUsed = id + 1;
            return;
        }
        RegisterSparse(id, value);
    }
    vexrt::Object* GetInternalReference(int32_t id);
    // Unresolved: a warning through the configuration's debug context, and null.
    vexrt::Object* GetExternalObject(int32_t index);
    vexrt::Object* GetExternalObject(vexrt::Guid guid);
    vexrt::Object* GetExternalObject(vexrt::String* id);
    void ResetToDefault();

    void OnReturnedToCache() { ResetToDefault(); }
    void OnTakenFromCache() {}

private:
    void RegisterSparse(int32_t id, vexrt::Object* value);
    void ResetDenseReferences();
};

} // namespace Parvex::Serialization
