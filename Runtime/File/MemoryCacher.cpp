#include "Runtime/File/MemoryCacher.h"
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

void* CacheReaderBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

void* CacheWriterBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}

// ---- MemoryCacherReadBlocks ----

MemoryCacherReadBlocks::MemoryCacherReadBlocks(uint8_t* const* blocks, uint64_t length, size_t blockSize)
    : m_Blocks(blocks), m_Length(length), m_BlockSize(blockSize)
{
}

void MemoryCacherReadBlocks::LockCacheBlock(int32_t block, uint8_t** begin, uint8_t** end)
{
    const uint64_t start = uint64_t(block) * m_BlockSize;
    if (block < 0 || start >= m_Length)
    {
        // Past the stream (a cursor parked exactly at its end): an empty block.
        static uint8_t empty[1];
        *begin = *end = empty;
        return;
    }
    const uint64_t left = m_Length - start;
    *begin = m_Blocks[block];
    *end = *begin + (left < m_BlockSize ? left : m_BlockSize);
}

void MemoryCacherReadBlocks::DirectRead(void* buffer, uint64_t position, uint64_t size)
{
    if (size == 0)
        return;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t remaining = size;
    size_t offset = size_t(position % m_BlockSize);
    for (uint64_t block = position / m_BlockSize; block <= (position + size - 1) / m_BlockSize && remaining > 0; ++block)
    {
        uint8_t *begin, *end;
        LockCacheBlock(int32_t(block), &begin, &end);
        uint64_t available = end - begin > ptrdiff_t(offset) ? uint64_t(end - begin) - offset : 0;
        uint64_t count = remaining < available ? remaining : available;
        std::memcpy(out, begin + offset, size_t(count));
        UnlockCacheBlock(int32_t(block));
        out += count;
        remaining -= count;
        offset = 0;
        if (count == 0)
            break;
    }
}

// ---- BlockMemoryCacheWriter ----

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemLabelId label) : m_Size(0), m_LockedCount(0), m_Label(label), m_Blocks(label)
{
    m_Blocks.reserve(256);
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    ResizeBlocks(0);
}

void BlockMemoryCacheWriter::ResizeBlocks(size_t count)
{
    while (m_Blocks.size() > count)
    {
        VX_FREE(m_Label, m_Blocks.back());
        m_Blocks.pop_back();
    }
    if (count > m_Blocks.capacity())
    {
        size_t capacity = m_Blocks.capacity() ? m_Blocks.capacity() : 1;
        while (capacity < count)
            capacity *= 2;
        m_Blocks.reserve(capacity);
    }
    while (m_Blocks.size() < count)
        m_Blocks.push_back(static_cast<uint8_t*>(VX_MALLOC_ALIGNED(m_Label, kBlockSize, 16)));
}

void BlockMemoryCacheWriter::LockCacheBlock(int32_t block, uint8_t** begin, uint8_t** end)
{
    if (size_t(block) + 1 > m_Blocks.size())
        ResizeBlocks(size_t(block) + 1);
    *begin = m_Blocks[block];
    *end = *begin + kBlockSize;
    ++m_LockedCount;
}

bool BlockMemoryCacheWriter::CompleteWriting(uint64_t size)
{
    m_Size = size;
    ResizeBlocks(size_t(size / kBlockSize) + 1);
    return true;
}
