#include "Runtime/File/FileCacherRead.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/FileUtilities.h"

namespace
{
void ReadNow(AsyncReadRequest& request)
{
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->SyncRead(request);
    else
    {
        ErrorString("The asynchronous read manager is not running");
        request.status.store(kAsyncReadFailed);
    }
}
} // namespace

FileCacherRead::FileCacherRead(MemLabelId label, const core::string& path, size_t blockSize, bool readAhead)
    : m_Label(label), m_BlockSize(blockSize), m_FileLength(0), m_Path(ResolveAbsolutePath(path), kMemString), m_ReadAhead(readAhead)
{
    m_FileLength = ::GetFileLength(m_Path);
    for (Slot& slot : m_Slots)
    {
        slot.data = static_cast<uint8_t*>(VX_MALLOC_ALIGNED(label, blockSize, 16));
        slot.request.path = core::string(m_Path, label);
    }
    m_DirectRequest.path = core::string(m_Path, label);
}

FileCacherRead::~FileCacherRead()
{
    for (Slot& slot : m_Slots)
    {
        WaitFor(slot);
        VX_FREE(m_Label, slot.data);
    }
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->CloseCachedFile(m_Path);
}

void FileCacherRead::OnLoaded(AsyncReadRequest& request, int32_t status)
{
    request.status.store(status, std::memory_order_release);
    static_cast<Semaphore*>(request.userData)->Signal();
}

void FileCacherRead::WaitFor(Slot& slot)
{
    if (!slot.inFlight)
        return;
    slot.semaphore.Wait();
    slot.inFlight = false;
}

bool FileCacherRead::Load(int32_t block, Slot& slot, bool synchronous)
{
    const uint64_t offset = uint64_t(block) * m_BlockSize;
    WaitFor(slot);
    if (offset >= m_FileLength)
    {
        // A locked block past the end is empty, so reads there meet the bounds checks
        // instead of another block's bytes.
        if (synchronous)
        {
            slot.block = block;
            slot.request.size = 0;
        }
        return false;
    }
    const uint64_t left = m_FileLength - offset;
    AsyncReadRequest& request = slot.request;
    request.buffer = slot.data;
    request.size = left < m_BlockSize ? left : m_BlockSize;
    request.offset = offset;
    request.urgent = synchronous ? 1 : 0;
    request.userData = &slot.semaphore;
    request.callback = synchronous ? nullptr : OnLoaded;
    request.cancelled.store(0);
    slot.inFlight = !synchronous;
    slot.block = block;
    if (synchronous)
    {
        ReadNow(request);
        return request.status.load() == kAsyncReadDone;
    }
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->Request(request);
    else
    {
        slot.inFlight = false;
        request.status.store(kAsyncReadFailed);
    }
    return true;
}

void FileCacherRead::LockCacheBlock(int32_t block, uint8_t** begin, uint8_t** end)
{
    int index = -1;
    for (int i = 0; i < kSlotCount; ++i)
        if (m_Slots[i].block == block)
            index = i;
    if (index < 0)
    {
        index = 0;
        for (int i = kSlotCount - 1; i >= 0; --i)
            if (!IsPending(m_Slots[i]))
            {
                index = i;
                break;
            }
        Load(block, m_Slots[index], true);
    }
    Slot& slot = m_Slots[index];
    WaitFor(slot);
    slot.locked = 1;
    *begin = slot.data;
    *end = slot.data + slot.request.size;

    if (m_ReadAhead)
    {
        Slot& other = m_Slots[1 - index];
        if (!IsPending(other) && other.block != block + 1)
            Load(block + 1, other, false);
    }
}

void FileCacherRead::UnlockCacheBlock(int32_t block)
{
    for (Slot& slot : m_Slots)
        if (slot.block == block && slot.locked)
            slot.locked = 0;
}

void FileCacherRead::DirectRead(void* buffer, uint64_t position, uint64_t size)
{
    if (position > m_FileLength || size > m_FileLength - position)
        ErrorString("m_FileSize - position < size");
    m_DirectRequest.buffer = buffer;
    m_DirectRequest.offset = position;
    m_DirectRequest.size = size;
    m_DirectRequest.callback = nullptr;
    ReadNow(m_DirectRequest);
}
