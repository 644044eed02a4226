#include "Runtime/Serialize/TransferFunctions/DirectBinaryRead.h"
#include "Runtime/Logging/LogAssert.h"

bool DirectBinaryRead::CountFits(int32_t count, size_t minimumElementSize)
{
    if (count >= 0 && uint64_t(count) * minimumElementSize <= m_Cache.GetRemaining())
        return true;
    m_Cache.ReportCorrupted();
    return false;
}

void DirectBinaryRead::TransferTypelessDataHeader(int32_t* size, const char*, uint32_t)
{
    int32_t count;
    m_Cache.Read(count);
    *size = CountFits(count, 1) ? count : 0;
}

void DirectBinaryRead::TransferTypelessData(size_t size, void* destination)
{
    if (size == 0)
        return;
    if (destination != nullptr)
        m_Cache.ReadDirect(destination, size);
    else
        m_Cache.Skip(size);
    m_Cache.Align();
}

void DirectBinaryRead::TransferStreamingInfoFields(StreamingInfo& record)
{
    m_Cache.Read(record.offset);
    m_Cache.Read(record.size);
    TransferSTLStyleArray(record.path);
    m_Cache.Align();
}
