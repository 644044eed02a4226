#include "Managed/Serializer/Config/Contexts.h"
#include <algorithm>
#include <atomic>
#include <string>
#include "Managed/Serializer/Config/GuardedFields.h"
#include "Managed/Serializer/Config/TypeBinder.h"
#include "Managed/Serializer/Core/SerializationPolicies.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"

namespace Parvex::Serialization
{
using namespace vexrt;

TestHook<Object*()> gEngineRulesPolicyHook;
TestHook<Object*()> gDefaultTypeBinderHook;

namespace
{
constexpr int32_t kInitialReferenceCapacity = 128;

// Reference tables never shrink, and clearing one costs its whole size: a pooled context that
// once read or wrote a large save would pay that on every later small one. A table that grew
// past its first size is given up for a new one instead.
ReferenceIdMap* NewReferenceIds() { return ReferenceIdMap::Create(kInitialReferenceCapacity, New<ReferenceIdentityComparer>()); }
InternalReferenceMap* NewInternalReferences() { return InternalReferenceMap::Create(kInitialReferenceCapacity); }
template <class Map>
void ClearOrRenew(Map*& map, Map* (*make)())
{
    if (map->get_Count() > kInitialReferenceCapacity)
        map = make();
    else
        map->Clear();
}


vexrt::Object* DefaultBinderInstance() { return DefaultTypeBinder::Instance(); }
vexrt::Object* EngineRulesInstance() { return SerializationPolicies::EngineRules(); }

vexrt::Object* DefaultBinder()
{
    auto make = gDefaultTypeBinderHook.Resolve(&DefaultBinderInstance);
    return make ? make() : nullptr;
}

// A context is used by one thread at a time, so its own lazy members need no lock.
template <class T>
T* MadeOnFirstRead(T*& field, T* (*make)())
{
    if (!field)
        field = make();
    return field;
}

void Warn(SerializationConfig* config, const std::string& text)
{
    config->get_DebugContext()->LogWarning(NewStringUTF8(text.c_str()));
}
} // namespace

// ---- SerializationConfig ----

SerializationConfig* SerializationConfig::Create()
{
    auto* config = New<SerializationConfig>();
    config->Ctor();
    return config;
}

void SerializationConfig::Ctor()
{
    m_Lock = New<vexrt::Object>();
    ResetToDefault();
}

vexrt::Object* SerializationConfig::DefaultSerializationPolicy()
{
    auto make = gEngineRulesPolicyHook.Resolve(&EngineRulesInstance);
    vexrt::Object* policy = make ? make() : nullptr;
    return policy ? StoreGuardedIfUnset(m_SerializationPolicy, policy) : LoadGuarded(m_SerializationPolicy);
}

void SerializationConfig::set_SerializationPolicy(vexrt::Object* policy)
{
    MonitorScope scope(m_Lock);
    StoreGuarded(m_SerializationPolicy, policy);
}

DebugContext* SerializationConfig::get_DebugContext()
{
    if (DebugContext* context = LoadGuarded(m_DebugContext))
        return context;
    MonitorScope scope(m_Lock);
    if (!LoadGuarded(m_DebugContext))
        StoreGuarded(m_DebugContext, DebugContext::Create());
    return LoadGuarded(m_DebugContext);
}

void SerializationConfig::set_DebugContext(DebugContext* context)
{
    MonitorScope scope(m_Lock);
    StoreGuarded(m_DebugContext, context);
}

// Every pooled context is reset on its way back, so this takes no lock: each field is stored
// on its own, as a setter would store it.
void SerializationConfig::ResetToDefault()
{
    AcceptMismatchedData = false;
    if (LoadGuarded(m_SerializationPolicy))
        StoreGuarded<vexrt::Object>(m_SerializationPolicy, nullptr);
    if (DebugContext* context = LoadGuarded(m_DebugContext))
        context->ResetToDefault();
}

int32_t ReferenceIdentityComparer::GetHashCode(vexrt::Object* value)
{
    // Objects never move, so the address is a stable identity.
    uintptr_t address = reinterpret_cast<uintptr_t>(value);
    return int32_t(uint32_t(address >> 4) ^ uint32_t(address >> 36));
}

// ---- SerializationContext ----

SerializationContext* SerializationContext::Create(StreamingContext streaming, FormatterConverter* converter)
{
    if (!converter)
        RaiseArgumentNull("formatterConverter");
    auto* context = New<SerializationContext>();
    context->m_ReferenceIds = NewReferenceIds();
    context->m_StreamingContext = streaming;
    context->m_FormatterConverter = converter;
    context->ResetToDefault();
    return context;
}

void SerializationContext::Ctor()
{
    m_ReferenceIds = NewReferenceIds();
    m_StreamingContext = StreamingContext::Create();
    m_FormatterConverter = FormatterConverter::Create();
    ResetToDefault();
}

vexrt::Object* SerializationContext::get_Binder() { return MadeOnFirstRead(m_Binder, &DefaultBinder); }

bool SerializationContext::TryGetInternalReferenceId(vexrt::Object* value, int32_t& id)
{
    return m_ReferenceIds->TryGetValue(value, id);
}

bool SerializationContext::TryRegisterInternalReference(vexrt::Object* value, int32_t& id)
{
    // Ids are handed out in order and never removed, so the next one is the count. Most values
    // are met once: one look-up adds them.
    const int32_t next = m_ReferenceIds->get_Count();
    if (m_ReferenceIds->TryAdd(value, next))
    {
        id = next;
        return true;
    }
    m_ReferenceIds->TryGetValue(value, id);
    return false;
}

bool SerializationContext::TryRegisterExternalReference(vexrt::Object* value, int32_t& index)
{
    index = -1;
    if (m_IndexReferenceResolver && IIndexReferenceResolver::CanReference(m_IndexReferenceResolver, value, index))
        return true;
    index = -1;
    return false;
}

bool SerializationContext::TryRegisterExternalReference(vexrt::Object* value, Guid& guid)
{
    for (vexrt::Object* r = m_GuidReferenceResolver; r; r = IGuidReferenceResolver::NextResolver(r))
    {
        guid = Guid::Empty();
        if (IGuidReferenceResolver::CanReference(r, value, guid))
            return true;
    }
    guid = Guid::Empty();
    return false;
}

bool SerializationContext::TryRegisterExternalReference(vexrt::Object* value, String*& id)
{
    for (vexrt::Object* r = m_StringReferenceResolver; r; r = IStringReferenceResolver::NextResolver(r))
    {
        id = nullptr;
        if (IStringReferenceResolver::CanReference(r, value, id))
            return true;
    }
    id = nullptr;
    return false;
}

void SerializationContext::ResetToDefault()
{
    if (m_Config)
        m_Config->ResetToDefault();
    ClearOrRenew(m_ReferenceIds, &NewReferenceIds);
    m_StringReferenceResolver = nullptr;
    m_GuidReferenceResolver = nullptr;
    m_Binder = nullptr;
    m_IndexReferenceResolver = nullptr;
}

// ---- DeserializationContext ----

DeserializationContext* DeserializationContext::Create(StreamingContext streaming, FormatterConverter* converter)
{
    if (!converter)
        RaiseArgumentNull("formatterConverter");
    auto* context = New<DeserializationContext>();
    context->m_InternalReferences = NewInternalReferences();
    context->m_DenseReferences = ArrayOf<vexrt::Object*>::New(kInitialReferenceCapacity);
    context->m_StreamingContext = streaming;
    context->m_FormatterConverter = converter;
    context->ResetToDefault();
    return context;
}

void DeserializationContext::Ctor()
{
    m_InternalReferences = NewInternalReferences();
    m_DenseReferences = ArrayOf<vexrt::Object*>::New(kInitialReferenceCapacity);
    m_StreamingContext = StreamingContext::Create();
    m_FormatterConverter = FormatterConverter::Create();
    ResetToDefault();
}

vexrt::Object* DeserializationContext::get_Binder() { return MadeOnFirstRead(m_Binder, &DefaultBinder); }

vexrt::Object* DeserializationContext::GetInternalReference(int32_t id)
{
    if (m_InternalReferences->get_Count() == 0)
        return id >= 0 && id < m_DenseUsed ? m_DenseReferences->Elements()[id] : nullptr;
    vexrt::Object* value = nullptr;
    return m_InternalReferences->TryGetValue(id, value) ? value : nullptr;
}

void DeserializationContext::RegisterSparse(int32_t id, vexrt::Object* value)
{
    const int32_t length = int32_t(m_DenseReferences->Length());
    // The array grows with ids that come in order; an id far ahead (data may hold any) moves
    // every reference into the map, which holds them from then on.
    if (m_InternalReferences->get_Count() == 0 && id >= 0 && id < length * 2 && length <= INT32_MAX / 2)
    {
        auto* grown = ArrayOf<vexrt::Object*>::New(length * 2);
        std::copy(m_DenseReferences->Elements(), m_DenseReferences->Elements() + m_DenseUsed, grown->Elements());
        m_DenseReferences = grown;
        RegisterInternalReference(id, value);
        return;
    }
    if (m_InternalReferences->get_Count() == 0)
    {
        for (int32_t i = 0; i < m_DenseUsed; ++i)
            if (vexrt::Object* held = m_DenseReferences->Elements()[i])
                m_InternalReferences->set_Item(i, held);
        ResetDenseReferences();
    }
    m_InternalReferences->set_Item(id, value);
}

void DeserializationContext::ResetDenseReferences()
{
    if (m_DenseReferences->Length() > size_t(kInitialReferenceCapacity))
        m_DenseReferences = ArrayOf<vexrt::Object*>::New(kInitialReferenceCapacity);
    else
        std::fill(m_DenseReferences->Elements(), m_DenseReferences->Elements() + m_DenseUsed, nullptr);
    m_DenseUsed = 0;
}

vexrt::Object* DeserializationContext::GetExternalObject(int32_t index)
{
    vexrt::Object* value = nullptr;
    if (!m_IndexReferenceResolver)
        Warn(get_Config(), "No index reference resolver is set to resolve the external reference " + std::to_string(index) + ".");
    else if (IIndexReferenceResolver::TryResolveReference(m_IndexReferenceResolver, index, value))
        return value;
    else
        Warn(get_Config(), "The index reference resolver did not resolve the external reference " + std::to_string(index) + ".");
    return nullptr;
}

vexrt::Object* DeserializationContext::GetExternalObject(Guid guid)
{
    for (vexrt::Object* r = m_GuidReferenceResolver; r; r = IGuidReferenceResolver::NextResolver(r))
    {
        vexrt::Object* value = nullptr;
        if (IGuidReferenceResolver::TryResolveReference(r, guid, value))
            return value;
    }
    std::string text = Utf8(guid.ToString());
    Warn(get_Config(), m_GuidReferenceResolver ? "No GUID reference resolver resolved the external reference " + text + "."
                                               : "No GUID reference resolver is set to resolve the external reference " + text + ".");
    return nullptr;
}

vexrt::Object* DeserializationContext::GetExternalObject(String* id)
{
    for (vexrt::Object* r = m_StringReferenceResolver; r; r = IStringReferenceResolver::NextResolver(r))
    {
        vexrt::Object* value = nullptr;
        if (IStringReferenceResolver::TryResolveReference(r, id, value))
            return value;
    }
    std::string text = Utf8(id);
    Warn(get_Config(), m_StringReferenceResolver ? "No string reference resolver resolved the external reference \"" + text + "\"."
                                                 : "No string reference resolver is set to resolve the external reference \"" + text + "\".");
    return nullptr;
}

void DeserializationContext::ResetToDefault()
{
    if (m_Config)
        m_Config->ResetToDefault();
    ClearOrRenew(m_InternalReferences, &NewInternalReferences);
    ResetDenseReferences();
    m_StringReferenceResolver = nullptr;
    m_GuidReferenceResolver = nullptr;
    m_IndexReferenceResolver = nullptr;
    m_Binder = nullptr;
}

} // namespace Parvex::Serialization
