#pragma once
// How an object reference travels: as (m_FileID, m_PathID) in the binary forms, remapped
// through the transfer's IPPtrRemapper; as its instance ID to a ReferenceRemapTransfer.
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SerializeTypes.h"

// Defined by the object model (BaseClasses/PPtr.h); the traits only need it where they are used.
template <class T>
class PPtr;

// Marks the two halves of a PPtr in type trees, apart from the object model's direct links (1).
inline constexpr uint32_t kPPtrFieldMetaFlags = 0x800001;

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

    // File data (the flag, or a remapper installed) carries the file's identifiers; data kept
    // in memory carries the instance ID in m_FileID and a path ID of 0.
    template <class TransferFunction>
    static bool IsFileData(const TransferFunction& transfer)
    {
        return (transfer.GetFlags() & kReadWriteFromSerializedFile) != 0 || transfer.GetPPtrRemapper() != nullptr;
    }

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
            {
                if (IsFileData(transfer))
                    StoreReference(transfer.GetPPtrRemapper(), data.GetInstanceID(), fileID, pathID);
                else
                    fileID = data.GetInstanceID();
            }
            transfer.Transfer(fileID, "m_FileID", kPPtrFieldMetaFlags);
            transfer.Transfer(pathID, "m_PathID", kPPtrFieldMetaFlags);
            if constexpr (TransferFunction::IsReadingPPtr())
                data.SetInstanceID(IsFileData(transfer) ? RemapStoredReference(transfer.GetPPtrRemapper(), fileID, pathID) : fileID);
        }
    }
};
