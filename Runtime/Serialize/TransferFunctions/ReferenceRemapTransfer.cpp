#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/BaseClasses/ObjectTransfers.h"
#include "Runtime/BaseClasses/PPtr.h"

ReferenceRemapTransfer::ReferenceRemapTransfer(uint32_t flags, bool writeBack) : TransferBase(flags), m_WriteBack(writeBack), m_MetaFlags(kMemSerialization)
{
    m_MetaFlags.reserve(4);
    m_MetaFlags.push_back(0);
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
