#include "Runtime/File/ArchiveStorageFormat.h"

#include <cstring>
#include "Runtime/File/Decompressor.h"
#include "Runtime/Utilities/PathNameUtility.h"

const char* const kArchiveSignatureFS = "VexalFS";
const char* const kArchiveSignatureWeb = "VexalWeb";
const char* const kArchiveSignatureRaw = "VexalRaw";
const char* const kArchiveSignatureArchive = "VexalArchive";

namespace
{
const uint32_t kMaxCurrentVersion = 6;
const uint64_t kBlockRecordSize = 10;   // uncompressed 4, compressed 4, flags 2
const uint64_t kMinNodeRecordSize = 21; // offset 8, size 8, flags 4, path of at least 1
const uint64_t kMinLegacyNodeSize = 9;  // path of at least 1, offset 4, size 4
const size_t kStringChunk = 64;

uint32_t LoadBE32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

bool ReadExact(FileAccessor& accessor, void* buffer, uint64_t size)
{
    uint64_t read = 0;
    return accessor.Read(size, buffer, read) && read == size;
}

bool Skip(FileAccessor& accessor, uint64_t size)
{
    uint8_t scratch[16];
    while (size > 0)
    {
        const uint64_t step = size < sizeof(scratch) ? size : sizeof(scratch);
        if (!ReadExact(accessor, scratch, step))
            return false;
        size -= step;
    }
    return true;
}

// Bytes left between the position and the end: a count read from the file is
// believed only when that many records can still follow.
uint64_t Remaining(FileAccessor& accessor)
{
    const int64_t position = accessor.Position();
    const uint64_t size = accessor.Size();
    return position >= 0 && uint64_t(position) < size ? size - uint64_t(position) : 0;
}

bool CountFits(FileAccessor& accessor, uint64_t count, uint64_t recordSize)
{
    return count <= Remaining(accessor) / recordSize;
}

bool IsSerializedFileName(const core::string& path)
{
    const size_t slash = path.rfind("/");
    const size_t dot = path.rfind(".");
    if (dot == core::string::npos || (slash != core::string::npos && dot < slash))
        return true;
    const char* extension = path.c_str() + dot + 1;
    return *extension == 0 || std::strcmp(extension, "assets") == 0 || std::strcmp(extension, "sharedAssets") == 0;
}

int ReadNode(FileAccessor& accessor, ArchiveNode& node)
{
    if (!ReadBigEndianUInt64(accessor, node.offset) || !ReadBigEndianUInt64(accessor, node.size) ||
        !ReadBigEndianUInt32(accessor, node.flags) || !ReadNullTerminatedString(accessor, node.path))
        return ArchiveReadError;
    return kArchiveOK;
}

int ReadNodes(FileAccessor& accessor, ArchiveNodeArray& directory)
{
    uint32_t count;
    if (!ReadBigEndianUInt32(accessor, count) || !CountFits(accessor, count, kMinNodeRecordSize))
        return ArchiveReadError;
    directory.clear();
    directory.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        ArchiveNode node{0, 0, 0, core::string(kMemFile)};
        if (ReadNode(accessor, node) != kArchiveOK)
            return ArchiveReadError;
        directory.push_back(std::move(node));
    }
    return kArchiveOK;
}
}

bool ReadBigEndianUInt16(FileAccessor& accessor, uint16_t& value)
{
    uint8_t bytes[2];
    if (!ReadExact(accessor, bytes, 2))
        return false;
    value = uint16_t((bytes[0] << 8) | bytes[1]);
    return true;
}

bool ReadBigEndianUInt32(FileAccessor& accessor, uint32_t& value)
{
    uint8_t bytes[4];
    if (!ReadExact(accessor, bytes, 4))
        return false;
    value = LoadBE32(bytes);
    return true;
}

bool ReadBigEndianUInt64(FileAccessor& accessor, uint64_t& value)
{
    uint8_t bytes[8];
    if (!ReadExact(accessor, bytes, 8))
        return false;
    value = (uint64_t(LoadBE32(bytes)) << 32) | LoadBE32(bytes + 4);
    return true;
}

bool ReadNullTerminatedString(FileAccessor& accessor, core::string& value)
{
    value.clear();
    const int64_t start = accessor.Position();
    if (start < 0)
        return false;
    uint64_t consumed = 0;
    char chunk[kStringChunk];
    for (;;)
    {
        uint64_t read = 0;
        if (!accessor.Read(kStringChunk, chunk, read) || read == 0)
            break;
        const void* nul = std::memchr(chunk, 0, size_t(read));
        if (nul != nullptr)
        {
            const size_t length = size_t(static_cast<const char*>(nul) - chunk);
            value.append(chunk, length);
            consumed += length + 1;
            return accessor.Seek(start + int64_t(consumed), kSeekBegin);
        }
        value.append(chunk, size_t(read));
        consumed += read;
    }
    // Cut off by the end of the data.
    return consumed > 0 && accessor.Seek(start + int64_t(consumed), kSeekBegin);
}

bool ArchiveStorageHeader::IsCurrentForm() const
{
    return signature == kArchiveSignatureFS;
}

uint64_t ArchiveStorageHeader::GetHeaderLength() const
{
    if (flags & kArchiveLegacyWebHeader)
        return engineVersion.size() + engineRevision.size() + 36;
    return signature.size() + engineVersion.size() + engineRevision.size() + 27;
}

int64_t ArchiveStorageHeader::GetBlocksInfoOffset() const
{
    if (!IsCurrentForm())
        return int64_t(GetDataOffset());
    if (flags & kArchiveBlocksInfoAtEnd)
    {
        if (archiveSize == 0 || archiveSize < compressedBlocksInfoSize)
            return -1;
        return int64_t(archiveSize - compressedBlocksInfoSize);
    }
    return int64_t(GetHeaderLength());
}

uint64_t ArchiveStorageHeader::GetDataOffset() const
{
    // The legacy and version-5 forms keep their data offset in the block-info sizes.
    if (!IsCurrentForm())
        return compressedBlocksInfoSize;
    uint64_t offset = GetHeaderLength();
    if (!(flags & kArchiveBlocksInfoAtEnd))
        offset += compressedBlocksInfoSize;
    return offset;
}

int ReadArchiveSignature(FileAccessor& accessor, ArchiveStorageHeader& header)
{
    if (!ReadNullTerminatedString(accessor, header.signature))
        return ArchiveReadError;
    if (header.signature == kArchiveSignatureWeb)
    {
        const int64_t afterSignature = accessor.Position();
        uint32_t version;
        if (!ReadBigEndianUInt32(accessor, version) || !accessor.Seek(afterSignature, kSeekBegin))
            return ArchiveReadError;
        // Version 6 of the web form is the current form under an older name.
        if (version == 6)
            header.signature = kArchiveSignatureFS;
        return kArchiveOK;
    }
    if (header.signature == kArchiveSignatureFS || header.signature == kArchiveSignatureRaw || header.signature == kArchiveSignatureArchive)
        return kArchiveOK;
    return ArchiveFormatError;
}

int ReadArchiveHeader(FileAccessor& accessor, ArchiveStorageHeader& header)
{
    if (!ReadBigEndianUInt32(accessor, header.version))
        return ArchiveReadError;
    if (header.version > kMaxCurrentVersion)
        return ArchiveFormatError;
    if (!ReadNullTerminatedString(accessor, header.engineVersion) || !ReadNullTerminatedString(accessor, header.engineRevision) ||
        !ReadBigEndianUInt64(accessor, header.archiveSize) || !ReadBigEndianUInt32(accessor, header.compressedBlocksInfoSize) ||
        !ReadBigEndianUInt32(accessor, header.uncompressedBlocksInfoSize) || !ReadBigEndianUInt32(accessor, header.flags))
        return ArchiveReadError;
    if (header.compressedBlocksInfoSize > header.uncompressedBlocksInfoSize)
        return ArchiveFormatError;
    return kArchiveOK;
}

int ReadLegacyHeader(FileAccessor& accessor, ArchiveStorageHeader& header, StorageBlockArray& blocks)
{
    const bool web = header.signature == kArchiveSignatureWeb;
    uint32_t headerSize, levelsBeforeStreaming, levelCount, ignored;
    if (!ReadBigEndianUInt32(accessor, header.version) || !ReadNullTerminatedString(accessor, header.engineVersion) ||
        !ReadNullTerminatedString(accessor, header.engineRevision))
        return ArchiveReadError;
    if (header.version >= 4 && !Skip(accessor, 16 + 4))
        return ArchiveReadError;
    if (!ReadBigEndianUInt32(accessor, ignored) || !ReadBigEndianUInt32(accessor, headerSize) ||
        !ReadBigEndianUInt32(accessor, levelsBeforeStreaming) || !ReadBigEndianUInt32(accessor, levelCount))
        return ArchiveReadError;
    if (levelsBeforeStreaming > levelCount || !CountFits(accessor, levelCount, 8))
        return ArchiveReadError;
    uint32_t compressed = 0, uncompressed = 0;
    for (uint32_t i = 0; i < levelCount; ++i)
        if (!ReadBigEndianUInt32(accessor, compressed) || !ReadBigEndianUInt32(accessor, uncompressed))
            return ArchiveReadError;
    header.archiveSize = 0;
    if (header.version >= 2)
    {
        uint32_t size;
        if (!ReadBigEndianUInt32(accessor, size))
            return ArchiveReadError;
        header.archiveSize = size;
        if (header.version >= 3 && !ReadBigEndianUInt32(accessor, ignored))
            return ArchiveReadError;
    }
    header.flags = 0;
    header.compressedBlocksInfoSize = headerSize;
    header.uncompressedBlocksInfoSize = headerSize;
    blocks.clear();
    blocks.push_back(StorageBlock{uncompressed, compressed, uint16_t(kBlockStreamed | (web ? int(kCompressionLzma) : int(kCompressionNone)))});
    return kArchiveOK;
}

int ReadArchiveV5(FileAccessor& accessor, ArchiveStorageHeader& header, StorageBlockArray& blocks, ArchiveNodeArray& directory)
{
    uint64_t headerPosition;
    uint32_t ignored, directoryOffset, dataOffset;
    if (!ReadBigEndianUInt64(accessor, headerPosition) || headerPosition > accessor.Size() || !accessor.Seek(int64_t(headerPosition), kSeekBegin))
        return ArchiveReadError;
    if (!ReadBigEndianUInt32(accessor, header.version))
        return ArchiveReadError;
    if (header.version != 5)
        return ArchiveFormatError;
    if (!ReadNullTerminatedString(accessor, header.engineVersion) || !ReadNullTerminatedString(accessor, header.engineRevision) ||
        !Skip(accessor, 16) || !ReadBigEndianUInt32(accessor, ignored) || !ReadBigEndianUInt32(accessor, ignored) ||
        !ReadBigEndianUInt32(accessor, directoryOffset))
        return ArchiveReadError;
    if (headerPosition + directoryOffset > accessor.Size() || !accessor.Seek(int64_t(headerPosition + directoryOffset), kSeekBegin))
        return ArchiveReadError;
    if (!ReadBigEndianUInt32(accessor, dataOffset) || ReadNodes(accessor, directory) != kArchiveOK)
        return ArchiveReadError;

    uint32_t count;
    if (!ReadBigEndianUInt32(accessor, count))
        return ArchiveReadError;
    blocks.clear();
    if (count > 0)
    {
        // count + 1 boundaries of 8 bytes, then count + 1 entries of 16 bytes.
        if (!CountFits(accessor, uint64_t(count) + 1, 24))
            return ArchiveReadError;
        dynamic_array<uint64_t> bounds(kMemTempAlloc);
        bounds.resize_uninitialized(count + 1);
        for (uint32_t i = 0; i <= count; ++i)
            if (!ReadBigEndianUInt64(accessor, bounds[i]))
                return ArchiveReadError;
        blocks.resize_uninitialized(count);
        uint64_t previous = 0;
        for (uint32_t i = 0; i <= count; ++i)
        {
            uint64_t boundary;
            uint32_t code, streamed;
            if (!ReadBigEndianUInt64(accessor, boundary) || !ReadBigEndianUInt32(accessor, code) || !ReadBigEndianUInt32(accessor, streamed))
                return ArchiveReadError;
            if (i > 0)
            {
                // Boundaries must rise, and each block's sizes fit their 32-bit fields.
                const uint64_t unc = bounds[i] - bounds[i - 1];
                const uint64_t comp = boundary - previous;
                if (bounds[i] < bounds[i - 1] || boundary < previous || unc > UINT32_MAX || comp > UINT32_MAX)
                    return ArchiveReadError;
                blocks[i - 1].uncompressedSize = uint32_t(unc);
                blocks[i - 1].compressedSize = uint32_t(comp);
            }
            if (i < count)
                blocks[i].flags = uint16_t((code & kBlockCompressionMask) | ((streamed & 1) ? uint32_t(kBlockStreamed) : 0u));
            previous = boundary;
        }
    }
    header.flags = kArchiveBlocksAndDirectoryCombined;
    header.compressedBlocksInfoSize = dataOffset;
    header.uncompressedBlocksInfoSize = dataOffset;
    return kArchiveOK;
}

int ReadBlocksInfo(FileAccessor& accessor, StorageBlockArray& blocks)
{
    uint32_t count;
    if (!Skip(accessor, 16) || !ReadBigEndianUInt32(accessor, count) || !CountFits(accessor, count, kBlockRecordSize))
        return ArchiveReadError;
    dynamic_array<uint8_t> records(kMemTempAlloc);
    records.resize_uninitialized(size_t(count) * kBlockRecordSize);
    if (!ReadExact(accessor, records.data(), records.size()))
        return ArchiveReadError;
    blocks.clear();
    blocks.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* p = records.data() + size_t(i) * kBlockRecordSize;
        blocks[i] = StorageBlock{LoadBE32(p), LoadBE32(p + 4), uint16_t((p[8] << 8) | p[9])};
    }
    return kArchiveOK;
}

int ReadDirectory(FileAccessor& accessor, const ArchiveStorageHeader& header, ArchiveNodeArray& directory)
{
    if (header.IsCurrentForm())
        return ReadNodes(accessor, directory);
    if (header.signature == kArchiveSignatureWeb || header.signature == kArchiveSignatureRaw)
        return ReadLegacyDirectory(accessor, directory);
    return ArchiveFormatError;
}

int ReadLegacyDirectory(FileAccessor& accessor, ArchiveNodeArray& directory)
{
    uint32_t count;
    if (!ReadBigEndianUInt32(accessor, count) || !CountFits(accessor, count, kMinLegacyNodeSize))
        return ArchiveReadError;
    directory.clear();
    directory.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        ArchiveNode node{0, 0, 0, core::string(kMemFile)};
        uint32_t offset, size;
        if (!ReadNullTerminatedString(accessor, node.path) || !ReadBigEndianUInt32(accessor, offset) || !ReadBigEndianUInt32(accessor, size))
            return ArchiveReadError;
        node.offset = offset;
        node.size = size;
        node.flags = IsSerializedFileName(node.path) ? uint32_t(kNodeSerializedFile) : 0u;
        directory.push_back(std::move(node));
    }
    return kArchiveOK;
}

int ValidateArchiveLayout(const StorageBlockArray& blocks, const ArchiveNodeArray& directory, uint64_t dataOffset, uint64_t fileSize)
{
    uint64_t stored = 0, content = 0;
    for (const StorageBlock& block : blocks)
    {
        stored += block.compressedSize;
        content += block.uncompressedSize;
    }
    if (dataOffset > fileSize || stored > fileSize - dataOffset)
        return ArchiveReadError;
    for (const ArchiveNode& node : directory)
        if (node.offset > content || node.size > content - node.offset)
            return ArchiveReadError;
    return kArchiveOK;
}
