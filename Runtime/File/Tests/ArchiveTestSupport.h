#pragma once
// Hand assembly of archive bytes for the archive tests: big-endian fields, and
// LZ4/LZMA blocks compressed with the libraries directly.
#include <lz4.h>
#include <lzma.h>
#include <cstdint>
#include <string>
#include <vector>

namespace archivetest
{
inline void Put16(std::string& s, uint16_t v)
{
    s += char(v >> 8);
    s += char(v);
}
inline void Put32(std::string& s, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        s += char(v >> (8 * i));
}
inline void Put64(std::string& s, uint64_t v)
{
    for (int i = 7; i >= 0; --i)
        s += char(v >> (8 * i));
}
inline void PutString(std::string& s, const std::string& v)
{
    s += v;
    s += '\0';
}

inline std::string Lz4Compress(const std::string& in)
{
    std::string out(size_t(LZ4_compressBound(int(in.size()))), '\0');
    const int n = LZ4_compress_default(in.data(), out.data(), int(in.size()), int(out.size()));
    out.resize(size_t(n));
    return out;
}

// 5 property bytes, then the raw LZMA data (with its end marker).
inline std::string LzmaCompress(const std::string& in)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    options.dict_size = 1 << 20;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    uint8_t props[5] = {};
    lzma_properties_encode(filters, props);
    std::string out(in.size() + in.size() / 2 + 1024, '\0');
    size_t position = 0;
    lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const uint8_t*>(in.data()), in.size(), reinterpret_cast<uint8_t*>(out.data()), &position, out.size());
    out.resize(position);
    return std::string(reinterpret_cast<const char*>(props), 5) + out;
}

// Bytes that compress but are not all alike.
inline std::string Pattern(size_t size, unsigned seed)
{
    std::string s(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i)
    {
        x = x * 1103515245u + 12345u;
        s[i] = char("abcdefgh"[(x >> 16) & 7] + ((i / 97) & 1));
    }
    return s;
}

struct TestBlock
{
    std::string content;
    int code; // 0 stored, 1 LZMA, 2 LZ4
    bool streamed;
    std::string stored; // filled by BuildArchive when empty
};

struct TestNode
{
    uint64_t offset, size;
    uint32_t flags;
    std::string path;
};

// A current-form archive: header, block info right after it (LZ4-compressed when
// asked), blocks back to back.
inline std::string BuildArchive(std::vector<TestBlock> blocks, const std::vector<TestNode>& nodes, uint32_t version = 6, bool lz4BlockInfo = false)
{
    std::string info(16, '\x11');
    Put32(info, uint32_t(blocks.size()));
    std::string data;
    for (TestBlock& b : blocks)
    {
        if (b.stored.empty())
            b.stored = b.code == 0 ? b.content : b.code == 1 ? LzmaCompress(b.content)
                                                             : Lz4Compress(b.content);
        Put32(info, uint32_t(b.content.size()));
        Put32(info, uint32_t(b.stored.size()));
        Put16(info, uint16_t(b.code | (b.streamed ? 0x40 : 0)));
        data += b.stored;
    }
    Put32(info, uint32_t(nodes.size()));
    for (const TestNode& n : nodes)
    {
        Put64(info, n.offset);
        Put64(info, n.size);
        Put32(info, n.flags);
        PutString(info, n.path);
    }
    const std::string storedInfo = lz4BlockInfo ? Lz4Compress(info) : info;
    std::string header;
    PutString(header, "VexalFS");
    Put32(header, version);
    PutString(header, "1.0");
    PutString(header, "r1");
    const uint64_t headerLength = header.size() + 8 + 12;
    Put64(header, headerLength + storedInfo.size() + data.size());
    Put32(header, uint32_t(storedInfo.size()));
    Put32(header, uint32_t(info.size()));
    Put32(header, 0x40u | (lz4BlockInfo ? 2u : 0u));
    return header + storedInfo + data;
}
}
