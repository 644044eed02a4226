#include "Runtime/Graphics/TextureClasses/TextureElementData.h"
#include "Runtime/Graphics/TextureClasses/ArrayTextures.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Graphics/TextureClasses/Texture3D.h"

namespace
{
int32_t Texture2DFormat(const Texture2D& texture)
{
    if (const TextureImageData* data = texture.GetImageData())
        return data->format;
    const TextureFormat stored = texture.GetTextureFormat();
    return stored == TextureFormat(-1) ? kTexFormatARGB32 : stored;
}
} // namespace

int32_t GetTextureFormatOfAnyKind(const Texture* texture)
{
    if (texture == nullptr)
        return -1;
    if (texture->Is<Texture2D>())
        return Texture2DFormat(static_cast<const Texture2D&>(*texture));
    if (texture->Is<Texture2DArray>() || texture->Is<CubemapArray>())
        return static_cast<const ArrayTextureBase&>(*texture).GetTextureFormat();
    if (texture->Is<Texture3D>())
        return static_cast<const Texture3D&>(*texture).GetTextureFormat();
    return -1;
}

TextureElementData GetTextureElementData(Texture* texture, int32_t element)
{
    TextureElementData result;
    if (texture == nullptr)
        return result;
    if (texture->Is<Texture2D>())
    {
        Texture2D& t = static_cast<Texture2D&>(*texture);
        t.UnshareTextureData();
        const TextureImageData* data = t.GetImageData();
        if (data != nullptr && data->HasBytes())
            result.pixels = const_cast<uint8_t*>(data->GetImage(0)) + uint64_t(element) * data->imageSize;
        result.format = Texture2DFormat(t);
    }
    else if (texture->Is<Texture2DArray>())
    {
        Texture2DArray& t = static_cast<Texture2DArray&>(*texture);
        if (uint8_t* pixels = t.GetPixelData())
            result.pixels = pixels + uint64_t(element) * t.GetElementSize();
        result.format = t.GetTextureFormat();
    }
    else if (texture->Is<Texture3D>())
    {
        Texture3D& t = static_cast<Texture3D&>(*texture);
        result.pixels = t.GetPixelData();
        result.format = t.GetTextureFormat();
    }
    return result;
}
