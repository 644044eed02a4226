#include "Runtime/BaseClasses/ObjectTransfers.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Interfaces/IScriptingObjectBridge.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/TransferFunctions/ConvertingBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
// Filled by static initialisers before main, read-only afterwards; no allocation so it
// works before the memory manager exists.
constexpr size_t kTableSize = 4096;
struct Entry
{
    const RuntimeTypeInfo* type;
    ObjectTransferFunctions functions;
};
Entry gEntries[kTableSize];

size_t HashSlot(const RuntimeTypeInfo* type) { return (reinterpret_cast<uintptr_t>(type) >> 4) * 2654435761u % kTableSize; }

const ObjectTransferFunctions* FindExact(const RuntimeTypeInfo* type)
{
    for (size_t i = HashSlot(type), probes = 0; probes < kTableSize; i = (i + 1) % kTableSize, ++probes)
    {
        if (gEntries[i].type == type)
            return &gEntries[i].functions;
        if (gEntries[i].type == nullptr)
            return nullptr;
    }
    return nullptr;
}

} // namespace

void RegisterObjectTransfers(const RuntimeTypeInfo* type, const ObjectTransferFunctions& functions)
{
    for (size_t i = HashSlot(type), probes = 0; probes < kTableSize; i = (i + 1) % kTableSize, ++probes)
    {
        if (gEntries[i].type == nullptr || gEntries[i].type == type)
        {
            gEntries[i].type = type;
            gEntries[i].functions = functions;
            return;
        }
    }
}

const ObjectTransferFunctions* FindObjectTransfers(const RuntimeTypeInfo* type)
{
    for (; type != nullptr; type = type->base)
        if (const ObjectTransferFunctions* functions = FindExact(type))
            return functions;
    return nullptr;
}

#define VX_DEFINE_RUN_OBJECT_TRANSFER(backend, unused) \
    bool RunObjectTransfer(Object& object, backend& transfer) \
    { \
        const ObjectTransferFunctions* functions = FindObjectTransfers(object.GetRuntimeType()); \
        if (functions == nullptr || functions->backend##Function == nullptr) \
            return false; \
        functions->backend##Function(object, transfer); \
        return true; \
    }
VX_FOR_EACH_TRANSFER_BACKEND(VX_DEFINE_RUN_OBJECT_TRANSFER, 0)
#undef VX_DEFINE_RUN_OBJECT_TRANSFER


void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t flags)
{
    tree.Reset();
    const RuntimeTypeInfo* type = object.GetRuntimeType();
    const void* scriptBase = nullptr;
    size_t scriptSize = 0;
    IScriptingObjectBridge* bridge = gScriptingObjectBridge.Get();
    if (bridge == nullptr || !bridge->InstanceRange(object, scriptBase, scriptSize))
    {
        scriptBase = nullptr;
        scriptSize = 0;
    }
    TypeTreeBuildTransfer transfer(tree, flags, &object, type->size > 0 ? size_t(type->size) : 0, scriptBase, scriptSize);
    RunObjectTransfer(object, transfer);
}

int32_t IDCollectorFunctor::GenerateInstanceID(int32_t instanceID, uint32_t metaFlags)
{
    if ((metaFlags & kStrongPPtrMask) == 0)
        return instanceID;
    Object* object = DereferenceInstanceIDUntyped(instanceID);
    if (object == nullptr)
        return instanceID;
    // The set is the visited mark: each object is walked once, which also ends cycles.
    if (m_IDs->insert(object->GetInstanceID()).second)
    {
        ReferenceRemapTransfer transfer(0, false);
        transfer.SetGenerateIDFunctor(this);
        RunObjectTransfer(*object, transfer);
    }
    return instanceID;
}

void CollectReferencedObjects(Object& object, std::set<int32_t>& ids)
{
    IDCollectorFunctor functor(&ids);
    functor.GenerateInstanceID(object.GetInstanceID(), kStrongPPtrMask);
}

void RegisterAllowNameConversionInDerivedTypes(const char* typeName, const char* oldName, const char* newName)
{
    const RuntimeTypeInfo* base = FindTypeByName(typeName);
    if (base == nullptr)
        return;
    dynamic_array<const RuntimeTypeInfo*> derived(kMemTempAlloc);
    FindAllDerivedTypes(base, derived, true);
    for (const RuntimeTypeInfo* type : derived)
        RegisterAllowNameConversion(type->className, oldName, newName);
}
