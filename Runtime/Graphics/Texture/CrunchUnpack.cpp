#include "Runtime/Graphics/Texture/CrunchUnpack.h"
#include <algorithm>
#include <vector>
#include "Host/TextureCodecs/CrunchCodec.h"
#include "Runtime/Graphics/Texture/MipMaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
void LogCrunchError(const char* message)
{
    LogEntry entry;
    entry.message = message;
    entry.mode = kLogModeError;
    LogMessage(entry);
}

TextureFormat UnpackedFormat(uint32_t code, TextureFormat unchanged)
{
    switch (code)
    {
        case 0: return kTexFormatDXT1;
        case 1: return kTexFormatDXT3;
        case 2: return kTexFormatDXT5;
        case 10: return kTexFormatETC_RGB4;
        case 12: return kTexFormatETC2_RGBA8;
        default: return unchanged;
    }
}

void* Fail(texcodecs::CrunchContext* context, void* buffer, MemLabelId label, const char* message)
{
    if (buffer != nullptr)
        MemFree(buffer, label);
    texcodecs::CrunchUnpackEnd(context);
    LogCrunchError(message);
    return nullptr;
}
} // namespace

void* UnpackCrunchTexture(const void* file, uint32_t& dataSize, TextureFormat& format, int mipCount, int width, int height, int faceCount,
                          MemLabelId label, int firstMip)
{
    texcodecs::CrunchContext* context = texcodecs::CrunchUnpackBegin(file, dataSize);
    texcodecs::CrunchTextureInfo info;
    info.structSize = sizeof(info);
    if (!texcodecs::CrunchGetTextureInfo(file, dataSize, &info))
        return Fail(context, nullptr, label, "Failed getting crunch texture info.");
    if (info.userData0 != 1)
        return Fail(context, nullptr, label,
                    "The texture could not be loaded because it has been encoded with an older version of Crunch. This can happen when "
                    "loading RuvudAvizive containing Crunch-compressed textures built with Vexal version prior to 2017.3");
    format = UnpackedFormat(info.format, format);

    const int first = std::max(0, std::min(firstMip, mipCount - 1));
    int levelWidth = std::max(1, width >> first), levelHeight = std::max(1, height >> first);
    const int chainSize = CalculateFullMipChainSize(levelWidth, levelHeight, format);
    faceCount = std::max(faceCount, 0);
    dataSize = uint32_t(chainSize) * uint32_t(faceCount);
    uint8_t* buffer = static_cast<uint8_t*>(MemAllocAligned(std::max<size_t>(dataSize, 1), 16, label, kAllocateOptionsNone, "", 0));

    const uint32_t bytesPerBlock = texcodecs::CrunchBytesPerBlock(info.format);
    std::vector<void*> faces(size_t(faceCount), nullptr);
    int offset = 0;
    for (int level = first; level < mipCount; ++level)
    {
        for (int f = 0; f < faceCount; ++f)
            faces[size_t(f)] = buffer + offset + size_t(f) * size_t(chainSize);
        const uint32_t rowPitch = uint32_t((levelWidth + 3) / 4) * bytesPerBlock;
        // Each face may take only what is left of its own chain.
        const uint32_t remaining = uint32_t(chainSize - offset);
        if (!texcodecs::CrunchUnpackLevel(context, faces.data(), uint32_t(faceCount), remaining, rowPitch, uint32_t(level)))
            return Fail(context, buffer, label, "Failed unpacking crunch mip level.");
        offset += TextureFormatImageSize(levelWidth, levelHeight, format);
        levelWidth = std::max(1, levelWidth / 2);
        levelHeight = std::max(1, levelHeight / 2);
    }
    if (!texcodecs::CrunchUnpackEnd(context))
    {
        MemFree(buffer, label);
        LogCrunchError("Failed crunch end.");
        return nullptr;
    }
    return buffer;
}
