#include "Tools/DataBuilder/Writers/CrunchFileWriter.h"
#include <zlib.h>
#include <algorithm>
#include <cstring>
#include "Host/TextureCodecs/CrunchCodec.h"

namespace
{
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}
} // namespace

std::vector<uint8_t> WriteCrunchFile(const CrunchFileLevels& in, std::string& problem)
{
    using namespace texcodecs;
    problem.clear();
    const size_t levelCount = in.blocks.size();
    const size_t faceCount = levelCount ? in.blocks[0].size() : 0;
    if (!IsCrunchFormatCode(in.formatCode))
        problem = "unknown Crunch format code";
    else if (in.width < 1 || in.width > 65535 || in.height < 1 || in.height > 65535)
        problem = "size outside 1..65535";
    else if (levelCount == 0 || levelCount > 255 || faceCount == 0 || faceCount > 255)
        problem = "level or face count outside 1..255";
    if (!problem.empty())
        return {};

    std::vector<uint8_t> out(kCrunchHeaderSize + levelCount * faceCount * kCrunchTableEntrySize, 0);
    std::memcpy(out.data(), kCrunchMagic, 4);
    Put16(out, kCrunchFieldHeaderSize, kCrunchHeaderSize);
    Put16(out, kCrunchFieldVersion, kCrunchVersion);
    Put32(out, kCrunchFieldUserValue, in.userValue);
    out[kCrunchFieldFormat] = uint8_t(in.formatCode);
    out[kCrunchFieldLevels] = uint8_t(levelCount);
    out[kCrunchFieldFaces] = uint8_t(faceCount);
    Put16(out, kCrunchFieldWidth, uint32_t(in.width));
    Put16(out, kCrunchFieldHeight, uint32_t(in.height));
    Put32(out, kCrunchFieldTableOffset, kCrunchHeaderSize);

    for (size_t level = 0; level < levelCount; ++level)
    {
        const int w = std::max(1, in.width >> level), h = std::max(1, in.height >> level);
        const size_t expected = size_t((w + 3) / 4) * size_t((h + 3) / 4) * CrunchBytesPerBlock(in.formatCode);
        if (in.blocks[level].size() != faceCount)
        {
            problem = "level " + std::to_string(level) + " has another face count";
            return {};
        }
        for (size_t face = 0; face < faceCount; ++face)
        {
            const std::vector<uint8_t>& data = in.blocks[level][face];
            if (data.size() != expected)
            {
                problem = "level " + std::to_string(level) + " holds " + std::to_string(data.size()) + " bytes, not " +
                          std::to_string(expected);
                return {};
            }
            uLongf stored = compressBound(uLong(data.size()));
            std::vector<uint8_t> deflated(stored);
            compress2(deflated.data(), &stored, data.data(), uLong(data.size()), Z_BEST_COMPRESSION);
            const size_t entry = kCrunchHeaderSize + (level * faceCount + face) * kCrunchTableEntrySize;
            Put32(out, entry, uint32_t(out.size()));
            Put32(out, entry + 4, uint32_t(stored));
            out.insert(out.end(), deflated.begin(), deflated.begin() + long(stored));
        }
    }
    Put32(out, kCrunchFieldFileSize, uint32_t(out.size()));
    return out;
}
