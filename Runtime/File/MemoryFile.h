#pragma once
// File content kept in memory: shared, reference-counted data (one contiguous block
// or a list of equal blocks) and MemoryFile, one open view with a mode and a position.
#include <cstdint>
#include "Runtime/File/FileSystem.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/SharedObject.h"

class MemoryFileData : public ThreadSharedObject<MemoryFileData>
{
public:
    explicit MemoryFileData(MemLabelId label) : ThreadSharedObject<MemoryFileData>(label) {}

    // Locks the data and gives all its bytes as one range (null when empty); the
    // lock is held until Unlock.
    virtual void* Lock() = 0;
    virtual void Unlock(void* pointer) = 0;
    virtual uint64_t Read(uint64_t position, uint64_t size, void* buffer) = 0;
    virtual uint64_t Write(uint64_t position, uint64_t size, const void* data) = 0;
    virtual void SetLength(uint64_t length) = 0;
    virtual uint64_t Size() = 0;
    // A new object (one reference) holding a copy of the content.
    virtual MemoryFileData* Clone() = 0;

protected:
    Mutex m_Mutex;
};

// One buffer whose size is the file size. Over a caller's buffer it copies nothing
// and is cut at that buffer's capacity until it has to grow into its own storage.
class SingleBlockMemoryFileData : public MemoryFileData
{
public:
    // Buffer given: wraps it (owned from now on with takeOwnership). Buffer null: an
    // empty owned buffer of that capacity.
    SingleBlockMemoryFileData(MemLabelId label, void* buffer, uint64_t size, bool takeOwnership);
    ~SingleBlockMemoryFileData() override;

    void* Lock() override;
    void Unlock(void* pointer) override;
    uint64_t Read(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* data) override;
    void SetLength(uint64_t length) override;
    uint64_t Size() override;
    MemoryFileData* Clone() override;

private:
    // Moves the bytes into an owned buffer of the given capacity.
    void Reallocate(uint64_t capacity);

    uint8_t* m_Buffer;
    uint64_t m_Size;
    uint64_t m_Capacity;
    bool m_Owned;
};

// Equal blocks that are never moved; a block no write reached stays unallocated
// and reads as zeros.
class MultiBlocksMemoryFileData : public MemoryFileData
{
public:
    static constexpr uint64_t kDefaultBlockSize = 8192;

    explicit MultiBlocksMemoryFileData(MemLabelId label, uint64_t blockSize = kDefaultBlockSize);
    ~MultiBlocksMemoryFileData() override;

    void* Lock() override;
    void Unlock(void* pointer) override;
    uint64_t Read(uint64_t position, uint64_t size, void* buffer) override;
    uint64_t Write(uint64_t position, uint64_t size, const void* data) override;
    void SetLength(uint64_t length) override;
    uint64_t Size() override;
    MemoryFileData* Clone() override;

    uint64_t GetBlockSize() const { return m_BlockSize; }
    // Null for a block never written.
    const uint8_t* GetBlock(size_t index) const { return index < m_Blocks.size() ? m_Blocks[index] : nullptr; }
    size_t GetBlockCount() const { return m_Blocks.size(); }

private:
    uint8_t* AllocateBlock();
    void ResizeBlockList(size_t count);

    uint64_t m_BlockSize;
    dynamic_array<uint8_t*> m_Blocks;
    uint64_t m_Size;
};

class MemoryFile : public IFile
{
public:
    // Takes a reference on the data; null data gives fresh multi-block data.
    MemoryFile(MemLabelId label, MemoryFileData* data, FileOpenMode mode);
    ~MemoryFile() override;

    bool IsOpen() override { return m_Data != nullptr; }
    bool Close() override;
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool Read(uint64_t size, void* buffer, uint64_t& bytesRead) override;
    bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten) override;
    bool Write(uint64_t size, const void* data, uint64_t& bytesWritten) override;
    // kSeekEnd counts the offset back from the end.
    bool Seek(int64_t offset, FileSeekOrigin origin) override;
    int64_t Position() override { return int64_t(m_Position); }
    bool SetLength(uint64_t length) override;
    uint64_t Size() override;

    MemoryFileData* GetData() const { return m_Data; }

private:
    MemoryFileData* m_Data;
    FileOpenMode m_Mode;
    MemLabelId m_Label;
    uint64_t m_Position;
};

// An entry whose accessor reads and writes a memory file over the buffer; closing
// the accessor frees the file and its data.
FileSystemEntry CreateMemoryFileEntry(MemLabelId label, FileOpenMode mode, void* buffer, uint64_t size, bool takeOwnership);
