// Texture uploads on the Metal device: every upload makes a new texture, with the pixels
// converted or decompressed on the CPU when the device cannot take them as they are.
#include <algorithm>
#include <vector>
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalPixelFormats.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Graphics/Texture/MipMaps.h"
#include "Runtime/Graphics/Texture/SoftwareDecompression.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

using namespace host::metal;

namespace
{
uint32_t TextureTypeForDimension(int32_t dimension)
{
    switch (dimension)
    {
        case 3: return kTextureType3D;
        case 4: return kTextureTypeCube;
        case 5: return kTextureType2DArray;
        default: return kTextureType2D;
    }
}

uint32_t SliceCountOf(const Texture& texture)
{
    const uint32_t type = texture.textureType();
    return type == 1 || type == kTextureType2DArray ? texture.arrayLength() : type == kTextureTypeCube ? 6
                                                                                                       : 1;
}

bool IsPVRTCUpload(int32_t format) { return format >= 30 && format <= 33; }
} // namespace

int32_t MetalUploadMipCount(int32_t dimension, int32_t uploadFormat, int32_t width, int32_t height, int32_t depth, int32_t givenCount)
{
    // Levels smaller than one block are not made: b x b has log2(b) + 1 levels, all but one dropped.
    const int32_t block = (dimension == 4 || dimension == 6) && (uploadFormat == 32 || uploadFormat == 33) ? 16 : GetTextureFormatMinimumSize(TextureFormat(uploadFormat));
    const int32_t dropped = CalculateMipMapCount3D(block, block, 1) - 1;
    return std::min(CalculateMipMapCount3D(width, height, depth), std::max(1, givenCount - dropped));
}

void GfxDeviceMetal::UploadTextureImage(TextureID id, int32_t dimension, int32_t textureFormat, const uint8_t* data, uint64_t bytesPerSlice, int32_t width,
                                        int32_t height, int32_t depthOrSlices, int32_t mipCount, bool sRGB, uint64_t dataSize)
{
    Device* device = GetMetalDevice();
    if (device == nullptr || width <= 0 || height <= 0)
        return;
    const int32_t colorSpace = sRGB ? 1 : 0;
    int32_t format = textureFormat;
    if (NeedsSoftwareDecompression(TextureFormat(format), colorSpace))
    {
        PrintDecompressionWarning(TextureFormat(format));
        format = kTexFormatRGBA32;
    }
    int32_t uploadFormat = format;
    const uint32_t pixelFormat = TextureFormatToMetal(format, sRGB, &uploadFormat);
    const bool layered = dimension == 5 || dimension == 6;
    const int32_t depth = layered ? 1 : std::max(depthOrSlices, 1);
    const int32_t levels = MetalUploadMipCount(dimension, uploadFormat, width, height, dimension == 3 ? depth : 1, mipCount);

    Ref<TextureDescriptor> d = Ref<TextureDescriptor>::Adopt(new TextureDescriptor());
    d->textureType = TextureTypeForDimension(dimension);
    d->width = uint32_t(width);
    d->height = uint32_t(height);
    d->depth = uint32_t(depth);
    d->pixelFormat = pixelFormat;
    d->arrayLength = layered ? uint32_t(std::max(depthOrSlices, 1)) : 1;
    d->mipmapLevelCount = uint32_t(levels);
    d->usage = 21;
    d->storageMode = kStorageModeShared;
    Ref<Texture> texture = Ref<Texture>::Adopt(device->newTextureWithDescriptor(*d));
    if (!texture)
    {
        DeleteTextureId(id);
        return;
    }
    if (MetalTextureEntry* entry = FindTextureEntry(id); entry != nullptr && (entry->handedOut & 1) != 0)
    {
        const Texture& old = *entry->texture;
        if (old.textureType() == texture->textureType() && old.mipmapLevelCount() == texture->mipmapLevelCount() && SliceCountOf(old) == SliceCountOf(*texture) &&
            old.width() == texture->width() && old.height() == texture->height() && old.depth() == texture->depth())
            m_PendingMirrors.emplace_back(texture, id);
        else
        {
            WarningString("You are reformatting texture, after you got pointer to it (through GetNativeTexturePtr).\nThe texture will be updated by creating new "
                          "Native Texture, and texture returned to you before will never be updated.\n");
            ForgetHandedOutTexture(id);
            entry->handedOut &= ~1;
        }
    }
    SetTextureForId(id, texture.Get());
    if (data == nullptr)
        return;

    const TextureFormat source = TextureFormat(textureFormat);
    const bool converting = uploadFormat != textureFormat;
    const uint32_t slices = SliceCountOf(*texture);
    const uint64_t sliceStride = bytesPerSlice != 0 ? bytesPerSlice : uint64_t(CalculateImageSize(width, height, source, levels)) * uint64_t(depth);
    std::vector<uint8_t> converted;
    for (uint32_t s = 0; s < slices; ++s)
    {
        const uint8_t* sourceData = data + s * sliceStride;
        if (converting)
            converted.resize(size_t(CalculateImageSize(width, height, TextureFormat(uploadFormat), 1)));
        for (int32_t m = 0; m < levels; ++m)
        {
            const int32_t w = std::max(1, width >> m), h = std::max(1, height >> m), dz = std::max(1, depth >> m);
            const size_t rowBytes = size_t(CalculateImageSize(w, 1, TextureFormat(uploadFormat), 1));
            const size_t sourceImage = size_t(CalculateImageSize(w, h, source, 1));
            for (int32_t z = 0; z < dz; ++z)
            {
                // Never read past what the caller handed over.
                if (dataSize != 0 && uint64_t(sourceData - data) + sourceImage > dataSize)
                    return;
                const uint8_t* pixels = sourceData;
                if (converting)
                {
                    if (IsCompressedTextureFormat(source))
                        DecompressNativeTextureFormat(source, TextureFormat(uploadFormat), w, h, sourceData, w, h, converted.data());
                    else
                    {
                        const ImageReference from(w, h, GetRowBytesFromWidthAndFormat(w, source), source, const_cast<uint8_t*>(sourceData));
                        ImageReference to(w, h, GetRowBytesFromWidthAndFormat(w, TextureFormat(uploadFormat)), TextureFormat(uploadFormat), converted.data());
                        to.BlitImage(from, kImageBlitCopy);
                    }
                    pixels = converted.data();
                }
                const size_t pitch = IsPVRTCUpload(uploadFormat) ? 0 : rowBytes;
                texture->replaceRegion(0, 0, uint32_t(w), uint32_t(h), uint32_t(m), dimension == 3 ? uint32_t(z) : s, pixels, pitch);
                sourceData += sourceImage;
            }
        }
    }
}

void GfxDeviceMetal::UploadTexture2D(TextureID id, const GfxTextureUpload& u)
{
    if (u.width == 0 || u.height == 0)
        return;
    const GraphicsFormat format = GraphicsFormat(u.format);
    UploadTextureImage(id, u.dimension, int32_t(GetTextureFormat(format)), u.data, 0, u.width, u.height, 1, u.mipCount, IsSRGBFormat(format), u.size);
}

void GfxDeviceMetal::UploadTextureCube(TextureID id, const GfxTextureUpload& u)
{
    const GraphicsFormat format = GraphicsFormat(u.format);
    UploadTextureImage(id, 4, int32_t(GetTextureFormat(format)), u.data, u.elementSize, u.width, u.width, 1, u.mipCount, IsSRGBFormat(format), u.size);
}

void GfxDeviceMetal::UploadTexture3D(TextureID id, const GfxTextureUpload& u)
{
    // 3D textures always take the linear pixel format.
    UploadTextureImage(id, 3, int32_t(GetTextureFormat(GraphicsFormat(u.format))), u.data, 0, u.width, u.height, u.depth, u.mipCount, false, u.size);
}

void GfxDeviceMetal::UploadTexture2DArray(TextureID id, const GfxTextureUpload& u)
{
    const GraphicsFormat format = GraphicsFormat(u.format);
    UploadTextureImage(id, 5, int32_t(GetTextureFormat(format)), u.data, u.elementSize, u.width, u.height, u.depth, u.mipCount, IsSRGBFormat(format), u.size);
}

void GfxDeviceMetal::UploadTextureSubData2D(TextureID id, const GfxTextureUpload& u, const RectInt& region)
{
    Texture* texture = GetTextureForId(id);
    if (texture == nullptr)
        return;
    const TextureFormat format = GetTextureFormat(GraphicsFormat(u.format));
    const int32_t level = u.mip;
    // Checked here: the framework call would write outside the level or read past the data.
    if (u.data == nullptr || level < 0 || uint32_t(level) >= texture->mipmapLevelCount() || region.x < 0 || region.y < 0 || region.width <= 0 ||
        region.height <= 0 || uint32_t(region.x) + uint32_t(region.width) > texture->LevelWidth(uint32_t(level)) ||
        uint32_t(region.y) + uint32_t(region.height) > texture->LevelHeight(uint32_t(level)))
    {
        ErrorString("Metal: UploadTextureSubData2D region or level outside the texture; nothing uploaded");
        return;
    }
    const uint64_t bytes = uint64_t(CalculateImageSize(region.width, region.height, format, 1));
    if (u.size < bytes)
    {
        ErrorString("Metal: UploadTextureSubData2D data is smaller than the region; nothing uploaded");
        return;
    }
    texture->replaceRegion(uint32_t(region.x), uint32_t(region.y), uint32_t(region.width), uint32_t(region.height), uint32_t(level), 0, u.data,
                           size_t(GetRowBytesFromWidthAndFormat(region.width, format)));
}

void GfxDeviceMetal::DeleteTexture(TextureID id) { DeleteTextureId(id); }


Texture* GfxDeviceMetal::GetNativeTextureForId(TextureID id)
{
    MetalTextureEntry* entry = FindTextureEntry(id);
    if (entry == nullptr)
        return nullptr;
    if ((entry->handedOut & 1) == 0)
    {
        entry->handedOut |= 1;
        // An existing key keeps its texture.
        m_HandedOut.FindOrCreate(id, [&](const TextureID&) {
            Texture* texture = entry->texture.Get();
            if (texture != nullptr)
                texture->Retain();
            return texture;
        });
    }
    return m_HandedOut.Find(id);
}

void GfxDeviceMetal::ForgetHandedOutTexture(TextureID id)
{
    if (Texture* texture = m_HandedOut.Erase(id))
        texture->Release();
}

void GfxDeviceMetal::SetTextureName(TextureID id, const char* name)
{
    MetalTextureEntry* entry = FindTextureEntry(id);
    if (entry == nullptr || !entry->texture || name == nullptr)
        return;
    Texture& texture = *entry->texture;
    texture.setLabel(std::string(name) + (texture.sampleCount() > 1 ? " MSAA" : ""));
    if (entry->resolvedTexture)
        entry->resolvedTexture->setLabel(texture.label() + " resolved");
}

void* GfxDeviceMetal::GetNativeTexturePointer(TextureID id) { return GetNativeTextureForId(id); }

void GfxDeviceMetal::CopyPendingMirrors()
{
    if (m_PendingMirrors.empty())
        return;
    Ref<BlitCommandEncoder> blit = Ref<BlitCommandEncoder>::Adopt(NewBlitEncoder(m_Context));
    for (const auto& [recorded, id] : m_PendingMirrors)
    {
        Texture* current = GetTextureForId(id);
        Texture* mirror = m_HandedOut.Find(id);
        if (!blit || current != recorded.Get() || mirror == nullptr)
            continue;
        Texture& target = *mirror;
        for (uint32_t s = 0; s < SliceCountOf(target); ++s)
            for (uint32_t m = 0; m < target.mipmapLevelCount(); ++m)
                blit->copyFromTexture(current, s, m, 0, 0, target.LevelWidth(m), target.LevelHeight(m), &target, s, m, 0, 0);
    }
    if (blit)
        blit->endEncoding();
    m_PendingMirrors.clear();
}

void GfxDeviceMetal::UploadTextureCubeArray(TextureID id, const GfxTextureUpload& u)
{
    // The device reports no cube-array support, so the texture code never sends one; the
    // dimension maps to a plain texture as every one outside 2 to 5 does.
    const GraphicsFormat format = GraphicsFormat(u.format);
    UploadTextureImage(id, 6, int32_t(GetTextureFormat(format)), u.data, u.elementSize, u.width, u.height, u.depth, u.mipCount, IsSRGBFormat(format), u.size);
}

void GfxDeviceMetal::GenerateMips(TextureID id)
{
    Texture* texture = GetTextureForId(id);
    if (texture == nullptr || texture->mipmapLevelCount() < 2)
        return;
    FinishPendingRenderTargetWork(false);
    if (Ref<BlitCommandEncoder> blit = Ref<BlitCommandEncoder>::Adopt(NewBlitEncoder(m_Context)))
    {
        blit->generateMipmapsForTexture(texture);
        blit->endEncoding();
    }
}

MetalTextureCopy GfxDeviceMetal::PrepareTextureCopy(TextureID sourceId, TextureID destinationId, bool forceView)
{
    MetalTextureCopy copy;
    MetalTextureEntry* source = FindTextureEntry(sourceId);
    MetalTextureEntry* destination = FindTextureEntry(destinationId);
    if (source == nullptr || destination == nullptr || !source->texture || !destination->texture)
        return copy;
    copy.source = source->resolvedTexture ? source->resolvedTexture : source->texture;
    copy.destination = destination->texture;
    copy.slices = std::min(SliceCountOf(*copy.source), SliceCountOf(*copy.destination));
    copy.levels = std::min(copy.source->mipmapLevelCount(), copy.destination->mipmapLevelCount());
    copy.direct = true;
    const uint32_t sourceFormat = copy.source->pixelFormat();
    if (sourceFormat != copy.destination->pixelFormat())
    {
        if (!IsMetalFormatRenderable(copy.destination->pixelFormat()) || forceView)
        {
            Texture& d = *copy.destination;
            Ref<Texture> view = Ref<Texture>::Adopt(GetGraphicsCaps().metal.hasTextureViews
                                                        ? d.newTextureViewWithPixelFormat(sourceFormat, d.textureType(), 0, copy.levels, 0, SliceCountOf(d))
                                                        : d.newTextureViewWithPixelFormat(sourceFormat, d.textureType(), 0, d.mipmapLevelCount(), 0, SliceCountOf(d)));
            copy.destination = view;
        }
        else
            copy.direct = false;
    }
    copy.minimumSize = MetalMinimumCopySize(sourceFormat);
    return copy;
}

namespace
{
bool IsPVRTCPixelFormat(uint32_t format) { return format >= 160 && format <= 167; }
bool IsSubregion(const Texture& t, uint32_t level, uint32_t x, uint32_t y, uint32_t width, uint32_t height)
{
    return x > 0 || y > 0 || width < t.LevelWidth(level) || height < t.LevelHeight(level);
}
MetalFinalBlit s_CopyBlit;
} // namespace

void GfxDeviceMetal::CopyTextureImpl(const MetalTextureCopy& copy, const MetalCopyRegion& r)
{
    if (!copy.source || !copy.destination)
        return;
    FinishPendingRenderTargetWork(false);
    Texture& source = *copy.source;
    Texture& destination = *copy.destination;
    if ((IsPVRTCPixelFormat(source.pixelFormat()) && IsSubregion(source, r.sourceLevel, r.sourceX, r.sourceY, r.width, r.height)) ||
        (IsPVRTCPixelFormat(destination.pixelFormat()) && IsSubregion(destination, r.destinationLevel, r.destinationX, r.destinationY, r.width, r.height)))
    {
        ErrorString("Metal: CopyTexture cannot be used with a subregion of a texture that has a PVRTC pixel format\n");
        return;
    }
    if (!copy.direct)
    {
        for (uint32_t i = 0; i < r.sliceCount; ++i)
            for (uint32_t j = 0; j < r.levelCount; ++j)
                BlitTextureToTarget(s_CopyBlit, &source, r.sourceSlice + i, r.sourceLevel + j, &destination, r.destinationSlice + i, r.destinationLevel + j, false);
        return;
    }
    const uint32_t levels = std::min({r.levelCount, source.mipmapLevelCount() - std::min(r.sourceLevel, source.mipmapLevelCount()),
                                      destination.mipmapLevelCount() - std::min(r.destinationLevel, destination.mipmapLevelCount())});
    Ref<BlitCommandEncoder> blit = Ref<BlitCommandEncoder>::Adopt(NewBlitEncoder(m_Context));
    if (!blit)
        return;
    for (uint32_t i = 0; i < r.sliceCount; ++i)
        for (uint32_t j = 0; j < levels; ++j)
            blit->copyFromTexture(&source, r.sourceSlice + i, r.sourceLevel + j, r.sourceX >> j, r.sourceY >> j, std::max(copy.minimumSize, r.width >> j),
                                  std::max(copy.minimumSize, r.height >> j), &destination, r.destinationSlice + i, r.destinationLevel + j, r.destinationX >> j,
                                  r.destinationY >> j);
    blit->endEncoding();
}

void GfxDeviceMetal::CopyTexture(TextureID source, TextureID destination)
{
    const MetalTextureCopy copy = PrepareTextureCopy(source, destination, false);
    if (!copy.source)
        return;
    MetalCopyRegion r;
    r.width = copy.source->width();
    r.height = copy.source->height();
    r.sliceCount = copy.slices;
    r.levelCount = copy.levels;
    CopyTextureImpl(copy, r);
}

void GfxDeviceMetal::CopyTextureElement(TextureID source, int32_t sourceElement, TextureID destination, int32_t destinationElement)
{
    const MetalTextureCopy copy = PrepareTextureCopy(source, destination, false);
    if (!copy.source)
        return;
    if (sourceElement < 0 || uint32_t(sourceElement) >= SliceCountOf(*copy.source) || destinationElement < 0 ||
        uint32_t(destinationElement) >= SliceCountOf(*copy.destination))
    {
        ErrorString("Metal: CopyTexture element outside the texture; nothing copied");
        return;
    }
    MetalCopyRegion r;
    r.sourceSlice = uint32_t(sourceElement);
    r.destinationSlice = uint32_t(destinationElement);
    r.width = std::max(copy.minimumSize, copy.source->width());
    r.height = std::max(copy.minimumSize, copy.source->height());
    CopyTextureImpl(copy, r);
}

void GfxDeviceMetal::CopyTextureRegion(TextureID source, TextureID destination, const GfxTextureRegion& region)
{
    const MetalTextureCopy copy = PrepareTextureCopy(source, destination, true);
    if (!copy.source || !copy.destination)
        return;
    // Checked here: the blit would read or write outside a level.
    const GfxTextureRegion& g = region;
    const auto inside = [](const Texture& t, int32_t element, int32_t level, int32_t x, int32_t y, int32_t w, int32_t h) {
        return element >= 0 && uint32_t(element) < SliceCountOf(t) && level >= 0 && uint32_t(level) < t.mipmapLevelCount() && x >= 0 && y >= 0 && w > 0 &&
               h > 0 && uint32_t(x) + uint32_t(w) <= t.LevelWidth(uint32_t(level)) && uint32_t(y) + uint32_t(h) <= t.LevelHeight(uint32_t(level));
    };
    if (!inside(*copy.source, g.sourceElement, g.sourceMip, g.sourceX, g.sourceY, g.width, g.height) ||
        !inside(*copy.destination, g.destinationElement, g.destinationMip, g.destinationX, g.destinationY, g.width, g.height))
    {
        ErrorString("Metal: CopyTexture region outside the texture; nothing copied");
        return;
    }
    MetalCopyRegion r;
    r.sourceSlice = uint32_t(g.sourceElement);
    r.sourceLevel = uint32_t(g.sourceMip);
    r.sourceX = uint32_t(g.sourceX);
    r.sourceY = uint32_t(g.sourceY);
    r.destinationSlice = uint32_t(g.destinationElement);
    r.destinationLevel = uint32_t(g.destinationMip);
    r.destinationX = uint32_t(g.destinationX);
    r.destinationY = uint32_t(g.destinationY);
    r.width = uint32_t(g.width);
    r.height = uint32_t(g.height);
    CopyTextureImpl(copy, r);
}
