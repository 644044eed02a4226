#pragma once
// The asset archive's byte layout: header, block table and directory of the current
// form and the three older ones, read from an open file into memory.
#include <cstdint>
#include "Runtime/File/FileSystem.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

enum ArchiveReadResult
{
    kArchiveOK = 0,
    ArchiveFormatError = -1,
    ArchiveReadError = 1,
};

enum ArchiveHeaderFlags : uint32_t
{
    kArchiveCompressionMask = 0x3f,
    kArchiveBlocksAndDirectoryCombined = 0x40,
    kArchiveBlocksInfoAtEnd = 0x80,
    kArchiveLegacyWebHeader = 0x100,
};

enum StorageBlockFlags : uint16_t
{
    kBlockCompressionMask = 0x3f,
    kBlockStreamed = 0x40,
};

enum ArchiveNodeFlags : uint32_t
{
    kNodeDirectory = 1,
    kNodeSerializedFile = 4,
};

extern const char* const kArchiveSignatureFS;      // current form
extern const char* const kArchiveSignatureWeb;     // legacy, LZMA
extern const char* const kArchiveSignatureRaw;     // legacy, stored
extern const char* const kArchiveSignatureArchive; // version 5

struct ArchiveStorageHeader
{
    core::string signature;
    uint32_t version = 0;
    core::string engineVersion;
    core::string engineRevision;
    uint64_t archiveSize = 0;
    uint32_t compressedBlocksInfoSize = 0;
    uint32_t uncompressedBlocksInfoSize = 0;
    uint32_t flags = 0;

    bool IsCurrentForm() const;
    // Bytes of the current form's header, signature included.
    uint64_t GetHeaderLength() const;
    // Where the block-info stream starts; -1 when the header gives no valid position.
    int64_t GetBlocksInfoOffset() const;
    uint64_t GetDataOffset() const;
};

struct StorageBlock
{
    uint32_t uncompressedSize;
    uint32_t compressedSize;
    uint16_t flags;
};

struct ArchiveNode
{
    uint64_t offset;
    uint64_t size;
    uint32_t flags;
    core::string path;
};

typedef dynamic_array<StorageBlock> StorageBlockArray;
typedef dynamic_array<ArchiveNode> ArchiveNodeArray;

// Primitive readers: false unless every byte was there.
bool ReadBigEndianUInt16(FileAccessor& accessor, uint16_t& value);
bool ReadBigEndianUInt32(FileAccessor& accessor, uint32_t& value);
bool ReadBigEndianUInt64(FileAccessor& accessor, uint64_t& value);
// Up to the NUL (consumed); a string cut off by the end of the data is kept when
// it has at least one byte.
bool ReadNullTerminatedString(FileAccessor& accessor, core::string& value);

int ReadArchiveSignature(FileAccessor& accessor, ArchiveStorageHeader& header);
// The current form's fields after the signature.
int ReadArchiveHeader(FileAccessor& accessor, ArchiveStorageHeader& header);
int ReadLegacyHeader(FileAccessor& accessor, ArchiveStorageHeader& header, StorageBlockArray& blocks);
int ReadArchiveV5(FileAccessor& accessor, ArchiveStorageHeader& header, StorageBlockArray& blocks, ArchiveNodeArray& directory);
int ReadBlocksInfo(FileAccessor& accessor, StorageBlockArray& blocks);
int ReadDirectory(FileAccessor& accessor, const ArchiveStorageHeader& header, ArchiveNodeArray& directory);
int ReadLegacyDirectory(FileAccessor& accessor, ArchiveNodeArray& directory);

// Whether the blocks' stored bytes fit in the file and every node lies inside the
// content; ArchiveReadError for a damaged table.
int ValidateArchiveLayout(const StorageBlockArray& blocks, const ArchiveNodeArray& directory, uint64_t dataOffset, uint64_t fileSize);
