#pragma once
// Reads data laid out exactly as the running classes write it, in the machine's byte
// order: fields back to back, padding to 4 after an Align, arrays as a count then elements.
#include <cstring>
#include <type_traits>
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
    void Transfer(T& data, const char*, uint32_t = kNoTransferFlags)
    {
        if constexpr (ReadInline<T>())
            SerializeTraits<T>::Transfer(data, *this);
        else
            TransferByCall(data);
    }
    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char*, uint32_t metaFlags = kNoTransferFlags) { Transfer(data, name, metaFlags); }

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
            ReadElements(data.data(), size_t(count));
    }

    // Reads `count` elements; given a stride, each from its own place, `stride` bytes apart from
    // `start`. The elements are read through a copy of this reader that only this loop reaches:
    // a store into an element then cannot be a store into the copy's cursor (the build lets any
    // store alias any object whose address has escaped), so the offset stays in a register from
    // field to field instead of being reloaded after each. The element's own transfer is inlined
    // into the loop; a nested type that is not read inline stays a call, so the loop never grows
    // into a whole object graph.
    template <class Element>
    __attribute__((noinline, flatten)) void ReadElements(Element* elements, size_t count, size_t stride = 0, size_t start = 0)
    {
        DirectBinaryRead loop(*this);
        // Two loops, so the common packed case tests no stride per element.
        if (stride == 0)
            for (size_t i = 0; i < count; ++i)
                SerializeTraits<Element>::Transfer(elements[i], loop);
        else
            for (size_t i = 0; i < count; ++i)
            {
                loop.m_Cache.SetPosition(start + i * stride);
                SerializeTraits<Element>::Transfer(elements[i], loop);
            }
        *this = loop;
    }

    void Align() { m_Cache.Align(); }
    void ReadDirect(void* destination, size_t size) { m_Cache.ReadDirect(destination, size); }

    void TransferTypelessDataHeader(int32_t* size, const char* = nullptr, uint32_t = kNoTransferFlags);
    void TransferTypelessData(size_t size, void* destination);
    void TransferStreamingInfo(const char* name, StreamingInfo& record) { TransferStreamingInfoFields(record); }
    void TransferStreamingInfoFields(StreamingInfo& record);

private:
    // Leaves, and small plain records with a transfer of their own, are read where they appear;
    // containers, strings, references and larger or owning types by a call of their own.
    template <class T>
    static constexpr bool ReadInline()
    {
        if constexpr (SerializeTraits<T>::IsBasicType())
            return true;
        else
            return std::is_trivially_copyable_v<T> && sizeof(T) <= 64 && requires(T & value, DirectBinaryRead & reader) { value.Transfer(reader); };
    }
    template <class T>
    __attribute__((noinline)) void TransferByCall(T& data) { SerializeTraits<T>::Transfer(data, *this); }

    // A count from the data is used only when that many elements of at least
    // `minimumElementSize` bytes can still follow; otherwise the data is damaged.
    bool CountFits(int32_t count, size_t minimumElementSize);

    TransferReadCursor m_Cache;
    IPPtrRemapper* m_Remapper = nullptr;
};
