#pragma once
// Static description of an engine class: name, base, factory, persistent class ID and
// the runtime type index range that makes "derives from" one subtraction and compare.
#include <cstddef>
#include <cstdint>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Memory/MemoryLabels.h"

class Object;

// How a factory's new object is entered into the object registry.
enum class CreationMode : int32_t
{
    Default = 0,
    DeferredRegistration = 1,
    RegistryLockHeld = 2,
};

typedef Object* ObjectFactoryFunction(MemLabelId label, CreationMode mode);

// One class attribute; the kind is the address of a unique static object.
struct TypeAttribute
{
    const void* kind;
    const void* data;
};

inline constexpr uint32_t kRuntimeTypeIndexUnassigned = 0x80000000u;
inline constexpr uint32_t kMaxRuntimeTypeCount = 1024;

struct RuntimeTypeInfo
{
    const RuntimeTypeInfo* base = nullptr;
    ObjectFactoryFunction* factory = nullptr;
    const char* className = "[UNREGISTERED]";
    const char* classNamespace = "";
    const char* module = "undefined";
    int32_t persistentTypeID = -1;
    int32_t size = -1;
    uint32_t runtimeTypeIndex = kRuntimeTypeIndexUnassigned;
    uint32_t descendantCount = 0;
    bool isAbstract = false;
    bool isSealed = false;
    const TypeAttribute* attributes = nullptr;
    size_t attributeCount = 0;

    // True when this class is `other` or derives from it. Unassigned records never match.
    bool IsDerivedFrom(const RuntimeTypeInfo* other) const
    {
        return runtimeTypeIndex - other->runtimeTypeIndex < other->descendantCount;
    }
    bool IsDerivedFromIndex(uint32_t index) const { return index - runtimeTypeIndex < descendantCount; }
    bool HasAttribute(const void* kind) const;
    const void* FindAttributeData(const void* kind) const;
};

// The static record of every class in the persistent class table. A record stays
// "[UNREGISTERED]" until its class registers, so tables can name classes that are
// not part of the build.
namespace TypeRecords
{
#define VX_CLASS_ID(name, id) extern RuntimeTypeInfo name;
#include "Runtime/BaseClasses/ClassIDs.def"
#undef VX_CLASS_ID
}
