#include "Host/TextureCodecs/CrunchCodec.h"
#include <zlib.h>
#include <algorithm>
#include <atomic>
#include <cstring>

namespace texcodecs
{
namespace
{
std::atomic<int> s_LiveContexts{0};

uint32_t Read16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Read32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

struct Header
{
    uint32_t userValue, format, levels, faces, width, height, fileSize, tableOffset;
};

// Every field and every table entry is checked against the bytes actually present.
bool ParseHeader(const void* file, uint32_t size, Header& h)
{
    const uint8_t* p = static_cast<const uint8_t*>(file);
    if (p == nullptr || size < kCrunchHeaderSize || std::memcmp(p, kCrunchMagic, 4) != 0)
        return false;
    if (Read16(p + kCrunchFieldHeaderSize) != kCrunchHeaderSize || Read16(p + kCrunchFieldVersion) != kCrunchVersion)
        return false;
    h.userValue = Read32(p + kCrunchFieldUserValue);
    h.format = p[kCrunchFieldFormat];
    h.levels = p[kCrunchFieldLevels];
    h.faces = p[kCrunchFieldFaces];
    h.width = Read16(p + kCrunchFieldWidth);
    h.height = Read16(p + kCrunchFieldHeight);
    h.fileSize = Read32(p + kCrunchFieldFileSize);
    h.tableOffset = Read32(p + kCrunchFieldTableOffset);
    if (!IsCrunchFormatCode(h.format) || h.levels == 0 || h.faces == 0 || h.width == 0 || h.height == 0)
        return false;
    if (h.fileSize != size)
        return false;
    const uint64_t tableEnd = uint64_t(h.tableOffset) + uint64_t(h.levels) * h.faces * kCrunchTableEntrySize;
    if (h.tableOffset < kCrunchHeaderSize || tableEnd > size)
        return false;
    for (uint32_t i = 0; i < h.levels * h.faces; ++i)
    {
        const uint8_t* entry = p + h.tableOffset + i * kCrunchTableEntrySize;
        if (uint64_t(Read32(entry)) + Read32(entry + 4) > size)
            return false;
    }
    return true;
}
} // namespace

struct CrunchContext
{
    const uint8_t* file;
    uint32_t size;
    Header header;
};

bool IsCrunchFormatCode(uint32_t code) { return code == 0 || code == 1 || code == 2 || code == 10 || code == 12; }

uint32_t CrunchBytesPerBlock(uint32_t code)
{
    static const uint8_t kBytes[13] = {8, 16, 16, 16, 16, 16, 16, 16, 16, 8, 8, 8, 16};
    return code <= 12 ? kBytes[code] : 0;
}

CrunchContext* CrunchUnpackBegin(const void* file, uint32_t size)
{
    Header h;
    if (!ParseHeader(file, size, h))
        return nullptr;
    ++s_LiveContexts;
    return new CrunchContext{static_cast<const uint8_t*>(file), size, h};
}

bool CrunchGetTextureInfo(const void* file, uint32_t size, CrunchTextureInfo* info)
{
    Header h;
    if (info == nullptr || info->structSize != sizeof(CrunchTextureInfo) || !ParseHeader(file, size, h))
        return false;
    info->width = h.width;
    info->height = h.height;
    info->levels = h.levels;
    info->faces = h.faces;
    info->bytesPerBlock = CrunchBytesPerBlock(h.format);
    info->userData0 = h.userValue;
    info->userData1 = 0;
    info->format = h.format;
    return true;
}

bool CrunchUnpackLevel(CrunchContext* context, void* const* faces, uint32_t faceCount, uint32_t destinationSize, uint32_t rowPitch,
                       uint32_t level)
{
    if (context == nullptr || faces == nullptr)
        return false;
    const Header& h = context->header;
    if (faceCount != h.faces || level >= h.levels)
        return false;
    const uint32_t width = std::max(1u, h.width >> level), height = std::max(1u, h.height >> level);
    const uint32_t bytesPerBlock = CrunchBytesPerBlock(h.format);
    if (rowPitch != (width + 3) / 4 * bytesPerBlock)
        return false;
    const uint64_t expected = uint64_t(rowPitch) * ((height + 3) / 4);
    if (expected > destinationSize)
        return false;
    for (uint32_t f = 0; f < faceCount; ++f)
    {
        const uint8_t* entry = context->file + h.tableOffset + (level * h.faces + f) * kCrunchTableEntrySize;
        const uint32_t offset = Read32(entry), stored = Read32(entry + 4);
        uLongf produced = uLongf(expected);
        if (faces[f] == nullptr ||
            uncompress(static_cast<Bytef*>(faces[f]), &produced, context->file + offset, uLong(stored)) != Z_OK ||
            produced != expected)
            return false;
    }
    return true;
}

bool CrunchUnpackEnd(CrunchContext* context)
{
    if (context == nullptr)
        return false;
    delete context;
    --s_LiveContexts;
    return true;
}

int CrunchLiveContextCount() { return s_LiveContexts.load(); }
} // namespace texcodecs
