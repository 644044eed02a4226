#include "Runtime/BaseClasses/TypeRegistry.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace TypeRecords
{
#define VX_CLASS_ID(name, id) RuntimeTypeInfo name;
#include "Runtime/BaseClasses/ClassIDs.def"
#undef VX_CLASS_ID
}

bool RuntimeTypeInfo::HasAttribute(const void* kind) const
{
    for (size_t i = 0; i < attributeCount; ++i)
        if (attributes[i].kind == kind)
            return true;
    return false;
}

const void* RuntimeTypeInfo::FindAttributeData(const void* kind) const
{
    for (size_t i = 0; i < attributeCount; ++i)
        if (attributes[i].kind == kind)
            return attributes[i].data;
    return nullptr;
}

TypeRegistry::TypeRegistry(MemLabelId label) : m_Label(label) {}

TypeRegistry::~TypeRegistry()
{
    for (auto& entry : m_Placeholders)
        VX_DELETE(entry.second, m_Label);
}

void TypeRegistry::RegisterType(const TypeRegistrationDesc& desc)
{
    const int32_t classID = desc.init.persistentTypeID;
    auto existing = m_ByID.find(classID);
    if (existing != m_ByID.end() && existing->second != desc.type)
    {
        char message[512];
        std::snprintf(message, sizeof(message), "ClassID %d (%s) conflicts with that of another class (%s). Please resolve the conflict.",
                      classID, desc.init.className, existing->second->className);
        ErrorString(message);
    }

    *desc.type = desc.init;
    m_ByID[classID] = desc.type;

    if (desc.initCallback || desc.postInitCallback || desc.cleanupCallback)
    {
        ClassCallbacks callbacks = {classID, desc.initCallback, desc.postInitCallback, desc.cleanupCallback};
        auto it = std::lower_bound(m_Callbacks.begin(), m_Callbacks.end(), classID,
                                   [](const ClassCallbacks& c, int32_t id) { return c.classID < id; });
        if (it != m_Callbacks.end() && it->classID == classID)
            *it = callbacks;
        else
            m_Callbacks.insert(it, callbacks);
    }

    m_ByName[desc.type->className] = desc.type;
}

const RuntimeTypeInfo* TypeRegistry::FindTypeByName(const char* name, bool caseInsensitive) const
{
    if (name == nullptr)
        return nullptr;
    if (!caseInsensitive)
    {
        auto it = m_ByName.find(name);
        return it != m_ByName.end() ? it->second : nullptr;
    }
    for (const auto& entry : m_ByName)
        if (strcasecmp(entry.second->className, name) == 0)
            return entry.second;
    return nullptr;
}

const RuntimeTypeInfo* TypeRegistry::FindTypeByPersistentTypeID(int32_t classID) const
{
    auto it = m_ByID.find(classID);
    return it != m_ByID.end() ? it->second : nullptr;
}

const RuntimeTypeInfo* TypeRegistry::GetTypeByPersistentTypeIDOrPlaceholder(int32_t classID)
{
    {
        ReadWriteLock::AutoReadLock lock(m_PlaceholderLock);
        auto it = m_Placeholders.find(classID);
        if (it != m_Placeholders.end())
            return it->second;
    }

    ReadWriteLock::AutoWriteLock lock(m_PlaceholderLock);
    RuntimeTypeInfo* record = VX_NEW(RuntimeTypeInfo, m_Label);
    record->persistentTypeID = classID;
    auto inserted = m_Placeholders.emplace(classID, record);
    if (!inserted.second)
        VX_DELETE(record, m_Label); // another thread made it meanwhile
    return inserted.first->second;
}

void TypeRegistry::FindAllDerivedTypes(const RuntimeTypeInfo* base, dynamic_array<const RuntimeTypeInfo*>& out, bool onlyNonAbstract) const
{
    if (base == nullptr || base->runtimeTypeIndex >= m_TypeCount)
        return;
    out.reserve(out.size() + base->descendantCount);
    const uint32_t end = base->runtimeTypeIndex + base->descendantCount;
    for (uint32_t i = base->runtimeTypeIndex; i < end && i < m_TypeCount; ++i)
    {
        if (onlyNonAbstract && m_Types[i]->isAbstract)
            continue;
        out.push_back(m_Types[i]);
    }
}

namespace
{
struct TypeNode
{
    RuntimeTypeInfo* type;
    int32_t firstChild;
    int32_t nextSibling;
};

struct ForestBuilder
{
    dynamic_array<TypeNode> nodes;
    core::hash_map<const RuntimeTypeInfo*, int32_t> nodeOf;

    int32_t Add(RuntimeTypeInfo* type)
    {
        auto found = nodeOf.find(type);
        if (found != nodeOf.end())
            return found->second;
        int32_t parent = type->base ? Add(const_cast<RuntimeTypeInfo*>(type->base)) : -1;
        int32_t self = int32_t(nodes.size());
        nodes.push_back({type, -1, -1});
        nodeOf[type] = self;
        if (parent >= 0)
        {
            // Keep each child list sorted by class name.
            int32_t* link = &nodes[parent].firstChild;
            while (*link >= 0 && std::strcmp(nodes[*link].type->className, type->className) < 0)
                link = &nodes[*link].nextSibling;
            nodes[self].nextSibling = *link;
            *link = self;
        }
        return self;
    }

    // Pre-order numbering; returns the subtree size.
    uint32_t Number(int32_t node, uint32_t& next, bool& overflowed)
    {
        RuntimeTypeInfo* type = nodes[node].type;
        if (next >= kMaxRuntimeTypeCount)
        {
            overflowed = true;
            type->runtimeTypeIndex = kRuntimeTypeIndexUnassigned;
            type->descendantCount = 0;
            for (int32_t c = nodes[node].firstChild; c >= 0; c = nodes[c].nextSibling)
                Number(c, next, overflowed);
            return 0;
        }
        type->runtimeTypeIndex = next++;
        uint32_t count = 1;
        for (int32_t c = nodes[node].firstChild; c >= 0; c = nodes[c].nextSibling)
            count += Number(c, next, overflowed);
        type->descendantCount = count;
        return count;
    }
};
}

void TypeRegistry::AssignTypeIndices(TypeAttributeQuery* queries)
{
    ForestBuilder forest;
    auto object = m_ByID.find(CLASS_Object);
    if (object != m_ByID.end())
        forest.Add(object->second);
    for (auto& entry : m_ByID)
        forest.Add(entry.second);

    for (TypeNode& node : forest.nodes)
    {
        node.type->runtimeTypeIndex = kRuntimeTypeIndexUnassigned;
        node.type->descendantCount = 0;
    }

    uint32_t next = 0;
    bool overflowed = false;
    for (size_t i = 0; i < forest.nodes.size(); ++i)
        if (forest.nodes[i].type->runtimeTypeIndex == kRuntimeTypeIndexUnassigned && forest.nodes[i].type->base == nullptr)
            forest.Number(int32_t(i), next, overflowed);
    if (overflowed)
        ErrorString("More than 1024 runtime types are registered; the classes beyond the limit have no runtime type index.");

    m_TypeCount = next;
    std::fill(std::begin(m_Types), std::end(m_Types), nullptr);
    for (TypeNode& node : forest.nodes)
        if (node.type->runtimeTypeIndex < kMaxRuntimeTypeCount)
            m_Types[node.type->runtimeTypeIndex] = node.type;

    for (TypeAttributeQuery* q = queries; q; q = q->next)
        std::fill(std::begin(q->bits), std::end(q->bits), 0u);
    for (uint32_t i = 0; i < m_TypeCount; ++i)
    {
        const RuntimeTypeInfo* type = m_Types[i];
        for (size_t a = 0; a < type->attributeCount; ++a)
            for (TypeAttributeQuery* q = queries; q; q = q->next)
                if (q->kind == type->attributes[a].kind)
                    q->bits[i >> 5] |= 1u << (i & 31);
    }
}

void TypeRegistry::InitializeAllClasses()
{
    for (const ClassCallbacks& c : m_Callbacks)
        if (c.init)
            c.init();
}

void TypeRegistry::PostInitializeAllClasses()
{
    for (const ClassCallbacks& c : m_Callbacks)
        if (c.postInit)
            c.postInit();
}

void TypeRegistry::CleanupAllClasses()
{
    for (size_t i = m_Callbacks.size(); i-- > 0;)
        if (m_Callbacks[i].cleanup)
            m_Callbacks[i].cleanup();
}

// ---- the process-wide registry ----

namespace
{
TypeRegistry* s_TypeRegistry = nullptr;
TypeAttributeQuery* s_AttributeQueries = nullptr;
}

void TypeAttributeQuery::Register()
{
    if (registered)
        return;
    registered = true;
    next = s_AttributeQueries;
    s_AttributeQueries = this;
}

TypeRegistry& GetTypeRegistry()
{
    if (s_TypeRegistry == nullptr)
        s_TypeRegistry = VX_NEW(TypeRegistry, kMemBaseObject, kMemBaseObject);
    return *s_TypeRegistry;
}

void DestroyTypeRegistry()
{
    VX_DELETE(s_TypeRegistry, kMemBaseObject);
    s_TypeRegistry = nullptr;
}

void RegisterRuntimeType(const TypeRegistrationDesc& desc) { GetTypeRegistry().RegisterType(desc); }
const RuntimeTypeInfo* FindTypeByName(const char* name, bool caseInsensitive) { return GetTypeRegistry().FindTypeByName(name, caseInsensitive); }
const RuntimeTypeInfo* FindTypeByPersistentTypeID(int32_t classID) { return GetTypeRegistry().FindTypeByPersistentTypeID(classID); }
const RuntimeTypeInfo* GetTypeByPersistentTypeIDOrPlaceholder(int32_t classID) { return GetTypeRegistry().GetTypeByPersistentTypeIDOrPlaceholder(classID); }
void FindAllDerivedTypes(const RuntimeTypeInfo* base, dynamic_array<const RuntimeTypeInfo*>& out, bool onlyNonAbstract) { GetTypeRegistry().FindAllDerivedTypes(base, out, onlyNonAbstract); }
void AssignTypeIndices() { GetTypeRegistry().AssignTypeIndices(s_AttributeQueries); }
void InitializeAllClasses() { GetTypeRegistry().InitializeAllClasses(); }
void PostInitializeAllClasses() { GetTypeRegistry().PostInitializeAllClasses(); }
void CleanupAllClasses() { GetTypeRegistry().CleanupAllClasses(); }
uint32_t GetRuntimeTypeCount() { return GetTypeRegistry().GetTypeCount(); }
const RuntimeTypeInfo* GetRuntimeTypeByIndex(uint32_t index) { return GetTypeRegistry().GetTypeByIndex(index); }
