#pragma once
// Content bytes held in memory, for the tests and the fuzz target of the media kit's readers.
#include <cstdint>
#include <cstring>
#include <vector>
#include "Host/Media/MediaContent.h"

struct MemoryByteSource : host::media::ByteSource
{
    explicit MemoryByteSource(std::vector<uint8_t> b) : bytes(std::move(b)) {}
    bool Read(uint64_t offset, size_t length, uint8_t* out) override
    {
        if (offset > bytes.size() || length > bytes.size() - offset)
            return false;
        std::memcpy(out, bytes.data() + offset, length);
        return true;
    }
    bool GetLength(uint64_t& length) override
    {
        length = bytes.size();
        return true;
    }
    std::vector<uint8_t> bytes;
};
