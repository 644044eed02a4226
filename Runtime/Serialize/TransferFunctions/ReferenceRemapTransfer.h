#pragma once
// Visits every object reference of an object and hands its instance ID to a functor,
// optionally storing the functor's answer back (cloning remaps, collecting only looks).
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Serialize/StreamingInfo.h"

class GenerateIDFunctor
{
public:
    virtual int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) = 0;
    virtual ~GenerateIDFunctor() = default;
};

class ReferenceRemapTransfer : public TransferBase
{
public:
    ReferenceRemapTransfer(uint32_t flags, bool writeBack);

    static constexpr bool IsRemapPPtrTransfer() { return true; }

    void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_Functor = functor; }
    GenerateIDFunctor* GetGenerateIDFunctor() const { return m_Functor; }
    bool GetWriteBack() const { return m_WriteBack; }

    void PushMetaFlag(uint32_t metaFlags) { m_MetaFlags.push_back(metaFlags | m_MetaFlags.back()); }
    void PopMetaFlag() { m_MetaFlags.pop_back(); }
    uint32_t GetMetaFlags() const { return m_MetaFlags.back(); }

    template <class T>
    void Transfer(T& data, const char*, uint32_t metaFlags = kNoTransferFlags)
    {
        if (metaFlags != 0)
        {
            PushMetaFlag(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            PopMetaFlag();
        }
        else
            SerializeTraits<T>::Transfer(data, *this);
    }
    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char*, uint32_t metaFlags = kNoTransferFlags) { Transfer(data, name, metaFlags); }

    template <class T>
    void TransferBasicData(T&) {}

    // Arrays of plain values and plain structs hold no references and are not walked.
    template <class Container>
    void TransferSTLStyleArray(Container& data, uint32_t metaFlags = kNoTransferFlags)
    {
        typedef typename SerializeTraits<Container>::value_type Element;
        if constexpr (!SerializeTraits<Element>::AllowTransferOptimization())
            for (size_t i = 0; i < data.size(); ++i)
                Transfer(data[i], "data");
    }

    // What a reference's transfer calls: the functor's answer, stored when writing back.
    void RemapInstanceID(int32_t& instanceID)
    {
        int32_t answer = m_Functor->GenerateInstanceID(instanceID, GetMetaFlags());
        if (m_WriteBack)
            instanceID = answer;
    }

    void Align() {}
    void TransferTypelessDataHeader(int32_t*, const char* = nullptr, uint32_t = kNoTransferFlags) {}
    void TransferTypelessData(size_t, const void*) {}
    void TransferStreamingInfo(const char*, StreamingInfo&) {}
    void TransferStreamingInfoFields(StreamingInfo&) {}

private:
    GenerateIDFunctor* m_Functor = nullptr;
    bool m_WriteBack;
    dynamic_array<uint32_t> m_MetaFlags;
};
