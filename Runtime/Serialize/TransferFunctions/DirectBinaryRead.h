#pragma once
// Reads data laid out exactly as the running classes write it, in the machine's byte
// order: fields back to back, padding to 4 after an Align, arrays as a count then elements.
#include <cstring>
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SerializeCursor.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Serialize/StreamingInfo.h"

class DirectBinaryRead : public TransferBase
{
public:
    explicit DirectBinaryRead(uint32_t flags = 0, MemLabelId objectLabel = kMemBaseObject) : TransferBase(flags, objectLabel) {}

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsReadingPPtr() { return true; }

    TransferReadCursor& GetCursor() { return m_Cache; }
    void SetPPtrRemapper(IPPtrRemapper* remapper) { m_Remapper = remapper; }
    IPPtrRemapper* GetPPtrRemapper() const { return m_Remapper; }

    template <class T>
    void Transfer(T& data, const char*, uint32_t = kNoTransferFlags) { SerializeTraits<T>::Transfer(data, *this); }
    template <class T>
    void TransferWithTypeString(T& data, const char*, const char*, uint32_t = kNoTransferFlags) { SerializeTraits<T>::Transfer(data, *this); }

    template <class T>
    void TransferBasicData(T& data) { m_Cache.Read(data); }

    template <class Container>
    void TransferSTLStyleArray(Container& data, uint32_t = kNoTransferFlags)
    {
        typedef typename SerializeTraits<Container>::value_type Element;
        int32_t count;
        m_Cache.Read(count);
        if (!CountFits(count, SerializeTraits<Element>::AllowTransferOptimization() ? sizeof(Element) : 1))
        {
            SerializeResizeForRead(data, 0);
            return;
        }
        SerializeResizeForRead(data, size_t(count));
        if constexpr (SerializeTraits<Element>::AllowTransferOptimization())
            m_Cache.ReadDirect(data.data(), size_t(count) * sizeof(Element));
        else
            for (size_t i = 0; i < size_t(count); ++i)
                Transfer(data[i], "data");
    }

    void Align() { m_Cache.Align(); }
    void ReadDirect(void* destination, size_t size) { m_Cache.ReadDirect(destination, size); }

    void TransferTypelessDataHeader(int32_t* size, const char* = nullptr, uint32_t = kNoTransferFlags);
    void TransferTypelessData(size_t size, void* destination);
    void TransferStreamingInfo(const char* name, StreamingInfo& record) { TransferStreamingInfoFields(record); }
    void TransferStreamingInfoFields(StreamingInfo& record);

private:
    // A count from the data is used only when that many elements of at least
    // `minimumElementSize` bytes can still follow; otherwise the data is damaged.
    bool CountFits(int32_t count, size_t minimumElementSize);

    TransferReadCursor m_Cache;
    IPPtrRemapper* m_Remapper = nullptr;
};
