#pragma once
// Writes an object's fields in the running layout of its class, in the machine's byte
// order: the form DirectBinaryRead reads back.
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SerializeCursor.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Serialize/StreamingInfo.h"

class DirectBinaryWrite : public TransferBase
{
public:
    explicit DirectBinaryWrite(uint32_t flags = 0, MemLabelId objectLabel = kMemBaseObject) : TransferBase(flags, objectLabel) {}

    static constexpr bool IsWriting() { return true; }
    static constexpr bool IsWritingPPtr() { return true; }

    TransferWriteCursor& GetCursor() { return m_Cache; }
    void SetPPtrRemapper(IPPtrRemapper* remapper) { m_Remapper = remapper; }
    IPPtrRemapper* GetPPtrRemapper() const { return m_Remapper; }

    template <class T>
    void Transfer(T& data, const char*, uint32_t = kNoTransferFlags) { SerializeTraits<T>::Transfer(data, *this); }
    template <class T>
    void TransferWithTypeString(T& data, const char*, const char*, uint32_t = kNoTransferFlags) { SerializeTraits<T>::Transfer(data, *this); }

    template <class T>
    void TransferBasicData(T& data) { m_Cache.Write(data); }

    template <class Container>
    void TransferSTLStyleArray(Container& data, uint32_t = kNoTransferFlags)
    {
        typedef typename SerializeTraits<Container>::value_type Element;
        int32_t count = int32_t(data.size());
        m_Cache.Write(count);
        if constexpr (SerializeTraits<Element>::AllowTransferOptimization())
            m_Cache.WriteDirect(data.data(), data.size() * sizeof(Element));
        else
            for (size_t i = 0; i < data.size(); ++i)
                Transfer(data[i], "data");
    }

    void Align() { m_Cache.Align(); }

    void TransferTypelessDataHeader(int32_t* size, const char* = nullptr, uint32_t = kNoTransferFlags) { m_Cache.Write(*size); }
    // No padding after an empty block, as the reader expects none.
    void TransferTypelessData(size_t size, const void* source)
    {
        if (size == 0)
            return;
        m_Cache.WriteDirect(source, size);
        m_Cache.Align();
    }
    void TransferStreamingInfo(const char*, StreamingInfo& record) { TransferStreamingInfoFields(record); }
    void TransferStreamingInfoFields(StreamingInfo& record)
    {
        m_Cache.Write(record.offset);
        m_Cache.Write(record.size);
        TransferSTLStyleArray(record.path);
        m_Cache.Align();
    }

private:
    TransferWriteCursor m_Cache;
    IPPtrRemapper* m_Remapper = nullptr;
};
