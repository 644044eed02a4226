#include "Tools/DataBuilder/Writers/ArchiveWriter.h"

#include <lz4.h>
#include <lz4hc.h>
#include <lzma.h>
#include <algorithm>
#include <cstdint>
#include "Runtime/File/ArchiveStorageFormat.h"

namespace
{
void Put16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}
void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}
void Put64(std::vector<uint8_t>& out, uint64_t value)
{
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}
void PutString(std::vector<uint8_t>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

bool CompressLz4(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    if (size > size_t(LZ4_MAX_INPUT_SIZE))
        return false;
    out.resize(size_t(LZ4_compressBound(int(size))));
    const int written = LZ4_compress_HC(reinterpret_cast<const char*>(data), reinterpret_cast<char*>(out.data()), int(size), int(out.size()), LZ4HC_CLEVEL_DEFAULT);
    out.resize(written > 0 ? size_t(written) : 0);
    return written > 0 || size == 0;
}

bool CompressLzma(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, 6))
        return false;
    // A dictionary larger than the block buys nothing and costs the decoder memory.
    uint32_t dictionary = 4096;
    while (dictionary < size && dictionary < options.dict_size)
        dictionary <<= 1;
    options.dict_size = dictionary;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    uint8_t properties[5] = {};
    if (lzma_properties_encode(filters, properties) != LZMA_OK)
        return false;
    out.assign(properties, properties + 5);
    out.resize(5 + size + size / 2 + 1024);
    size_t position = 5;
    if (lzma_raw_buffer_encode(filters, nullptr, data, size, out.data(), &position, out.size()) != LZMA_OK)
        return false;
    out.resize(position);
    return true;
}
} // namespace

bool CompressArchiveBytes(ArchiveBlockCompression compression, const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    switch (compression)
    {
        case ArchiveBlockCompression::kStored:
            out.assign(data, data + size);
            return true;
        case ArchiveBlockCompression::kLzma:
            return CompressLzma(data, size, out);
        case ArchiveBlockCompression::kLz4:
            return CompressLz4(data, size, out);
    }
    return false;
}

ArchiveWriter::ArchiveWriter(ArchiveBlockCompression compression, uint32_t blockSize)
    : m_Compression(compression), m_BlockSize(std::max<uint32_t>(blockSize, 1))
{
}

void ArchiveWriter::SetEngineVersion(const std::string& version, const std::string& revision)
{
    m_EngineVersion = version;
    m_EngineRevision = revision;
}

void ArchiveWriter::AddFile(const std::string& path, std::vector<uint8_t> bytes, uint32_t flags)
{
    m_Files.push_back({path, std::move(bytes), flags});
}

std::vector<uint8_t> ArchiveWriter::Build(std::string& problem) const
{
    problem.clear();
    std::vector<uint8_t> content;
    for (const File& file : m_Files)
        content.insert(content.end(), file.bytes.begin(), file.bytes.end());

    // Block info: 16 bytes the reader skips, the block table, then the directory.
    std::vector<uint8_t> info(16, 0);
    const size_t blockCount = (content.size() + m_BlockSize - 1) / m_BlockSize;
    Put32(info, uint32_t(blockCount));
    std::vector<uint8_t> data;
    std::vector<uint8_t> packed;
    for (size_t b = 0; b < blockCount; ++b)
    {
        const size_t start = b * m_BlockSize;
        const size_t size = std::min<size_t>(m_BlockSize, content.size() - start);
        if (!CompressArchiveBytes(m_Compression, content.data() + start, size, packed))
        {
            problem = "block " + std::to_string(b) + " could not be compressed";
            return {};
        }
        uint16_t code = uint16_t(m_Compression);
        // Bytes that do not shrink are kept plain; equal sizes would read as plain anyway.
        if (packed.size() >= size)
        {
            packed.assign(content.begin() + std::ptrdiff_t(start), content.begin() + std::ptrdiff_t(start + size));
            code = 0;
        }
        Put32(info, uint32_t(size));
        Put32(info, uint32_t(packed.size()));
        Put16(info, code);
        data.insert(data.end(), packed.begin(), packed.end());
    }
    Put32(info, uint32_t(m_Files.size()));
    uint64_t offset = 0;
    for (const File& file : m_Files)
    {
        Put64(info, offset);
        Put64(info, file.bytes.size());
        Put32(info, file.flags);
        PutString(info, file.path);
        offset += file.bytes.size();
    }

    if (info.size() > UINT32_MAX)
    {
        problem = "the directory is too large for the archive format";
        return {};
    }
    uint32_t flags = kArchiveBlocksAndDirectoryCombined;
    std::vector<uint8_t> storedInfo;
    // The reader refuses block info stored larger than it unpacks to.
    if (CompressArchiveBytes(ArchiveBlockCompression::kLz4, info.data(), info.size(), storedInfo) && storedInfo.size() < info.size())
        flags |= uint32_t(ArchiveBlockCompression::kLz4);
    else
        storedInfo = info;

    std::vector<uint8_t> archive;
    PutString(archive, kArchiveSignatureFS);
    Put32(archive, 6);
    PutString(archive, m_EngineVersion);
    PutString(archive, m_EngineRevision);
    const uint64_t headerLength = archive.size() + 8 + 4 + 4 + 4;
    Put64(archive, headerLength + storedInfo.size() + data.size());
    Put32(archive, uint32_t(storedInfo.size()));
    Put32(archive, uint32_t(info.size()));
    Put32(archive, flags);
    archive.insert(archive.end(), storedInfo.begin(), storedInfo.end());
    archive.insert(archive.end(), data.begin(), data.end());
    return archive;
}
