#include "Runtime/Graphics/Helpers/CopyTexture.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Helpers/GraphicsBlitServices.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Graphics/Texture/MipMaps.h"
#include "Runtime/Graphics/TextureClasses/ArrayTextures.h"
#include "Runtime/Graphics/TextureClasses/Cubemap.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Graphics/TextureClasses/Texture3D.h"
#include "Runtime/Graphics/TextureClasses/TextureElementData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Utilities/Word.h"

Slot<IGraphicsBlit> gGraphicsBlit("GraphicsBlit");

namespace
{
constexpr int32_t kDim3D = 3;
constexpr int32_t kDimCube = 4;
constexpr int32_t kDimCubeArray = 6;
constexpr uint32_t kCopyTextureConvertSupport = 0x10;

void Refuse(const core::string& message, const Texture* context)
{
    ErrorStringObject(message.c_str(), context != nullptr ? context->GetInstanceID() : 0);
}

bool IsRenderTexture(const Texture* texture) { return texture->Is<RenderTexture>(); }

// A render texture is made on demand; one that still has no surface cannot be copied.
bool EnsureCopyable(Texture* texture, const char* message)
{
    if (!IsRenderTexture(texture))
        return true;
    RenderTexture& target = static_cast<RenderTexture&>(*texture);
    if (!target.IsCreated())
        target.Create();
    if (target.GetColorSurface() == nullptr && target.GetDepthSurface() == nullptr)
    {
        Refuse(message, texture);
        return false;
    }
    return true;
}

bool ValidateCopyTextureTextures(Texture* source, Texture* destination)
{
    if (source == nullptr)
    {
        Refuse("Graphics.CopyTexture called with null source texture", nullptr);
        return false;
    }
    if (destination == nullptr)
    {
        Refuse("Graphics.CopyTexture called with null destination texture", nullptr);
        return false;
    }
    return EnsureCopyable(source, "Graphics.CopyTexture source render texture could not be created.") &&
           EnsureCopyable(destination, "Graphics.CopyTexture destination render texture could not be created.");
}

bool ValidateCopyTextureElements(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination, int32_t destinationElement,
                                 int32_t destinationMip)
{
    if (!ValidateCopyTextureTextures(source, destination))
        return false;
    if (sourceMip < 0 || sourceMip >= source->GetMipmapCount())
    {
        Refuse(Format("Graphics.CopyTexture called with invalid source mip level (got %i, have %i mips)", sourceMip, source->GetMipmapCount()), source);
        return false;
    }
    if (destinationMip < 0 || destinationMip >= destination->GetMipmapCount())
    {
        Refuse(Format("Graphics.CopyTexture called with invalid destination mip level (got %i, have %i mips)", destinationMip, destination->GetMipmapCount()),
               destination);
        return false;
    }
    if (sourceElement < 0 || sourceElement >= source->GetImageCount())
    {
        Refuse(Format("Graphics.CopyTexture called with invalid source element index (got %i, have %i elements/layers)", sourceElement,
                      source->GetImageCount()),
               source);
        return false;
    }
    if (destinationElement < 0 || destinationElement >= destination->GetImageCount())
    {
        Refuse(Format("Graphics.CopyTexture called with invalid destination element index (got %i, have %i elements/layers)", destinationElement,
                      destination->GetImageCount()),
               destination);
        return false;
    }
    if (sourceMip == destinationMip && sourceElement == destinationElement && source->GetTextureID() == destination->GetTextureID())
    {
        Refuse(Format("Graphics.CopyTexture called with identical source and destination element (srcElement %i, srcMip %i, dstElement %i, dstMip %i).",
                      sourceElement, sourceMip, destinationElement, destinationMip),
               source);
        return false;
    }
    return true;
}

int32_t MipExtent(int32_t size, int32_t mip) { return std::max(size >> mip, 1); }

// The readable bytes of one mip of one element, or none.
struct MipData
{
    uint8_t* pixels = nullptr;
    TextureFormat format = kTexFormatNone;
    int32_t width = 0, height = 0;
    int64_t size = 0;

    ImageReference Image() const { return ImageReference(width, height, GetRowBytesFromWidthAndFormat(width, format), format, pixels); }
};

MipData ReadableMip(Texture* texture, int32_t element, int32_t mip)
{
    MipData result;
    const TextureElementData data = GetTextureElementData(texture, element);
    result.format = TextureFormat(data.format);
    if (data.pixels == nullptr)
        return result;
    const int32_t width = texture->GetDataWidth(), height = texture->GetDataHeight();
    result.pixels = data.pixels + CalculateImageMipsSize(width, height, result.format, mip);
    result.width = MipExtent(width, mip);
    result.height = MipExtent(height, mip);
    result.size = CalculateMipLevelSize(width, height, result.format, mip);
    return result;
}

// The whole readable block of a texture of one of the kinds that keep one, or none.
struct WholeData
{
    uint8_t* pixels = nullptr;
    uint64_t size = 0;
};

WholeData ReadableWhole(Texture* texture)
{
    WholeData result;
    if (texture->Is<Texture2D>())
    {
        Texture2D& t = static_cast<Texture2D&>(*texture);
        t.UnshareTextureData();
        if (const TextureImageData* data = t.GetImageData(); data != nullptr && data->HasBytes())
            result = {const_cast<uint8_t*>(data->GetImage(0)), data->imageSize * uint64_t(data->imageCount)};
    }
    else if (texture->Is<Texture2DArray>())
    {
        Texture2DArray& t = static_cast<Texture2DArray&>(*texture);
        result = {t.GetPixelData(), t.GetPixelData() != nullptr ? t.GetDataSize() : 0};
    }
    else if (texture->Is<Texture3D>())
    {
        Texture3D& t = static_cast<Texture3D&>(*texture);
        result = {t.GetPixelData(), t.GetPixelData() != nullptr ? t.GetDataSize() : 0};
    }
    return result;
}

bool SameReadableKind(const Texture* a, const Texture* b)
{
    return (a->Is<Texture2D>() && b->Is<Texture2D>()) || (a->Is<Texture2DArray>() && b->Is<Texture2DArray>()) ||
           (a->Is<Texture3D>() && b->Is<Texture3D>());
}

// A volume texture's element is the slice the device copies, not an element of its own.
int32_t DeviceElement(const Texture* texture, int32_t element) { return texture->GetDimension() == kDim3D ? 0 : element; }

void DeviceCopyElementMip(GfxDevice& device, Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination, int32_t destinationElement,
                          int32_t destinationMip)
{
    if (sourceMip == 0 && destinationMip == 0)
    {
        device.CopyTextureElement(source->GetTextureID(), DeviceElement(source, sourceElement), destination->GetTextureID(),
                                  DeviceElement(destination, destinationElement));
        return;
    }
    // The device's element copy takes level 0; other levels go as a region of the whole level.
    GfxTextureRegion region;
    region.sourceElement = sourceElement;
    region.sourceMip = sourceMip;
    region.width = MipExtent(source->GetDataWidth(), sourceMip);
    region.height = MipExtent(source->GetDataHeight(), sourceMip);
    region.destinationElement = destinationElement;
    region.destinationMip = destinationMip;
    device.CopyTextureRegion(source->GetTextureID(), destination->GetTextureID(), region);
}

void WarnCompressed(bool source, TextureFormat format, const Texture* context)
{
    WarningStringObject(Format("Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (%s texture format %i)",
                               source ? "source" : "destination", int(format))
                            .c_str(),
                        context->GetInstanceID());
}

bool IsDepthRenderTexture(const Texture* texture)
{
    if (!IsRenderTexture(texture))
        return false;
    const int32_t format = static_cast<const RenderTexture*>(texture)->GetDescriptor().colorFormat;
    return format == kRTFormatDepth || format == kRTFormatShadowMap;
}

// The colour format of the temporary target for each destination texture format it accepts.
int32_t ConvertTargetFormat(int32_t textureFormat)
{
    static constexpr int32_t kTable[][2] = {{2, 5}, {3, 0}, {4, 0}, {5, 0}, {6, 2}, {7, 4}, {9, 28}, {13, 5}, {15, 15}, {16, 13}, {17, 2}, {18, 14}, {19, 12}, {20, 11}, {62, 25}, {63, 16}};
    for (const auto& row : kTable)
        if (row[0] == textureFormat)
            return row[1];
    return -1;
}

bool SourceIsCube(const Texture* texture) { return texture->GetDimension() == kDimCube; }

RenderTexture* ConvertTextureToTemporary(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement)
{
    if (!ValidateCopyTextureElements(source, sourceElement, 0, destination, destinationElement, 0))
        return nullptr;
    const int32_t format = GetTextureFormatOfAnyKind(destination);
    const int32_t target = ConvertTargetFormat(format);
    if (target < 0 || !GetGraphicsCaps().IsFormatSupported(GetGraphicsFormatFromRenderTextureFormat(RenderTextureFormat(target), false), kUsageRender, 0))
    {
        Refuse(Format("Unsupported destination format in Graphics.ConvertTexture (%i). This is likely because the device does not support this format as a "
                      "rendertarget format.",
                      format),
               destination);
        return nullptr;
    }
    const int32_t destinationDimension = destination->GetDimension();
    const bool cube = SourceIsCube(source);
    // Only 2D and cube sources are drawn; anything else would be copied undrawn.
    if ((cube && destinationDimension != kDimCube && destinationDimension != kDimCubeArray) || (!cube && source->GetDimension() != 2))
    {
        Refuse(Format("Graphics.ConvertTexture called with unsupported source and destination texture types (src=%i dst=%i)", source->GetDimension(),
                      destinationDimension),
               source);
        return nullptr;
    }
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    const bool srgb = settings != nullptr && settings->GetActiveColorSpace() == 1 && destination->GetStoredColorSpace() == 1;
    uint32_t flags = kTempCreatedFromScript | kTempNoAutoMips;
    if (cube)
        flags |= kTempCube;
    if (destination->HasMipMap())
        flags |= kTempMipMap;
    RenderBufferManager* manager = GetRenderBufferManager();
    RenderTexture* temporary =
        manager != nullptr ? manager->GetTextures().GetTempBufferWithSize(destination->GetDataWidth(), destination->GetDataHeight(), 0, target, srgb ? 2 : 1, flags, 1, 0)
                           : nullptr;
    if (temporary == nullptr)
        return nullptr;

    GfxDevice& device = GetGfxDevice();
    const bool savedSRGB = device.GetSRGBWrite();
    device.SetSRGBWrite(srgb);
    IGraphicsBlit* blit = gGraphicsBlit.Get();
    if (!cube)
    {
        if (blit != nullptr)
            blit->Blit(source, temporary, 0, Vector2f(1, 1), Vector2f(0, 0), kBlitSetRenderTarget);
    }
    else
    {
        Material* material = blit != nullptr ? blit->GetBlitMaterial(kBlitMaterialConvertTexture) : nullptr;
        ShaderStateContext* context = ShaderStateContext::GetGlobal();
        const FastPropertyName faceIndex = ResolveFastPropertyName("_faceIndex");
        auto drawFace = [&](int32_t index, int32_t face) {
            if (context != nullptr)
                context->properties.SetFloat(faceIndex, 0, float(index));
            if (material != nullptr)
                blit->BlitWithMaterial(source, temporary, 0, material, 0, kBlitSetRenderTarget, face, Vector2f(1, 1), Vector2f(0, 0));
        };
        if (destinationDimension == kDimCube)
            for (int32_t face = 0; face < 6; ++face)
                drawFace(face, face);
        else
            drawFace(sourceElement, sourceElement % 6);
    }
    device.SetSRGBWrite(savedSRGB);
    return temporary;
}
} // namespace

bool CopyTextureFull(Texture* source, Texture* destination)
{
    if (!ValidateCopyTextureTextures(source, destination))
        return false;
    if (source->GetDimension() != destination->GetDimension())
    {
        Refuse(Format("Graphics.CopyTexture called with mismatching texture types (src=%i dst=%i)", source->GetDimension(), destination->GetDimension()),
               source);
        return false;
    }
    if (source->GetDataWidth() != destination->GetDataWidth() || source->GetDataHeight() != destination->GetDataHeight() ||
        source->GetImageCount() != destination->GetImageCount())
    {
        Refuse(Format("Graphics.CopyTexture called with mismatching texture sizes (src %ix%ix%i dst %ix%ix%i)", source->GetDataWidth(), source->GetDataHeight(),
                      source->GetImageCount(), destination->GetDataWidth(), destination->GetDataHeight(), destination->GetImageCount()),
               source);
        return false;
    }
    if (source->GetMipmapCount() != destination->GetMipmapCount())
    {
        Refuse(Format("Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)", source->GetMipmapCount(), destination->GetMipmapCount()),
               source);
        return false;
    }
    if (source->GetTextureID() == destination->GetTextureID())
    {
        Refuse("Graphics.CopyTexture(Texture, Texture) called with identical source and destination texture.", source);
        return false;
    }
    if (SameReadableKind(source, destination))
    {
        const WholeData from = ReadableWhole(source);
        const WholeData to = ReadableWhole(destination);
        if (from.pixels != nullptr && to.pixels != nullptr)
        {
            if (from.size != to.size)
            {
                Refuse(Format("Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are incompatible? (srcsize=%i dstsize=%i)",
                              int(from.size), int(to.size)),
                       source);
                return false;
            }
            std::memcpy(to.pixels, from.pixels, size_t(from.size));
        }
    }
    GetGfxDevice().CopyTexture(source->GetTextureID(), destination->GetTextureID());
    return true;
}

bool CopyTextureElementAllMips(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement)
{
    if (!ValidateCopyTextureElements(source, sourceElement, 0, destination, destinationElement, 0))
        return false;
    if (source->GetMipmapCount() != destination->GetMipmapCount())
    {
        Refuse(Format("Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)", source->GetMipmapCount(), destination->GetMipmapCount()),
               source);
        return false;
    }
    for (int32_t mip = 0; mip < source->GetMipmapCount(); ++mip)
        if (!CopyTextureElementMip(source, sourceElement, mip, destination, destinationElement, mip))
            return false;
    return true;
}

bool CopyTextureElementMip(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination, int32_t destinationElement,
                           int32_t destinationMip)
{
    if (!ValidateCopyTextureElements(source, sourceElement, sourceMip, destination, destinationElement, destinationMip))
        return false;
    const int32_t sourceWidth = MipExtent(source->GetDataWidth(), sourceMip), sourceHeight = MipExtent(source->GetDataHeight(), sourceMip);
    const int32_t destinationWidth = MipExtent(destination->GetDataWidth(), destinationMip);
    const int32_t destinationHeight = MipExtent(destination->GetDataHeight(), destinationMip);
    if (sourceWidth != destinationWidth || sourceHeight != destinationHeight)
    {
        Refuse(Format("Graphics.CopyTexture called with mismatching sizes (src %ix%i dst %ix%i)", sourceWidth, sourceHeight, destinationWidth,
                      destinationHeight),
               source);
        return false;
    }
    const MipData from = ReadableMip(source, sourceElement, sourceMip);
    const MipData to = ReadableMip(destination, destinationElement, destinationMip);
    if (from.pixels != nullptr && to.pixels != nullptr)
    {
        if (from.size == to.size)
            std::memmove(to.pixels, from.pixels, size_t(from.size));
        else if (IsCompressedTextureFormat(from.format))
        {
            WarnCompressed(true, from.format, source);
            return false;
        }
        else if (IsCompressedTextureFormat(to.format))
        {
            WarnCompressed(false, to.format, destination);
            return false;
        }
        else
            to.Image().BlitImage(from.Image(), kImageBlitCopy);
    }
    DeviceCopyElementMip(GetGfxDevice(), source, sourceElement, sourceMip, destination, destinationElement, destinationMip);
    return true;
}

bool CopyTextureRect(Texture* source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
                     Texture* destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationX, int32_t destinationY)
{
    if (!ValidateCopyTextureElements(source, sourceElement, sourceMip, destination, destinationElement, destinationMip))
        return false;
    if (sourceX < 0 || sourceY < 0 || width < 0 || height < 0 || destinationX < 0 || destinationY < 0)
    {
        Refuse(Format("Graphics.CopyTexture called with negative region coordinate or size (srcX %i, srcY %i, srcWidth %i, srcHeight %i, dstX %i, dstY %i)",
                      sourceX, sourceY, width, height, destinationX, destinationY),
               source);
        return false;
    }
    const int64_t sourceWidth = MipExtent(source->GetDataWidth(), sourceMip), sourceHeight = MipExtent(source->GetDataHeight(), sourceMip);
    if (int64_t(sourceX) + width > sourceWidth || int64_t(sourceY) + height > sourceHeight)
    {
        Refuse(Format("Graphics.CopyTexture called with region not fitting in source element (srcX %i, srcY %i, srcWidth %i, srcHeight %i, srcMip %i)",
                      sourceX, sourceY, width, height, sourceMip),
               source);
        return false;
    }
    const int64_t destinationWidth = MipExtent(destination->GetDataWidth(), destinationMip);
    const int64_t destinationHeight = MipExtent(destination->GetDataHeight(), destinationMip);
    if (int64_t(destinationX) + width > destinationWidth || int64_t(destinationY) + height > destinationHeight)
    {
        Refuse(Format("Graphics.CopyTexture called with region not fitting in destination element (dstX %i, dstY %i, srcWidth %i, srcHeight %i, dstMip %i)",
                      destinationX, destinationY, width, height, destinationMip),
               destination);
        return false;
    }
    const MipData from = ReadableMip(source, sourceElement, sourceMip);
    const MipData to = ReadableMip(destination, destinationElement, destinationMip);
    if (from.pixels != nullptr && to.pixels != nullptr)
    {
        if (IsCompressedTextureFormat(from.format))
            WarnCompressed(true, from.format, source);
        else if (IsCompressedTextureFormat(to.format))
            WarnCompressed(false, to.format, destination);
        else
            to.Image().ClipImage(destinationX, destinationY, width, height).BlitImage(from.Image().ClipImage(sourceX, sourceY, width, height), kImageBlitCopy);
    }
    GfxDevice& device = GetGfxDevice();
    if (IsDepthRenderTexture(source))
    {
        if (width != sourceWidth || height != sourceHeight || destinationX != 0 || destinationY != 0)
        {
            Refuse("Graphics.CopyTexture called with depth resource with region not fitting whole subresource", source);
            return false;
        }
        DeviceCopyElementMip(device, source, sourceElement, sourceMip, destination, destinationElement, destinationMip);
        return true;
    }
    GfxTextureRegion region;
    region.sourceElement = sourceElement;
    region.sourceMip = sourceMip;
    region.sourceX = sourceX;
    region.sourceY = sourceY;
    region.width = width;
    region.height = height;
    region.destinationElement = destinationElement;
    region.destinationMip = destinationMip;
    region.destinationX = destinationX;
    region.destinationY = destinationY;
    device.CopyTextureRegion(source->GetTextureID(), destination->GetTextureID(), region);
    return true;
}

bool ConvertTexture(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement)
{
    if ((GetGraphicsCaps().copyTextureSupport & kCopyTextureConvertSupport) == 0)
    {
        Refuse("Graphics.ConvertTexture is not supported on the target device.", destination);
        return false;
    }
    if (destination != nullptr && IsRenderTexture(destination))
    {
        Refuse("Graphics.ConvertTexture called with a RenderTexture destination.  Please use Graphics.Blit instead.", destination);
        return false;
    }
    if (!ValidateCopyTextureTextures(source, destination))
        return false;
    RenderTexture* temporary = ConvertTextureToTemporary(source, sourceElement, destination, destinationElement);
    if (temporary == nullptr)
        return false;
    GfxDevice& device = GetGfxDevice();
    if (destination->HasMipMap())
    {
        GenerateMips(*temporary);
        for (int32_t mip = 0; mip < destination->GetMipmapCount(); ++mip)
            DeviceCopyElementMip(device, temporary, sourceElement, mip, destination, destinationElement, mip);
    }
    else
        DeviceCopyElementMip(device, temporary, 0, 0, destination, destinationElement, 0);
    GetRenderBufferManager()->GetTextures().ReleaseTempBuffer(temporary);
    return true;
}
