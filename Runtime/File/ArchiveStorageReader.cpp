#include "Runtime/File/ArchiveStorageReader.h"

#include <algorithm>
#include <cstring>
#include "Runtime/File/MemoryFile.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const uint32_t kNoBlock = ~0u;
// The 8 bytes a legacy web stream keeps between its LZMA properties and its data.
const uint64_t kLegacyWebPropsSize = 5;
const uint64_t kLegacyWebGap = 8;
// Below this a stored stream has no gap to skip.
const uint32_t kLegacyWebMinStored = 9;

int BlockCode(const StorageBlock& block) { return block.flags & kBlockCompressionMask; }
bool IsStreamed(const StorageBlock& block) { return (block.flags & kBlockStreamed) != 0; }

void ReserveBytes(CachedBlockBytes& bytes, uint32_t size, MemLabelId label)
{
    if (size <= bytes.capacity)
        return;
    if (bytes.data && !bytes.external)
        VX_FREE(label, bytes.data);
    bytes.data = static_cast<uint8_t*>(VX_MALLOC(label, size));
    bytes.capacity = size;
    bytes.external = false;
}
}

ArchiveStorageReader::ArchiveStorageReader(MemLabelId label)
    : ThreadSharedObject<ArchiveStorageReader>(label), m_Blocks(label), m_Directory(label), m_UncompressedOffsets(label),
      m_CompressedOffsets(label), m_DirectoryLoaded(false), m_DirectoryAccumulator(nullptr), m_CloseWhenIdle(false), m_OpenCount(0),
      m_DataOffset(0), m_MountPoint(label), m_VisiblePrefix(label), m_LegacyWeb(false), m_Cache(label), m_Stamp(0),
      m_Decompressors(), m_CacheLabel(label)
{
}

ArchiveStorageReader::~ArchiveStorageReader()
{
    if (m_DirectoryAccumulator)
        VX_DELETE(m_DirectoryAccumulator, m_CacheLabel);
    DropCache();
    for (IDecompressor*& decompressor : m_Decompressors)
    {
        VX_DELETE(decompressor, m_CacheLabel);
        decompressor = nullptr;
    }
    if (m_OpenCount > 0)
        m_Accessor.Close();
}

int32_t ArchiveStorageReader::GetOpenCount()
{
    Mutex::AutoLock lock(m_FileMutex);
    return m_OpenCount;
}

size_t ArchiveStorageReader::GetCachedBlockCount()
{
    Mutex::AutoLock lock(m_CacheMutex);
    return m_Cache.size();
}

int ArchiveStorageReader::Initialize(const FileSystemEntry& entry, bool closeWhenIdle, bool logErrors)
{
    m_Entry = entry;
    m_CloseWhenIdle = closeWhenIdle;
    if (!OpenArchiveFile(logErrors))
    {
        CloseArchiveFile();
        return ArchiveFormatError;
    }
    // Reopen through the handler that served the file, not through a chain that may
    // hold this archive's own file system: that would be a cycle no one releases.
    m_Entry = m_Accessor.GetEntry();
    int result = ReadHeaderAndDirectory();
    if (result == kArchiveOK)
    {
        const size_t count = m_Blocks.size();
        m_UncompressedOffsets.resize_uninitialized(count + 1);
        m_CompressedOffsets.resize_uninitialized(count + 1);
        m_UncompressedOffsets[0] = 0;
        m_CompressedOffsets[0] = 0;
        for (size_t i = 0; i < count; ++i)
        {
            m_UncompressedOffsets[i + 1] = m_UncompressedOffsets[i] + m_Blocks[i].uncompressedSize;
            m_CompressedOffsets[i + 1] = m_CompressedOffsets[i] + m_Blocks[i].compressedSize;
        }
        return kArchiveOK;
    }
    m_UncompressedOffsets.clear();
    m_CompressedOffsets.clear();
    CloseArchiveFile();
    // A damaged archive is reported like one of an unknown form: either way nothing of it is usable.
    if (logErrors)
        ErrorString(Format("Unable to read header from archive file: %s", m_Entry.GetPath()).c_str());
    return result;
}

bool ArchiveStorageReader::OpenArchiveFile(bool logErrors)
{
    Mutex::AutoLock lock(m_FileMutex);
    if (m_OpenCount++ == 0 && !m_Accessor.Open(m_Entry, kFileOpenRead))
    {
        if (logErrors)
            ErrorString(Format("Unable to open archive file: %s", m_Entry.GetPath()).c_str());
        return false;
    }
    return true;
}

void ArchiveStorageReader::CloseArchiveFile()
{
    if (!m_CloseWhenIdle)
        return;
    // File mutex, then cache mutex: no path takes them the other way round.
    Mutex::AutoLock lock(m_FileMutex);
    if (--m_OpenCount == 0)
    {
        m_Accessor.Close();
        DropCache();
    }
}

void ArchiveStorageReader::DropCache()
{
    Mutex::AutoLock lock(m_CacheMutex);
    for (CachedBlock* record : m_Cache)
        FreeCachedBlock(record);
    m_Cache.clear();
}

void ArchiveStorageReader::FreeCachedBlock(CachedBlock* record)
{
    if (record->streamContext && record->blockIndex < m_Blocks.size())
        if (IDecompressor* decompressor = GetDecompressor(BlockCode(m_Blocks[record->blockIndex])))
            decompressor->DestroyStreamContext(record->streamContext);
    if (record->decoded.data && !record->decoded.external)
        VX_FREE(m_CacheLabel, record->decoded.data);
    VX_DELETE(record, m_CacheLabel);
}

IDecompressor* ArchiveStorageReader::GetDecompressor(int code)
{
    if (code <= kCompressionNone || code >= kCompressionCount)
        return nullptr;
    Mutex::AutoLock lock(m_CacheMutex);
    if (m_Decompressors[code] == nullptr)
        m_Decompressors[code] = CreateDecompressor(code, m_CacheLabel);
    return m_Decompressors[code];
}

// ---- header and directory ----

int ArchiveStorageReader::ReadBlocksInfoAndDirectory(FileAccessor& accessor)
{
    int result = ReadBlocksInfo(accessor, m_Blocks);
    if (result != kArchiveOK)
        return result;
    if (m_Header.flags & kArchiveBlocksAndDirectoryCombined)
    {
        result = ReadDirectory(accessor, m_Header, m_Directory);
        if (result != kArchiveOK)
            return result;
    }
    m_DirectoryLoaded = true;
    return kArchiveOK;
}

int ArchiveStorageReader::ReadHeaderAndDirectory()
{
    FileAccessor& accessor = m_Accessor;
    if (!accessor.Seek(0, kSeekBegin) || ReadArchiveSignature(accessor, m_Header) != kArchiveOK)
        return ArchiveFormatError;
    const uint64_t fileSize = accessor.Size();
    const core::string& signature = m_Header.signature;
    int result;
    if (signature == kArchiveSignatureArchive)
    {
        result = ReadArchiveV5(accessor, m_Header, m_Blocks, m_Directory);
        m_DirectoryLoaded = result == kArchiveOK;
    }
    else if (signature == kArchiveSignatureRaw)
    {
        result = ReadLegacyHeader(accessor, m_Header, m_Blocks);
        if (result == kArchiveOK)
            result = accessor.Seek(int64_t(m_Header.GetDataOffset()), kSeekBegin) ? ReadLegacyDirectory(accessor, m_Directory) : ArchiveReadError;
        m_DirectoryLoaded = result == kArchiveOK;
    }
    else if (signature == kArchiveSignatureWeb)
        result = ReadLegacyHeader(accessor, m_Header, m_Blocks);
    else
    {
        result = ReadArchiveHeader(accessor, m_Header);
        if (result != kArchiveOK)
            return result;
        const int64_t infoOffset = m_Header.GetBlocksInfoOffset();
        const uint64_t infoSize = m_Header.compressedBlocksInfoSize;
        if (infoOffset < 0 || uint64_t(infoOffset) > fileSize || infoSize > fileSize - uint64_t(infoOffset) ||
            !accessor.Seek(infoOffset, kSeekBegin))
            return ArchiveReadError;
        const int code = m_Header.flags & kArchiveCompressionMask;
        // The decoded size sizes an allocation before anything is decoded: a table larger than
        // this (26 million blocks, terabytes of content) is damage, not an archive.
        constexpr uint32_t kMaxBlocksInfoBytes = 256u << 20;
        if (code != kCompressionNone && m_Header.uncompressedBlocksInfoSize > kMaxBlocksInfoBytes)
            return ArchiveReadError;
        if (code == kCompressionNone)
            result = ReadBlocksInfoAndDirectory(accessor);
        else
        {
            IDecompressor* decompressor = CreateDecompressor(code, kMemTempAlloc);
            if (decompressor == nullptr)
                return ArchiveFormatError;
            dynamic_array<uint8_t> stored(kMemTempAlloc);
            dynamic_array<uint8_t> decoded(kMemTempAlloc);
            stored.resize_uninitialized(infoSize);
            decoded.resize_uninitialized(m_Header.uncompressedBlocksInfoSize);
            uint64_t read = 0;
            uint64_t storedSize = infoSize;
            uint64_t decodedSize = decoded.size();
            if (!accessor.Read(infoSize, stored.data(), read) || read != infoSize ||
                !decompressor->DecompressMemory(stored.data(), storedSize, decoded.data(), decodedSize) || decodedSize != decoded.size())
                result = ArchiveReadError;
            else
            {
                FileAccessor info;
                if (!info.Open(CreateMemoryFileEntry(kMemTempAlloc, kFileOpenRead, decoded.data(), decoded.size(), false), kFileOpenRead))
                    result = ArchiveReadError;
                else
                    result = ReadBlocksInfoAndDirectory(info);
                info.Close();
            }
            VX_DELETE(decompressor, kMemTempAlloc);
        }
    }
    if (result != kArchiveOK)
        return result;

    m_DataOffset = m_Header.GetDataOffset();
    if (ValidateArchiveLayout(m_Blocks, m_Directory, m_DataOffset, fileSize) != kArchiveOK || !accessor.Seek(int64_t(m_DataOffset), kSeekBegin))
        return ArchiveReadError;
    if (signature == kArchiveSignatureWeb && !m_Blocks.empty() && m_Blocks[0].compressedSize >= kLegacyWebMinStored)
    {
        m_LegacyWeb = true;
        m_Blocks[0].compressedSize -= uint32_t(kLegacyWebGap);
    }
    return kArchiveOK;
}

// ---- reading ----

bool ArchiveStorageReader::FindBlock(uint64_t offset, uint32_t& block) const
{
    if (m_UncompressedOffsets.empty())
        return false;
    const uint64_t* begin = m_UncompressedOffsets.begin();
    const uint64_t* found = std::upper_bound(begin, m_UncompressedOffsets.end(), offset);
    const size_t index = size_t(found - begin);
    if (index == 0 || index > m_Blocks.size())
        return false;
    block = uint32_t(index - 1);
    return true;
}

bool ArchiveStorageReader::Read(uint64_t offset, uint64_t size, void* destination, uint64_t& bytesRead)
{
    bytesRead = 0;
    uint32_t first;
    if (!FindBlock(offset, first))
        return false;
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t total = 0;
    for (uint32_t block = first; block < m_Blocks.size() && total < size; ++block)
    {
        const uint32_t blockSize = m_Blocks[block].uncompressedSize;
        const uint32_t inBlock = block == first ? uint32_t(offset - m_UncompressedOffsets[block]) : 0;
        if (blockSize == 0)
            continue; // an empty block holds nothing to end the read on
        const uint32_t length = uint32_t(std::min<uint64_t>(size - total, blockSize - inBlock));
        uint64_t got = 0;
        const bool ok = (inBlock == 0 && length == blockSize) ? ReadBlock(block, out + total, got)
                                                              : ReadBlockPart(block, inBlock, length, out + total, got);
        if (!ok)
            return false;
        if (got == 0)
            break;
        total += got;
    }
    if (total > 0 && !m_DirectoryLoaded)
        FeedDirectoryData(offset, destination, total);
    bytesRead = total;
    return true;
}

bool ArchiveStorageReader::ReadStored(uint64_t position, uint64_t size, void* destination, uint64_t& bytesRead)
{
    Mutex::AutoLock lock(m_FileMutex);
    bytesRead = 0;
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (m_LegacyWeb && position < kLegacyWebPropsSize)
    {
        // The properties are read where they are, the rest past the gap.
        const uint64_t head = std::min(size, kLegacyWebPropsSize - position);
        uint64_t got = 0;
        if (!m_Accessor.ReadAt(m_DataOffset + position, head, out, got))
            return false;
        bytesRead = got;
        if (got < head || head == size)
            return true;
        out += head;
        size -= head;
        position = kLegacyWebPropsSize;
    }
    if (m_LegacyWeb && position >= kLegacyWebPropsSize)
        position += kLegacyWebGap;
    uint64_t got = 0;
    const bool ok = m_Accessor.ReadAt(m_DataOffset + position, size, out, got);
    bytesRead += got;
    return ok || bytesRead > 0;
}

bool ArchiveStorageReader::ReadBlock(uint32_t block, void* destination, uint64_t& bytesRead)
{
    const StorageBlock& info = m_Blocks[block];
    if (BlockCode(info) == kCompressionNone)
        return ReadStored(m_CompressedOffsets[block], info.uncompressedSize, destination, bytesRead) && bytesRead == info.uncompressedSize;

    // Decoded straight into the caller's buffer.
    CachedBlock record;
    record.decoded.data = static_cast<uint8_t*>(destination);
    record.decoded.capacity = info.uncompressedSize;
    record.decoded.external = true;
    BindCachedBlock(record, block);
    const int result = IsStreamed(info) ? DecodeNextWindow(record, info.uncompressedSize) : LoadWholeBlock(record);
    bytesRead = result == 0 ? info.uncompressedSize : 0;
    if (record.streamContext)
        if (IDecompressor* decompressor = GetDecompressor(BlockCode(info)))
            decompressor->DestroyStreamContext(record.streamContext);
    return result == 0 || result == 1;
}

int ArchiveStorageReader::LoadWholeBlock(CachedBlock& record)
{
    const StorageBlock& info = m_Blocks[record.blockIndex];
    IDecompressor* decompressor = GetDecompressor(BlockCode(info));
    if (decompressor == nullptr)
        return -1;
    ReserveBytes(record.decoded, info.uncompressedSize, m_CacheLabel);
    record.decoded.size = info.uncompressedSize;
    uint64_t got = 0;
    if (info.compressedSize == info.uncompressedSize)
    {
        if (!ReadStored(m_CompressedOffsets[record.blockIndex], info.uncompressedSize, record.decoded.data, got))
            return -2;
        if (got != info.uncompressedSize)
            return 1;
    }
    else
    {
        record.storedInput.resize_uninitialized(info.compressedSize);
        if (!ReadStored(m_CompressedOffsets[record.blockIndex], info.compressedSize, record.storedInput.data(), got))
            return -2;
        if (got != info.compressedSize)
            return 1;
        uint64_t storedSize = info.compressedSize;
        uint64_t decodedSize = info.uncompressedSize;
        if (!decompressor->DecompressMemory(record.storedInput.data(), storedSize, record.decoded.data, decodedSize) ||
            decodedSize != info.uncompressedSize)
            return -1;
    }
    record.windowStart = 0;
    return 0;
}

int ArchiveStorageReader::DecodeNextWindow(CachedBlock& record, uint32_t limit)
{
    const StorageBlock& info = m_Blocks[record.blockIndex];
    IDecompressor* decompressor = GetDecompressor(BlockCode(info));
    if (decompressor == nullptr)
        return -1;
    const uint32_t start = record.windowStart + record.decoded.size;
    const uint32_t windowSize = std::min(limit, info.uncompressedSize - start);
    const bool final = start + windowSize == info.uncompressedSize;
    record.windowStart = start;
    record.decoded.size = 0;
    ReserveBytes(record.decoded, windowSize, m_CacheLabel);

    int result = 0;
    uint32_t produced = 0;
    while (produced < windowSize)
    {
        if (record.inputPosition == record.storedInput.size() && record.storedBytesLoaded < info.compressedSize)
        {
            const uint32_t piece = std::min(limit, info.compressedSize - record.storedBytesLoaded);
            record.storedInput.resize_uninitialized(piece);
            uint64_t got = 0;
            if (!ReadStored(m_CompressedOffsets[record.blockIndex] + record.storedBytesLoaded, piece, record.storedInput.data(), got))
                return -2;
            record.storedInput.resize_uninitialized(size_t(got));
            record.inputPosition = 0;
            record.storedBytesLoaded += uint32_t(got);
        }
        const uint64_t available = record.storedInput.size() - record.inputPosition;
        if (available == 0 && !final)
        {
            result = 1;
            break;
        }
        uint64_t consumed = available;
        uint64_t made = windowSize - produced;
        if (!decompressor->DecompressStream(record.streamContext, record.storedInput.data() + record.inputPosition, consumed,
                                            record.decoded.data + produced, made, final))
            return -1;
        if (consumed == 0 && made == 0)
        {
            result = 1;
            break;
        }
        record.inputPosition += uint32_t(consumed);
        produced += uint32_t(made);
    }
    record.decoded.size = produced;
    return produced == windowSize ? 0 : result ? result
                                               : 1;
}

void ArchiveStorageReader::BindCachedBlock(CachedBlock& record, uint32_t block)
{
    const bool oldStreamed = record.blockIndex < m_Blocks.size() && IsStreamed(m_Blocks[record.blockIndex]);
    const bool newStreamed = block < m_Blocks.size() && IsStreamed(m_Blocks[block]);
    if (record.streamContext && oldStreamed)
    {
        const int oldCode = BlockCode(m_Blocks[record.blockIndex]);
        if (!newStreamed || BlockCode(m_Blocks[block]) != oldCode)
        {
            if (IDecompressor* decompressor = GetDecompressor(oldCode))
                decompressor->DestroyStreamContext(record.streamContext);
            record.streamContext = nullptr;
        }
    }
    record.blockIndex = block;
    record.windowStart = 0;
    record.decoded.size = 0;
    record.storedInput.resize_uninitialized(0);
    record.inputPosition = 0;
    record.storedBytesLoaded = 0;
    record.stamp = NextStamp();
    if (newStreamed && BlockCode(m_Blocks[block]) != kCompressionNone)
        if (IDecompressor* decompressor = GetDecompressor(BlockCode(m_Blocks[block])))
            decompressor->CreateStreamContext(&record.streamContext);
}

bool ArchiveStorageReader::ReadBlockPart(uint32_t block, uint32_t offset, uint32_t length, void* destination, uint64_t& bytesRead)
{
    const StorageBlock& info = m_Blocks[block];
    if (BlockCode(info) == kCompressionNone)
        return ReadStored(m_CompressedOffsets[block] + offset, length, destination, bytesRead);

    bytesRead = 0;
    int result = 0;
    CachedBlock* record = FindCachedBlock(block, offset);
    if (record == nullptr)
    {
        record = AcquireCachedBlock(block, result);
        if (record == nullptr)
            return result >= 0;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint32_t position = offset;
    uint32_t copied = 0;
    while (copied < length)
    {
        const uint32_t windowEnd = record->windowStart + record->decoded.size;
        if (position >= record->windowStart && position < windowEnd)
        {
            const uint32_t step = std::min(length - copied, windowEnd - position);
            std::memcpy(out + copied, record->decoded.data + (position - record->windowStart), step);
            copied += step;
            position += step;
        }
        else
        {
            result = DecodeNextWindow(*record, kStreamWindowSize);
            if (result != 0)
                break;
        }
    }
    UnlockCachedBlock(*record);
    bytesRead = copied;
    return result >= 0;
}

CachedBlock* ArchiveStorageReader::FindCachedBlock(uint32_t block, uint32_t offset)
{
    const bool streamed = IsStreamed(m_Blocks[block]);
    Mutex::AutoLock lock(m_CacheMutex);
    for (CachedBlock* record : m_Cache)
    {
        if (record->blockIndex != block)
            continue;
        if (!streamed)
        {
            record->readers.fetch_add(1);
            m_CacheMutex.Unlock();
            while (record->busy.load() != 0)
                Thread::Sleep(0.01);
            m_CacheMutex.Lock();
            if (record->blockIndex != block)
            {
                record->readers.fetch_sub(1);
                return nullptr;
            }
            record->stamp = NextStamp();
            return record;
        }
        int32_t expected = 0;
        if (!record->busy.compare_exchange_strong(expected, 1))
            continue;
        if (record->windowStart <= offset && offset <= record->windowStart + record->decoded.size)
        {
            record->readers.fetch_add(1);
            record->stamp = NextStamp();
            return record;
        }
        record->busy.store(0);
    }
    return nullptr;
}

CachedBlock* ArchiveStorageReader::AcquireCachedBlock(uint32_t block, int& result)
{
    const bool streamed = IsStreamed(m_Blocks[block]);
    CachedBlock* chosen = nullptr;
    {
        Mutex::AutoLock lock(m_CacheMutex);
        for (CachedBlock* record : m_Cache)
        {
            if (record->readers.load() != 0)
                continue;
            int32_t expected = 0;
            if (!record->busy.compare_exchange_strong(expected, 1))
                continue;
            if (chosen == nullptr || record->stamp < chosen->stamp)
            {
                if (chosen)
                    chosen->busy.store(0);
                chosen = record;
            }
            else
                record->busy.store(0);
        }
        if (chosen == nullptr)
        {
            chosen = VX_NEW(CachedBlock, m_CacheLabel);
            chosen->busy.store(1);
            chosen->stamp = NextStamp();
            m_Cache.push_back(chosen);
        }
        BindCachedBlock(*chosen, block);
        chosen->readers.store(1);
    }
    result = streamed ? DecodeNextWindow(*chosen, kStreamWindowSize) : LoadWholeBlock(*chosen);
    if (result < 0 || (result == 1 && !streamed))
    {
        Mutex::AutoLock lock(m_CacheMutex);
        BindCachedBlock(*chosen, kNoBlock);
        chosen->readers.fetch_sub(1);
        chosen->busy.store(0);
        return nullptr;
    }
    if (!streamed)
        chosen->busy.store(0);
    return chosen;
}

void ArchiveStorageReader::UnlockCachedBlock(CachedBlock& record)
{
    const bool streamed = record.blockIndex < m_Blocks.size() && IsStreamed(m_Blocks[record.blockIndex]);
    record.readers.fetch_sub(1);
    if (streamed)
        record.busy.store(0);
}

// ---- legacy directory, collected while the content is decoded ----

void ArchiveStorageReader::FeedDirectoryData(uint64_t offset, const void* bytes, uint64_t count)
{
    if (offset == 0 && m_DirectoryAccumulator == nullptr)
    {
        SingleBlockMemoryFileData* data = VX_NEW(SingleBlockMemoryFileData, kMemTempAlloc, kMemTempAlloc, const_cast<void*>(bytes), count, false);
        MemoryFile* file = VX_NEW(MemoryFile, kMemTempAlloc, kMemTempAlloc, data, kFileOpenRead);
        data->Release();
        ParseDirectoryFromMemory(file);
        VX_DELETE(file, kMemTempAlloc);
    }
    if (m_DirectoryLoaded)
        return;
    if (m_DirectoryAccumulator == nullptr)
        m_DirectoryAccumulator = VX_NEW(MemoryFile, m_CacheLabel, m_CacheLabel, nullptr, kFileOpenReadWrite);
    if (m_DirectoryAccumulator->Size() <= offset)
    {
        uint64_t written = 0;
        m_DirectoryAccumulator->WriteAt(offset, count, bytes, written);
        if (ParseDirectoryFromMemory(m_DirectoryAccumulator))
        {
            VX_DELETE(m_DirectoryAccumulator, m_CacheLabel);
            m_DirectoryAccumulator = nullptr;
        }
    }
}

bool ArchiveStorageReader::ParseDirectoryFromMemory(MemoryFile* file)
{
    // The accessor reads the file through an adapter that leaves it to us.
    FileAccessor accessor;
    if (!accessor.Open(CreateFileEntryForIFile(kMemTempAlloc, file, false), kFileOpenRead) || !accessor.Seek(0, kSeekBegin))
    {
        accessor.Close();
        return false;
    }
    ArchiveNodeArray directory(m_Directory.get_memory_label());
    const bool parsed = ReadLegacyDirectory(accessor, directory) == kArchiveOK;
    accessor.Close();
    if (parsed)
    {
        m_Directory = std::move(directory);
        m_DirectoryLoaded = true;
    }
    return parsed;
}
