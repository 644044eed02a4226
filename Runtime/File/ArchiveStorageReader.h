#pragma once
// One opened asset archive: its header, block table and directory, and reads of
// content ranges through a cache of decoded blocks shared by every reading thread.
#include <atomic>
#include <cstdint>
#include "Runtime/File/ArchiveStorageFormat.h"
#include "Runtime/File/Decompressor.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/SharedObject.h"

class MemoryFile;

// Decoded bytes of a record: owned, or a view of the caller's buffer.
struct CachedBlockBytes
{
    uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t capacity = 0;
    bool external = false;
};

struct CachedBlock
{
    uint32_t blockIndex = ~0u;
    uint32_t windowStart = 0;
    CachedBlockBytes decoded;
    std::atomic<int32_t> readers{0};
    std::atomic<int32_t> busy{0};
    uint32_t stamp = 0;
    void* streamContext = nullptr;
    dynamic_array<uint8_t> storedInput{kMemFile};
    uint32_t inputPosition = 0;
    uint32_t storedBytesLoaded = 0;
};

class ArchiveStorageReader : public ThreadSharedObject<ArchiveStorageReader>
{
public:
    static const uint32_t kStreamWindowSize = 65536;

    explicit ArchiveStorageReader(MemLabelId label);
    ~ArchiveStorageReader() override;

    // 0, or -1 (not an archive, or the file cannot be opened) or 1 (damaged).
    int Initialize(const FileSystemEntry& entry, bool closeWhenIdle, bool logErrors);
    bool OpenArchiveFile(bool logErrors);
    void CloseArchiveFile();
    // Content bytes; fewer than asked at the end of the content.
    bool Read(uint64_t offset, uint64_t size, void* destination, uint64_t& bytesRead);
    bool FindBlock(uint64_t offset, uint32_t& block) const;

    const ArchiveStorageHeader& GetHeader() const { return m_Header; }
    const StorageBlockArray& GetBlocks() const { return m_Blocks; }
    const ArchiveNodeArray& GetDirectory() const { return m_Directory; }
    bool IsDirectoryLoaded() const { return m_DirectoryLoaded; }
    uint64_t GetDataOffset() const { return m_DataOffset; }
    uint64_t GetUncompressedOffset(size_t block) const { return m_UncompressedOffsets[block]; }
    uint64_t GetCompressedOffset(size_t block) const { return m_CompressedOffsets[block]; }
    const FileSystemEntry& GetEntry() const { return m_Entry; }
    int32_t GetOpenCount();
    size_t GetCachedBlockCount();

    const core::string& GetMountPoint() const { return m_MountPoint; }
    void SetMountPoint(const char* mountPoint) { m_MountPoint = mountPoint ? mountPoint : ""; }
    const core::string& GetVisiblePrefix() const { return m_VisiblePrefix; }
    void SetVisiblePrefix(const core::string& prefix) { m_VisiblePrefix = prefix; }

private:
    int ReadHeaderAndDirectory();
    int ReadBlocksInfoAndDirectory(FileAccessor& accessor);
    bool ReadStored(uint64_t position, uint64_t size, void* destination, uint64_t& bytesRead);
    bool ReadBlock(uint32_t block, void* destination, uint64_t& bytesRead);
    bool ReadBlockPart(uint32_t block, uint32_t offset, uint32_t length, void* destination, uint64_t& bytesRead);
    int LoadWholeBlock(CachedBlock& record);
    int DecodeNextWindow(CachedBlock& record, uint32_t limit);
    void BindCachedBlock(CachedBlock& record, uint32_t block);
    CachedBlock* FindCachedBlock(uint32_t block, uint32_t offset);
    CachedBlock* AcquireCachedBlock(uint32_t block, int& result);
    void UnlockCachedBlock(CachedBlock& record);
    void FreeCachedBlock(CachedBlock* record);
    void DropCache();
    IDecompressor* GetDecompressor(int code);
    uint32_t NextStamp() { return m_Stamp++; }
    void FeedDirectoryData(uint64_t offset, const void* bytes, uint64_t count);
    bool ParseDirectoryFromMemory(MemoryFile* file);

    ArchiveStorageHeader m_Header;
    StorageBlockArray m_Blocks;
    ArchiveNodeArray m_Directory;
    dynamic_array<uint64_t> m_UncompressedOffsets;
    dynamic_array<uint64_t> m_CompressedOffsets;
    bool m_DirectoryLoaded;
    MemoryFile* m_DirectoryAccumulator;

    FileSystemEntry m_Entry;
    FileAccessor m_Accessor;
    bool m_CloseWhenIdle;
    int32_t m_OpenCount;
    Mutex m_FileMutex;

    uint64_t m_DataOffset;
    core::string m_MountPoint;
    core::string m_VisiblePrefix;
    bool m_LegacyWeb;

    dynamic_array<CachedBlock*> m_Cache;
    Mutex m_CacheMutex;
    uint32_t m_Stamp;
    IDecompressor* m_Decompressors[kCompressionCount];
    MemLabelId m_CacheLabel;
};
