#pragma once
// Everything a serialized class needs to write and instantiate its Transfer.
//
// One function per class lists its fields; each back end turns that list into one kind of
// work (direct binary read and write, converting read, type-tree build, reference remap,
// and any back end added to TransferBackends.h later). In the header:
//
//     struct Spawn
//     {
//         int32_t m_Count;
//         dynamic_array<uint8_t> m_Bytes;
//         core::string m_Name;
//         PPtr<GameObject> m_Prefab;
//         DECLARE_SERIALIZE(Spawn)        // type name "Spawn" + template Transfer
//     };
//
// In the .cpp, which includes this header:
//
//     template <class TransferFunction>
//     void Spawn::Transfer(TransferFunction& transfer)
//     {
//         transfer.SetVersion(2);          // stored as the node version; readers test it
//         TRANSFER(m_Count);               // transfer.Transfer(m_Count, "m_Count")
//         TRANSFER(m_Bytes);
//         transfer.Align();                // pad to 4 after the bytes
//         TRANSFER(m_Name);                // strings align after themselves
//         transfer.Transfer(m_Prefab, "m_Prefab", kStrongPPtrMask);   // metaflags
//         if (transfer.IsOldVersion(1)) ...                            // converting read only
//     }
//     INSTANTIATE_TEMPLATE_TRANSFER(Spawn)     // value types: every back end at once
//
// Engine objects use IMPLEMENT_OBJECT_SERIALIZE(Klass) from BaseClasses/ObjectTransferSupport.h:
// it instantiates the same way and registers the per-back-end entry points that
// RunObjectTransfer and GenerateTypeTree find through the object's runtime type. An object's
// Transfer starts with Super::Transfer(transfer) so base fields come first.
//
// Never list back ends by hand: a class that does misses the ones added later.
// Basic types (int, float, bool, ...) are leaves; dynamic_array<T> is "vector" holding
// "Array"; core::string is "string" holding "Array" of "char", aligned after. A type the
// traits do not know needs DECLARE_SERIALIZE or a SerializeTraits specialisation.
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Serialize/TransferFunctions/ConvertingBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/DirectBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/DirectBinaryWrite.h"
#include "Runtime/Serialize/TransferFunctions/JSONRead.h"
#include "Runtime/Serialize/TransferFunctions/JSONWrite.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TransferBackends.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TransferPPtr.h"

#define VX_INSTANTIATE_TRANSFER_FOR(backend, klass) template void klass::Transfer<backend>(backend&);
#define INSTANTIATE_TEMPLATE_TRANSFER(klass) VX_FOR_EACH_TRANSFER_BACKEND(VX_INSTANTIATE_TRANSFER_FOR, klass)
