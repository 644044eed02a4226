#include "Runtime/Shaders/ShaderLab/ShaderBlob.h"
#include <cstring>
#include "Runtime/File/Decompressor.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/GfxDeviceRenderer.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const uint32_t kPlatformOfRenderer[24] = {21, 21, 4, 21, 21, 21, 21, 21, 5, 21, 21, 9, 21, 11, 12, 21, 14, 15, 4, 21, 21, 18, 19, 20};

uint32_t ReadU32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

uint32_t GetShaderCompilerPlatform(int32_t renderer)
{
    return uint32_t(renderer) < 24u ? kPlatformOfRenderer[renderer] : kShaderCompilerPlatformNone;
}

uint32_t FindShaderCompilerPlatformIndex(const dynamic_array<uint32_t>& platforms)
{
    GfxDevice* device = GetUncheckedRealGfxDevice();
    if (device == nullptr || device->GetRenderer() == kGfxRendererNull)
        return 0;
    const uint32_t code = GetShaderCompilerPlatform(device->GetRenderer());
    for (size_t i = 0; i < platforms.size(); ++i)
        if (platforms[i] == code)
            return uint32_t(i);
    ErrorString(Format("Desired shader compiler platform %u is not available in shader blob", code).c_str());
    return 0;
}

namespace
{
constexpr uint64_t kLz4LargestExpansion = 255;
} // namespace

bool DecompressShaderBlob(IDecompressor& decompressor, const dynamic_array<uint8_t>& compressed, dynamic_array<uint8_t>& decompressed,
                          uint32_t decompressedLength, uint32_t compressedLength, uint32_t offset)
{
    if (compressedLength == 0 || decompressedLength == 0 || offset >= compressed.size())
        return false;
    if (uint64_t(offset) + compressedLength > compressed.size())
    {
        ErrorString(Format("Shader program data is damaged: its segment of %u bytes at %u runs past the %u stored bytes.", compressedLength, offset,
                           uint32_t(compressed.size()))
                        .c_str());
        decompressed.clear_dealloc();
        return false;
    }
    // An LZ4 block gives at most 255 bytes for each of its own, so a stored length beyond
    // that is damage, refused before anything that size is reserved.
    if (uint64_t(decompressedLength) > uint64_t(compressedLength) * kLz4LargestExpansion)
    {
        ErrorString(Format("Shader program data is damaged: its segment of %u bytes cannot decompress to the %u bytes stored as its length.", compressedLength,
                           decompressedLength)
                        .c_str());
        decompressed.clear_dealloc();
        return false;
    }
    if (decompressed.capacity() < decompressedLength)
    {
        decompressed.clear_dealloc();
        decompressed.reserve(decompressedLength);
    }
    decompressed.resize_uninitialized(decompressedLength);
    uint64_t sourceSize = compressedLength;
    uint64_t producedSize = decompressedLength;
    const bool decoded = decompressor.DecompressMemory(compressed.data() + offset, sourceSize, decompressed.data(), producedSize);
    if (!decoded || producedSize != decompressedLength)
    {
        // Never keep bytes the decoder did not write. A failed decode tells no length.
        const core::string what = decoded ? Format("decompresses to %u bytes", uint32_t(producedSize)) : core::string("does not decompress");
        ErrorString(Format("Shader program data is damaged: its segment %s, not the %u expected.", what.c_str(), decompressedLength).c_str());
        decompressed.clear_dealloc();
        return false;
    }
    return true;
}

void ReadShaderBlob(const dynamic_array<uint32_t>& platforms, const dynamic_array<uint32_t>& offsets, const dynamic_array<uint32_t>& compressedLengths,
                    const dynamic_array<uint32_t>& decompressedLengths, const dynamic_array<uint8_t>& compressed, dynamic_array<uint8_t>& decompressed)
{
    IDecompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
    if (decompressor == nullptr)
        return;
    const uint32_t i = FindShaderCompilerPlatformIndex(platforms);
    if (i < decompressedLengths.size() && i < compressedLengths.size() && i < offsets.size())
    {
        if (DecompressShaderBlob(*decompressor, compressed, decompressed, decompressedLengths[i], compressedLengths[i], offsets[i]) &&
            !IsShaderBlobTableValid(decompressed))
        {
            ErrorString("Shader program data is damaged: its entry table does not fit the decompressed bytes.");
            decompressed.clear_dealloc();
        }
    }
    VX_DELETE(decompressor, kMemTempAlloc);
}

bool IsShaderBlobTableValid(const dynamic_array<uint8_t>& blob)
{
    if (blob.size() < 4)
        return false;
    const uint64_t count = ReadU32(blob.data());
    if (4 + 8 * count > blob.size())
        return false;
    for (uint64_t i = 0; i < count; ++i)
    {
        const uint64_t offset = ReadU32(blob.data() + 4 + 8 * i);
        const uint64_t length = ReadU32(blob.data() + 8 + 8 * i);
        if (offset + length > blob.size())
            return false;
    }
    return true;
}

bool FindShaderBlobEntry(const dynamic_array<uint8_t>& blob, uint32_t index, const uint8_t*& data, uint32_t& length)
{
    if (blob.size() < 4)
        return false;
    const uint32_t count = ReadU32(blob.data());
    if (index >= count || 4 + 8 * uint64_t(count) > blob.size())
        return false;
    const uint32_t offset = ReadU32(blob.data() + 4 + 8 * size_t(index));
    const uint32_t size = ReadU32(blob.data() + 8 + 8 * size_t(index));
    if (uint64_t(offset) + size > blob.size())
        return false;
    data = blob.data() + offset;
    length = size;
    return true;
}
