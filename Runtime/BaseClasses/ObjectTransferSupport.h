#pragma once
// What the object model's Transfer functions share: the value transfers (with constant strings
// and (name, reference) pairs), the object links that are held as direct pointers (component
// list entries, a component's game object, a transform's parent and children), the test for
// whether a read found a field, and IMPLEMENT_OBJECT_SERIALIZE.
#include <type_traits>
#include "Runtime/BaseClasses/ConstantString.h"
#include "Runtime/BaseClasses/ObjectTransfers.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"

// Stored exactly like a core string; read through a temporary one.
template <>
struct SerializeTraits<ConstantString>
{
    typedef char value_type;
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }
    static const char* GetTypeString(const void* = nullptr) { return "string"; }
    template <class TransferFunction>
    static void Transfer(ConstantString& s, TransferFunction& transfer)
    {
        if constexpr (TransferFunction::IsRemapPPtrTransfer())
            return;
        core::string text(kMemString);
        if constexpr (!TransferFunction::IsReading())
            text = s.c_str();
        SerializeTraits<core::string>::Transfer(text, transfer);
        if constexpr (TransferFunction::IsReading())
            s.assign(text.c_str(), kMemString);
    }
};

typedef dynamic_array<ConstantString> ConstantStringVector;
typedef std::pair<core::string, PPtr<Object>> StringPPtrPair;

template <>
struct SerializeTraits<StringPPtrPair>
{
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }
    static const char* GetTypeString(const void* = nullptr) { return "pair"; }
    template <class TransferFunction>
    static void Transfer(StringPPtrPair& pair, TransferFunction& transfer)
    {
        transfer.Transfer(pair.first, "first");
        TransferWaivingTypeCheck(transfer, pair.second, "second");
    }
};

// Transfer option: the owners leave out their game-object and component links.
inline constexpr uint32_t kTransferSkipObjectLinks = 0x4000;

// True when the last field asked of a reader was in the data (the direct reader has them all).
template <class TransferFunction>
inline bool ReadLastField(const TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, ConvertingBinaryRead>)
        return transfer.DidReadLastProperty();
    else
        return TransferFunction::IsReading();
}

// The target of a direct link, or null when it is missing or of another class.
template <class T>
T* ResolveObjectLink(int32_t instanceID, bool loadingThread)
{
    if (instanceID == 0)
        return nullptr;
    // On the loading thread a target of the same file may not be produced yet.
    Object* object = FindOrLoadObject(instanceID, loadingThread);
    if (object == nullptr || !object->GetRuntimeType()->IsDerivedFrom(T::GetTypeStatic()))
        return nullptr;
    return static_cast<T*>(object);
}

// A direct link is stored like a reference: (m_FileID, m_PathID). File data carries the
// file's identifiers; in-memory copies carry the instance ID in m_FileID and 0. Answers the
// instance ID a read found stored (0 for every other transfer).
template <class T, class TransferFunction>
int32_t TransferObjectLink(T*& target, TransferFunction& transfer)
{
    int32_t instanceID = target ? target->GetInstanceID() : 0;
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.RemapInstanceID(instanceID);
        if (transfer.GetWriteBack())
            target = ResolveObjectLink<T>(instanceID, false);
        return 0;
    }
    else
    {
        const bool fileData = (transfer.GetFlags() & kReadWriteFromSerializedFile) != 0;
        int32_t fileID = 0;
        int64_t pathID = 0;
        if constexpr (TransferFunction::IsWritingPPtr())
        {
            if (fileData)
                StoreReference(transfer.GetPPtrRemapper(), instanceID, fileID, pathID);
            else
                fileID = instanceID;
        }
        transfer.Transfer(fileID, "m_FileID", kHideInEditorMask);
        transfer.Transfer(pathID, "m_PathID", kHideInEditorMask);
        if constexpr (TransferFunction::IsReadingPPtr())
        {
            instanceID = fileData ? RemapStoredReference(transfer.GetPPtrRemapper(), fileID, pathID) : fileID;
            target = ResolveObjectLink<T>(instanceID, (transfer.GetFlags() & kLoadSerializedFileThreaded) != 0);
            return instanceID;
        }
        return 0;
    }
}

template <class T>
struct SerializeTraits<T*, std::enable_if_t<std::is_base_of_v<Object, T>>>
{
    static const char* GetTypeString(const void* = nullptr) { return SerializeTraits<PPtr<T>>::GetTypeString(); }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }

    template <class TransferFunction>
    static void Transfer(T*& target, TransferFunction& transfer)
    {
        TransferObjectLink(target, transfer);
    }
};

// A direct link stored the same way, whose read also tells a stored target that did not resolve
// (missing, or of another class) from a stored null: both leave the link null.
template <class T>
struct CheckedObjectLink
{
    T*& target;
    bool unresolved = false;
};

template <class T>
struct SerializeTraits<CheckedObjectLink<T>> : SerializeTraits<T*>
{
    template <class TransferFunction>
    static void Transfer(CheckedObjectLink<T>& link, TransferFunction& transfer)
    {
        const int32_t stored = TransferObjectLink(link.target, transfer);
        link.unresolved = stored != 0 && link.target == nullptr;
    }
};

template <class Klass, class Backend>
void RunObjectTransferOf(Object& object, Backend& transfer)
{
    transfer.Transfer(static_cast<Klass&>(object), "Base");
}

template <class Klass>
bool RegisterObjectTransfersOf()
{
    ObjectTransferFunctions functions;
#define VX_FILL_OBJECT_TRANSFER_SLOT(backend, klass) functions.backend##Function = &RunObjectTransferOf<klass, backend>;
    VX_FOR_EACH_TRANSFER_BACKEND(VX_FILL_OBJECT_TRANSFER_SLOT, Klass)
#undef VX_FILL_OBJECT_TRANSFER_SLOT
    RegisterObjectTransfers(Klass::GetTypeStatic(), functions);
    return true;
}

// The class's transfer entry points join the table from the build's generated registration
// (Tools/Registration), never from a static initialiser. `klass` is a bare name: a class in a
// namespace uses the macro inside that namespace.
#define IMPLEMENT_OBJECT_SERIALIZE(klass) \
    INSTANTIATE_TEMPLATE_TRANSFER(klass) \
    extern "C" void VxRegisterObjectTransfers_##klass() { RegisterObjectTransfersOf<klass>(); }
