#pragma once
// Block cache over a file: two blocks in memory, loaded through the asynchronous
// read manager, the next one optionally fetched in the background.
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/CacheReaderBase.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Threads/Semaphore.h"

class FileCacherRead : public CacheReaderBase
{
public:
    static constexpr int kSlotCount = 2;

    FileCacherRead(MemLabelId label, const core::string& path, size_t blockSize, bool readAhead);
    ~FileCacherRead() override;
    FileCacherRead(const FileCacherRead&) = delete;
    FileCacherRead& operator=(const FileCacherRead&) = delete;

    // Logs when the range runs past the file and reads what it can.
    void DirectRead(void* buffer, uint64_t position, uint64_t size) override;
    void LockCacheBlock(int32_t block, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(int32_t block) override;
    size_t GetCacheSize() const override { return m_BlockSize; }
    core::string GetPathName() const override { return m_Path; }
    uint64_t GetFileLength() const override { return m_FileLength; }

    // For tests and diagnostics.
    int32_t GetSlotBlock(int slot) const { return m_Slots[slot].block; }
    bool IsSlotInFlight(int slot) const { return m_Slots[slot].inFlight; }

private:
    struct Slot
    {
        uint8_t* data = nullptr;
        int32_t block = -1;
        int32_t locked = 0;
        AsyncReadRequest request;
        Semaphore semaphore;
        bool inFlight = false;
    };

    static void OnLoaded(AsyncReadRequest& request, int32_t status);
    bool IsPending(const Slot& slot) const { return slot.request.status.load(std::memory_order_acquire) == kAsyncReadQueued; }
    void WaitFor(Slot& slot);
    bool Load(int32_t block, Slot& slot, bool synchronous);

    MemLabelId m_Label;
    size_t m_BlockSize;
    uint64_t m_FileLength;
    core::string m_Path;
    bool m_ReadAhead;
    Slot m_Slots[kSlotCount];
    AsyncReadRequest m_DirectRequest;
};
