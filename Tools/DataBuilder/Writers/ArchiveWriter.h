#pragma once
// Packs the player's files into one asset archive of the current form: a header, the
// LZ4-packed block table and directory, then the content in fixed-size blocks.
#include <cstdint>
#include <string>
#include <vector>

enum class ArchiveBlockCompression : uint16_t
{
    kStored = 0,
    kLzma = 1,
    kLz4 = 2,
};

// Compressed bytes of one block or stream in the form the engine's decompressors take
// (LZMA: the 5 property bytes, then the data). False when the library fails.
bool CompressArchiveBytes(ArchiveBlockCompression compression, const uint8_t* data, size_t size, std::vector<uint8_t>& out);

class ArchiveWriter
{
public:
    // Every block but the last holds `blockSize` bytes of content.
    explicit ArchiveWriter(ArchiveBlockCompression compression, uint32_t blockSize = 128 * 1024);

    void SetEngineVersion(const std::string& version, const std::string& revision);
    // Files keep the order they are added in; `flags` are the directory node's.
    void AddFile(const std::string& path, std::vector<uint8_t> bytes, uint32_t flags);

    // Empty with `problem` set when compression fails or the archive would not fit
    // the format's 32-bit sizes.
    std::vector<uint8_t> Build(std::string& problem) const;

private:
    struct File
    {
        std::string path;
        std::vector<uint8_t> bytes;
        uint32_t flags;
    };

    ArchiveBlockCompression m_Compression;
    uint32_t m_BlockSize;
    std::string m_EngineVersion;
    std::string m_EngineRevision;
    std::vector<File> m_Files;
};
