#pragma once
// Helpers that lay runtime records out with the blob writer: a record's region, plain fields
// at their alignment, and counted arrays whose elements are plain values.
#include <cstdint>
#include "Runtime/Serialize/BlobAllocator.h"
#include "Runtime/Serialize/TransferFunctions/BlobWrite.h"

namespace blob_layout
{
// The region of one record: reserved at the end of the blob when a pointer leads to it.
class BlobRecord
{
public:
    BlobRecord(BlobWrite& writer, size_t size, size_t alignment) : m_Writer(writer), m_Own(writer.NeedsReserve())
    {
        if (m_Own)
            writer.ReserveAligned(size, nullptr, alignment);
    }
    ~BlobRecord()
    {
        if (m_Own)
            m_Writer.PopRegion();
    }

private:
    BlobWrite& m_Writer;
    bool m_Own;
};

template <class T>
inline void WriteField(BlobWrite& writer, const T& value)
{
    writer.AlignWritePosition(alignof(T) - 1);
    writer.WriteValue(value);
}

// A (count, OffsetPtr) pair whose elements are plain values.
template <class T>
inline void WriteArray(BlobWrite& writer, uint32_t count, const OffsetPtr<T>& pointer)
{
    WriteField(writer, count);
    const T* elements = pointer.Get();
    const bool hasTarget = count != 0 && elements != nullptr;
    writer.AlignWritePosition(7);
    writer.WriteOffsetPtr(hasTarget, alignof(T));
    if (!hasTarget)
        return;
    BlobRecord region(writer, sizeof(T) * count, alignof(T));
    for (uint32_t i = 0; i < count; ++i)
        WriteField(writer, elements[i]);
}
} // namespace blob_layout

// How much of a stored block size a reader may reserve before reading the block: no more
// than the stored bytes left, which a sound block never exceeds (a damaged size would
// otherwise ask for gigabytes). 0 for readers without a byte stream.
template <class TransferFunction>
size_t ReservableBlobSize(TransferFunction& transfer, uint32_t storedSize)
{
    if constexpr (requires { transfer.GetCursor().GetRemaining(); })
        return storedSize <= transfer.GetCursor().GetRemaining() ? storedSize : transfer.GetCursor().GetRemaining();
    else
        return 0;
}
