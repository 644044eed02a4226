#include "Runtime/File/MemoryFile.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const size_t kReservedBlockEntries = 64;
}

// ---- SingleBlockMemoryFileData ----

SingleBlockMemoryFileData::SingleBlockMemoryFileData(MemLabelId label, void* buffer, uint64_t size, bool takeOwnership)
    : MemoryFileData(label), m_Buffer(nullptr), m_Size(0), m_Capacity(0), m_Owned(true)
{
    if (buffer != nullptr)
    {
        m_Buffer = static_cast<uint8_t*>(buffer);
        m_Size = size;
        m_Capacity = size;
        m_Owned = takeOwnership;
    }
    else if (size > 0)
    {
        m_Buffer = static_cast<uint8_t*>(VX_MALLOC(label, size_t(size)));
        m_Capacity = size;
    }
}

SingleBlockMemoryFileData::~SingleBlockMemoryFileData()
{
    if (m_Owned && m_Buffer)
        VX_FREE(GetMemoryLabel(), m_Buffer);
}

void SingleBlockMemoryFileData::Reallocate(uint64_t capacity)
{
    uint8_t* buffer = static_cast<uint8_t*>(VX_MALLOC(GetMemoryLabel(), size_t(capacity)));
    if (m_Size)
        std::memcpy(buffer, m_Buffer, size_t(m_Size));
    if (m_Owned && m_Buffer)
        VX_FREE(GetMemoryLabel(), m_Buffer);
    m_Buffer = buffer;
    m_Capacity = capacity;
    m_Owned = true;
}

void* SingleBlockMemoryFileData::Lock()
{
    m_Mutex.Lock();
    return m_Size ? m_Buffer : nullptr;
}

void SingleBlockMemoryFileData::Unlock(void*)
{
    m_Mutex.Unlock();
}

uint64_t SingleBlockMemoryFileData::Read(uint64_t position, uint64_t size, void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    if (position > m_Size)
        return 0;
    const uint64_t count = std::min(size, m_Size - position);
    if (count)
        std::memcpy(buffer, m_Buffer + position, size_t(count));
    return count;
}

uint64_t SingleBlockMemoryFileData::Write(uint64_t position, uint64_t size, const void* data)
{
    Mutex::AutoLock lock(m_Mutex);
    if (!m_Owned)
    {
        if (position >= m_Capacity)
            return 0;
        size = std::min(size, m_Capacity - position);
    }
    if (size == 0)
        return 0;
    const uint64_t end = position + size;
    if (end > m_Capacity)
        Reallocate(std::max(end, m_Capacity * 2));
    // A write past the end leaves no stale bytes in the gap.
    if (position > m_Size)
        std::memset(m_Buffer + m_Size, 0, size_t(position - m_Size));
    std::memcpy(m_Buffer + position, data, size_t(size));
    m_Size = std::max(m_Size, end);
    return size;
}

void SingleBlockMemoryFileData::SetLength(uint64_t length)
{
    Mutex::AutoLock lock(m_Mutex);
    if (length > m_Capacity)
        Reallocate(length);
    if (length > m_Size)
        std::memset(m_Buffer + m_Size, 0, size_t(length - m_Size));
    m_Size = length;
}

uint64_t SingleBlockMemoryFileData::Size()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Size;
}

MemoryFileData* SingleBlockMemoryFileData::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    SingleBlockMemoryFileData* copy = VX_NEW(SingleBlockMemoryFileData, kMemFile, kMemFile, nullptr, m_Size, false);
    if (m_Size)
        std::memcpy(copy->m_Buffer, m_Buffer, size_t(m_Size));
    copy->m_Size = m_Size;
    return copy;
}

// ---- MultiBlocksMemoryFileData ----

MultiBlocksMemoryFileData::MultiBlocksMemoryFileData(MemLabelId label, uint64_t blockSize)
    : MemoryFileData(label), m_BlockSize(blockSize ? blockSize : kDefaultBlockSize), m_Blocks(label), m_Size(0)
{
    m_Blocks.reserve(kReservedBlockEntries);
}

MultiBlocksMemoryFileData::~MultiBlocksMemoryFileData()
{
    for (uint8_t* block : m_Blocks)
        if (block)
            VX_FREE(GetMemoryLabel(), block);
}

uint8_t* MultiBlocksMemoryFileData::AllocateBlock()
{
    uint8_t* block = static_cast<uint8_t*>(VX_MALLOC_ALIGNED(GetMemoryLabel(), size_t(m_BlockSize), 16));
    std::memset(block, 0, size_t(m_BlockSize));
    return block;
}

void MultiBlocksMemoryFileData::ResizeBlockList(size_t count)
{
    for (size_t i = count; i < m_Blocks.size(); ++i)
        if (m_Blocks[i])
            VX_FREE(GetMemoryLabel(), m_Blocks[i]);
    m_Blocks.resize_filled(count, nullptr);
}

void* MultiBlocksMemoryFileData::Lock()
{
    m_Mutex.Lock();
    if (m_Size == 0)
        return nullptr;
    if (m_Size <= m_BlockSize)
    {
        if (m_Blocks[0] == nullptr)
            m_Blocks[0] = AllocateBlock();
        return m_Blocks[0];
    }
    void* whole = VX_MALLOC_ALIGNED(GetMemoryLabel(), size_t(m_Size), 16);
    Read(0, m_Size, whole);
    return whole;
}

void MultiBlocksMemoryFileData::Unlock(void* pointer)
{
    if (pointer && (m_Blocks.empty() || pointer != m_Blocks[0]))
        VX_FREE(GetMemoryLabel(), pointer);
    m_Mutex.Unlock();
}

uint64_t MultiBlocksMemoryFileData::Read(uint64_t position, uint64_t size, void* buffer)
{
    Mutex::AutoLock lock(m_Mutex);
    if (position > m_Size)
        return 0;
    size = std::min(size, m_Size - position);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t copied = 0;
    size_t index = size_t(position / m_BlockSize);
    uint64_t offset = position % m_BlockSize;
    while (copied < size && index < m_Blocks.size())
    {
        const uint64_t step = std::min(size - copied, m_BlockSize - offset);
        if (m_Blocks[index])
            std::memcpy(out + copied, m_Blocks[index] + offset, size_t(step));
        else
            std::memset(out + copied, 0, size_t(step));
        copied += step;
        offset = 0;
        ++index;
    }
    return copied;
}

uint64_t MultiBlocksMemoryFileData::Write(uint64_t position, uint64_t size, const void* data)
{
    Mutex::AutoLock lock(m_Mutex);
    if (size == 0)
        return 0;
    const size_t needed = size_t((position + size) / m_BlockSize + 1);
    if (m_Blocks.size() < needed)
        m_Blocks.resize_filled(needed, nullptr);
    const uint8_t* in = static_cast<const uint8_t*>(data);
    uint64_t written = 0;
    size_t index = size_t(position / m_BlockSize);
    uint64_t offset = position % m_BlockSize;
    while (written < size)
    {
        if (m_Blocks[index] == nullptr)
            m_Blocks[index] = AllocateBlock();
        const uint64_t step = std::min(size - written, m_BlockSize - offset);
        std::memcpy(m_Blocks[index] + offset, in + written, size_t(step));
        written += step;
        offset = 0;
        ++index;
    }
    m_Size = std::max(m_Size, position + written);
    return written;
}

void MultiBlocksMemoryFileData::SetLength(uint64_t length)
{
    Mutex::AutoLock lock(m_Mutex);
    ResizeBlockList(size_t(length / m_BlockSize + 1));
    // Bytes cut off in the last kept block must not come back when the file grows again.
    uint8_t* last = m_Blocks.back();
    const uint64_t keep = length % m_BlockSize;
    if (last && length < m_Size)
        std::memset(last + keep, 0, size_t(m_BlockSize - keep));
    m_Size = length;
}

uint64_t MultiBlocksMemoryFileData::Size()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Size;
}

MemoryFileData* MultiBlocksMemoryFileData::Clone()
{
    Mutex::AutoLock lock(m_Mutex);
    MultiBlocksMemoryFileData* copy = VX_NEW(MultiBlocksMemoryFileData, kMemFile, kMemFile, m_BlockSize);
    copy->m_Blocks.resize_filled(m_Blocks.size(), nullptr);
    for (size_t i = 0; i < m_Blocks.size(); ++i)
    {
        if (m_Blocks[i] == nullptr)
            continue;
        copy->m_Blocks[i] = copy->AllocateBlock();
        std::memcpy(copy->m_Blocks[i], m_Blocks[i], size_t(m_BlockSize));
    }
    copy->m_Size = m_Size;
    return copy;
}

// ---- MemoryFile ----

MemoryFile::MemoryFile(MemLabelId label, MemoryFileData* data, FileOpenMode mode)
    : m_Data(data), m_Mode(mode), m_Label(label), m_Position(0)
{
    if (m_Data)
        m_Data->AddRef();
    else
        m_Data = VX_NEW(MultiBlocksMemoryFileData, label, label, MultiBlocksMemoryFileData::kDefaultBlockSize);
}

MemoryFile::~MemoryFile()
{
    Close();
}

bool MemoryFile::Close()
{
    if (m_Data)
        m_Data->Release();
    m_Data = nullptr;
    return true;
}

bool MemoryFile::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    if (!m_Data || m_Mode == kFileOpenWrite || m_Mode == kFileOpenAppend)
        return false;
    bytesRead = m_Data->Read(position, size, buffer);
    if (bytesRead != 0)
    {
        m_Position = position + bytesRead;
        return true;
    }
    return position <= m_Data->Size();
}

bool MemoryFile::Read(uint64_t size, void* buffer, uint64_t& bytesRead)
{
    return ReadAt(m_Position, size, buffer, bytesRead);
}

bool MemoryFile::WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    bytesWritten = 0;
    if (!m_Data || m_Mode == kFileOpenRead)
        return false;
    bytesWritten = m_Data->Write(position, size, data);
    m_Position = position + bytesWritten;
    return true;
}

bool MemoryFile::Write(uint64_t size, const void* data, uint64_t& bytesWritten)
{
    return WriteAt(m_Position, size, data, bytesWritten);
}

bool MemoryFile::Seek(int64_t offset, FileSeekOrigin origin)
{
    const int64_t size = int64_t(Size());
    int64_t target;
    switch (origin)
    {
        case kSeekBegin: target = offset; break;
        case kSeekCurrent: target = int64_t(m_Position) + offset; break;
        case kSeekEnd: target = size - offset; break;
        default: return false;
    }
    if (target < 0 || target > size)
        return false;
    m_Position = uint64_t(target);
    return true;
}

bool MemoryFile::SetLength(uint64_t length)
{
    if (!m_Data || m_Mode == kFileOpenRead)
        return false;
    m_Data->SetLength(length);
    return true;
}

uint64_t MemoryFile::Size()
{
    return m_Data ? m_Data->Size() : 0;
}

FileSystemEntry CreateMemoryFileEntry(MemLabelId label, FileOpenMode mode, void* buffer, uint64_t size, bool takeOwnership)
{
    SingleBlockMemoryFileData* data = VX_NEW(SingleBlockMemoryFileData, label, label, buffer, size, takeOwnership);
    MemoryFile* file = VX_NEW(MemoryFile, label, label, data, mode);
    data->Release(); // the file holds the only reference now
    return CreateFileEntryForIFile(label, file, true);
}
