#pragma once
// How an object reference travels: as (m_FileID, m_PathID) in the binary forms, remapped
// through the transfer's IPPtrRemapper; as its instance ID to a ReferenceRemapTransfer.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SerializeTypes.h"

template <class T>
struct SerializeTraits<PPtr<T>>
{
    static const char* GetTypeString(const void* = nullptr)
    {
        static const core::string name = core::string("PPtr<") + T::GetTypeStatic()->className + ">";
        return name.c_str();
    }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }

    template <class TransferFunction>
    static void Transfer(PPtr<T>& data, TransferFunction& transfer)
    {
        if constexpr (TransferFunction::IsRemapPPtrTransfer())
        {
            int32_t instanceID = data.GetInstanceID();
            transfer.RemapInstanceID(instanceID);
            data.SetInstanceID(instanceID);
        }
        else
        {
            int32_t fileID = 0;
            int64_t pathID = 0;
            if constexpr (TransferFunction::IsWritingPPtr())
                StoreReference(transfer.GetPPtrRemapper(), data.GetInstanceID(), fileID, pathID);
            transfer.Transfer(fileID, "m_FileID");
            transfer.Transfer(pathID, "m_PathID");
            if constexpr (TransferFunction::IsReadingPPtr())
                data.SetInstanceID(RemapStoredReference(transfer.GetPPtrRemapper(), fileID, pathID));
        }
    }
};
