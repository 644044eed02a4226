#include "Runtime/Serialize/TransferFunctions/BlobWrite.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
size_t RoundUp(size_t value, size_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }
} // namespace

BlobWrite::BlobWrite(dynamic_array<uint8_t>& output, uint32_t flags, int32_t targetPlatform)
    : m_Output(output), m_Flags(flags)
{
    bool wide = targetPlatform == -2 || targetPlatform == 19 || targetPlatform == 24 || targetPlatform == 25;
    m_OffsetWidth = wide ? 8 : 4;
}

void BlobWrite::ReserveAligned(size_t size, const void*, size_t alignment)
{
    size_t start = RoundUp(m_Output.size(), alignment);
    m_Regions.emplace_back(start, 0);
    size_t old = m_Output.size();
    m_Output.resize_uninitialized(start + size);
    std::memset(m_Output.data() + old, 0, start + size - old);
    m_Reserve = false;
}

void BlobWrite::AlignWritePosition(size_t mask)
{
    auto& region = m_Regions.back();
    region.second = RoundUp(region.first + region.second, mask + 1) - region.first;
}

void BlobWrite::WriteOffsetPtr(bool hasTarget, size_t alignment)
{
    m_Reserve = hasTarget;
    size_t at = WritePosition();
    int64_t offset = hasTarget ? int64_t(RoundUp(m_Output.size(), alignment)) - int64_t(at) : 0;
    // A write past the reserved bytes would corrupt the blob; the caller reserved too little.
    if (at + m_OffsetWidth > m_Output.size())
    {
        ErrorString("BlobWrite: offset pointer written outside its reserved region");
        return;
    }
    if (m_OffsetWidth == 8)
        std::memcpy(m_Output.data() + at, &offset, 8);
    else
    {
        int32_t narrow = int32_t(offset);
        std::memcpy(m_Output.data() + at, &narrow, 4);
    }
    m_Regions.back().second += m_OffsetWidth;
}
