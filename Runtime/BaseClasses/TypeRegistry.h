#pragma once
// The process-wide registry of runtime types: lookup by class name and persistent
// class ID, the numbering of classes into contiguous subtree ranges, class callbacks,
// attribute queries and placeholder records for unknown class IDs.
#include <cstdint>
#include "Runtime/BaseClasses/RuntimeTypeInfo.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/HashMap.h"

#include <cstring>

typedef void ClassCallbackFunction();

// Class names are keyed by their text (FNV-1a); equal pointers match at once.
struct CStringHash
{
    uint32_t operator()(const char* s) const { return core::HashFNV1a32(s, std::strlen(s)); }
};
struct CStringEqual
{
    bool operator()(const char* a, const char* b) const { return a == b || std::strcmp(a, b) == 0; }
};

// What a class hands over when it registers.
struct TypeRegistrationDesc
{
    RuntimeTypeInfo init;            // the content to copy into the class's record
    RuntimeTypeInfo* type = nullptr; // the class's static record
    ClassCallbackFunction* initCallback = nullptr;
    ClassCallbackFunction* postInitCallback = nullptr;
    ClassCallbackFunction* cleanupCallback = nullptr;
};

// Answers "does this class carry attribute kind K" with one bit test, once indices exist.
struct TypeAttributeQuery
{
    uint32_t bits[kMaxRuntimeTypeCount / 32] = {};
    const void* kind = nullptr;
    TypeAttributeQuery* next = nullptr;
    bool registered = false;

    explicit constexpr TypeAttributeQuery(const void* attributeKind) : kind(attributeKind) {}
    // Joins the global list once; call before type indices are assigned.
    void Register();
    bool Has(const RuntimeTypeInfo* type) const
    {
        uint32_t i = type->runtimeTypeIndex;
        return i < kMaxRuntimeTypeCount && (bits[i >> 5] >> (i & 31)) & 1u;
    }
};

class TypeRegistry
{
public:
    explicit TypeRegistry(MemLabelId label);
    ~TypeRegistry();
    TypeRegistry(const TypeRegistry&) = delete;
    TypeRegistry& operator=(const TypeRegistry&) = delete;

    void RegisterType(const TypeRegistrationDesc& desc);
    const RuntimeTypeInfo* FindTypeByName(const char* name, bool caseInsensitive = false) const;
    const RuntimeTypeInfo* FindTypeByPersistentTypeID(int32_t classID) const;
    const RuntimeTypeInfo* GetTypeByPersistentTypeIDOrPlaceholder(int32_t classID);
    void FindAllDerivedTypes(const RuntimeTypeInfo* base, dynamic_array<const RuntimeTypeInfo*>& out, bool onlyNonAbstract) const;

    // Numbers every registered class; `queries` is the head of the attribute-query list.
    void AssignTypeIndices(TypeAttributeQuery* queries);
    void InitializeAllClasses();
    void PostInitializeAllClasses();
    void CleanupAllClasses();

    uint32_t GetTypeCount() const { return m_TypeCount; }
    const RuntimeTypeInfo* GetTypeByIndex(uint32_t index) const { return index < m_TypeCount ? m_Types[index] : nullptr; }

private:
    struct ClassCallbacks
    {
        int32_t classID;
        ClassCallbackFunction* init;
        ClassCallbackFunction* postInit;
        ClassCallbackFunction* cleanup;
    };

    MemLabelId m_Label;
    uint32_t m_TypeCount = 0;
    const RuntimeTypeInfo* m_Types[kMaxRuntimeTypeCount] = {};
    core::hash_map<int32_t, RuntimeTypeInfo*> m_ByID;
    core::hash_map<const char*, RuntimeTypeInfo*, CStringHash, CStringEqual> m_ByName;
    dynamic_array<ClassCallbacks> m_Callbacks; // sorted by class ID
    core::hash_map<int32_t, RuntimeTypeInfo*> m_Placeholders;
    ReadWriteLock m_PlaceholderLock;
};

// The process-wide registry, created on the first registration (static initialisers
// register before main) or by the object-model start-up.
TypeRegistry& GetTypeRegistry();
void DestroyTypeRegistry();

void RegisterRuntimeType(const TypeRegistrationDesc& desc);
const RuntimeTypeInfo* FindTypeByName(const char* name, bool caseInsensitive = false);
const RuntimeTypeInfo* FindTypeByPersistentTypeID(int32_t classID);
const RuntimeTypeInfo* GetTypeByPersistentTypeIDOrPlaceholder(int32_t classID);
void FindAllDerivedTypes(const RuntimeTypeInfo* base, dynamic_array<const RuntimeTypeInfo*>& out, bool onlyNonAbstract);
void AssignTypeIndices();
void InitializeAllClasses();
void PostInitializeAllClasses();
void CleanupAllClasses();
uint32_t GetRuntimeTypeCount();
const RuntimeTypeInfo* GetRuntimeTypeByIndex(uint32_t index);
