#include "Runtime/Graphics/Texture/SoftwareDecompression.h"
#include <algorithm>
#include <atomic>
#include <cstring>
#include "Host/TextureCodecs/ASTCCodec.h"
#include "Runtime/Graphics/Texture/ETCDecoder.h"
#include "Runtime/Graphics/Texture/GfxDeviceQueries.h"
#include "Runtime/Graphics/Texture/PVRTCDecoder.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

Slot<const GfxDeviceQueries> gGfxDeviceQueries("GfxDeviceQueries");

namespace
{
bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

bool IsKnownCompressedFormat(int f)
{
    return InRange(f, 10, 12) || InRange(f, 24, 29) || InRange(f, 30, 33) || f == 34 || InRange(f, 41, 44) || InRange(f, 45, 47) ||
           InRange(f, 48, 59) || f == 64 || f == 65;
}

int ASTCBlockEdge(int f)
{
    static const int kEdges[6] = {4, 5, 6, 8, 10, 12};
    return kEdges[(f - 48) % 6];
}

std::atomic<bool> s_ASTCReady{false};
Mutex s_ASTCSetupMutex;
} // namespace

bool NeedsSoftwareDecompression(TextureFormat format, int colorSpace)
{
    if (!IsKnownCompressedFormat(format))
        return false;
    auto isSupported = InstalledTableOrEmpty(gGfxDeviceQueries).isFormatSupported;
    if (isSupported == nullptr)
        return false;
    return !isSupported(GetGraphicsFormat(format, colorSpace == 1), kUsageSample, 0);
}

void PrintDecompressionWarning(TextureFormat format)
{
    const char* kind = nullptr;
    if (InRange(format, 10, 12))
        kind = "DXT";
    else if (InRange(format, 30, 33))
        kind = "PVRTC";
    else if (format == 34 || format == 64)
        kind = "ETC";
    else if (InRange(format, 41, 44))
        kind = "EAC";
    else if (InRange(format, 45, 47) || format == 65)
        kind = "ETC2";
    else if (InRange(format, 48, 59))
        kind = "ASTC";
    else if (format == 24 || format == 25)
        kind = "BC6H/BC7";
    else if (format == 26 || format == 27)
        kind = "BC4/BC5";
    else if (format == 28 || format == 29)
        kind = "Crunch";
    if (kind != nullptr)
        PrintfConsole("WARNING: %s texture format is not supported, decompressing texture\n", kind);
    else
        PrintfConsole("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n", int(format));
}

bool HasSoftwareDecoder(TextureFormat s, TextureFormat d)
{
    if (InRange(s, 30, 33) || InRange(s, 48, 59) || s == 41 || s == 43)
        return true;
    if (s == 34 || s == 45)
        return d == kTexFormatRGB565 || d == kTexFormatRGBA32;
    if (s == 46 || s == 47)
        return d == kTexFormatRGBA4444 || d == kTexFormatRGBA32;
    return false;
}

bool DecompressNativeTextureFormat(TextureFormat sourceFormat, TextureFormat destinationFormat, int width, int height,
                                   const void* source, int pitch, int rows, void* destination)
{
    const int s = sourceFormat;
    if (InRange(s, 30, 33))
        return DecompressPVRTC(source, width, height, s <= 31, destination, pitch);
    switch (s)
    {
        case kTexFormatETC_RGB4:
        case kTexFormatETC2_RGB:
            return DecompressETCRGB(destinationFormat, destination, source, width, height, pitch, rows);
        case kTexFormatETC2_RGBA1:
            return DecompressETC2PunchThrough(destinationFormat, destination, source, width, height, pitch, rows);
        case kTexFormatETC2_RGBA8:
            return DecompressETC2RGBA8(destinationFormat, destination, source, width, height, pitch, rows);
        case kTexFormatEAC_R:
            if (destinationFormat == kTexFormatR8)
                DecompressEACRToR8(destination, source, width, height, pitch, rows);
            else
                DecompressEACRToRGBA32(destination, source, width, height, pitch, rows);
            return true;
        case kTexFormatEAC_RG:
            if (destinationFormat == kTexFormatRG16)
                DecompressEACRGToRG16(destination, source, width, height, pitch, rows);
            else
                DecompressEACRGToRGBA32(destination, source, width, height, pitch, rows);
            return true;
        default:
            break;
    }
    if (InRange(s, 48, 59))
    {
        const int edge = ASTCBlockEdge(s);
        return DecompressASTC(source, width, height, pitch, rows, destination, edge, edge);
    }
    return false;
}

bool DecompressTextureData(TextureFormat sourceFormat, TextureFormat destinationFormat, int width, int height, int,
                           const void* source, int pitch, int rows, void* destination)
{
    return DecompressNativeTextureFormat(sourceFormat, destinationFormat, width, height, source, pitch, rows, destination);
}

bool DecompressASTC(const void* source, int width, int height, int pitch, int rows, void* destination, int blockWidth, int blockHeight)
{
    if (width <= 0 || height <= 0)
        return true;
    if (blockWidth <= 0 || blockHeight <= 0)
        return false;
    EnsureASTCDecoderReady();
    texcodecs::ASTCImage* image = texcodecs::ASTCAllocImage(width, height);
    const uint8_t* block = static_cast<const uint8_t*>(source);
    const int across = (width + blockWidth - 1) / blockWidth, down = (height + blockHeight - 1) / blockHeight;
    texcodecs::ASTCSymbolicBlock symbolic;
    texcodecs::ASTCDecodedBlock decoded;
    bool ok = image != nullptr;
    for (int by = 0; ok && by < down; ++by)
        for (int bx = 0; ok && bx < across; ++bx, block += 16)
        {
            uint64_t low, high;
            std::memcpy(&low, block, 8);
            std::memcpy(&high, block + 8, 8);
            texcodecs::ASTCPhysicalToSymbolic(low, high, blockWidth, blockHeight, symbolic);
            ok = texcodecs::ASTCDecompressSymbolicBlock(symbolic, texcodecs::kASTCDecodeLDR, bx * blockWidth, by * blockHeight, decoded);
            if (ok)
                texcodecs::ASTCWriteDecodedBlock(*image, decoded, texcodecs::ASTCSwizzle{});
        }
    if (ok)
    {
        uint8_t* dst = static_cast<uint8_t*>(destination);
        const int copyRows = std::min(rows, height);
        for (int y = 0; y < copyRows; ++y)
            std::memcpy(dst + size_t(y) * size_t(pitch) * 4, image->pixels + size_t(y) * size_t(width) * 4, size_t(width) * 4);
    }
    texcodecs::ASTCFreeImage(image);
    return ok;
}

void EnsureASTCDecoderReady()
{
    if (s_ASTCReady.load(std::memory_order_acquire))
        return;
    Mutex::AutoLock lock(s_ASTCSetupMutex);
    if (!s_ASTCReady.load(std::memory_order_relaxed))
    {
        texcodecs::ASTCInitConfigurations();
        texcodecs::ASTCInitDecoders();
        s_ASTCReady.store(true, std::memory_order_release);
    }
}
