#pragma once
// The per-class transfer entry points of engine objects, one per back end, found through the
// object's runtime type (a class without its own entries uses its nearest registered base).
// IMPLEMENT_OBJECT_SERIALIZE (ObjectTransferSupport.h) fills them.
#include <cstddef>
#include <cstdint>
#include <set>
#include "Runtime/BaseClasses/RuntimeTypeInfo.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TransferBackends.h"

class Object;
class TypeTree;

struct ObjectTransferFunctions
{
#define VX_OBJECT_TRANSFER_SLOT(backend, unused) void (*backend##Function)(Object & object, backend & transfer);
    VX_FOR_EACH_TRANSFER_BACKEND(VX_OBJECT_TRANSFER_SLOT, 0)
#undef VX_OBJECT_TRANSFER_SLOT
};

void RegisterObjectTransfers(const RuntimeTypeInfo* type, const ObjectTransferFunctions& functions);
// The entries of the type or its nearest registered base; null when there are none.
const ObjectTransferFunctions* FindObjectTransfers(const RuntimeTypeInfo* type);

// Runs the object's Transfer as the root field "Base"; false when its class has none.
#define VX_DECLARE_RUN_OBJECT_TRANSFER(backend, unused) bool RunObjectTransfer(Object& object, backend& transfer);
VX_FOR_EACH_TRANSFER_BACKEND(VX_DECLARE_RUN_OBJECT_TRANSFER, 0)
#undef VX_DECLARE_RUN_OBJECT_TRANSFER

// Replaces `tree` with the layout the object's class writes now.
void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t flags);


// Collects every object reachable through references that carry kStrongPPtrMask.
class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    explicit IDCollectorFunctor(std::set<int32_t>* ids) : m_IDs(ids) {}
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override;

private:
    std::set<int32_t>* m_IDs;
};

// The object and everything it reaches through 0x40 references.
void CollectReferencedObjects(Object& object, std::set<int32_t>& ids);

// Lets an old field name load in the named class and every class derived from it.
void RegisterAllowNameConversionInDerivedTypes(const char* typeName, const char* oldName, const char* newName);
