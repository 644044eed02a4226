#include "Managed/Engine/Cubemap.h"

namespace VexalEngine
{
namespace
{
using Experimental::Rendering::FormatUsage;
using Experimental::Rendering::GraphicsFormatUtility;
} // namespace

void Cubemap::Ctor(int32_t width, GraphicsFormat format, TextureCreationFlags flags)
{
    Texture::Ctor();
    if (!ValidateFormat(format, FormatUsage::Sample))
        return;
    Internal_Create(this, width, format, flags, nullptr);
}

void Cubemap::Ctor(int32_t width, TextureFormat format, bool mipChain, void* nativeTexture)
{
    Texture::Ctor();
    if (!ValidateFormat(format))
        return;
    Internal_Create(this, width, GraphicsFormatUtility::GetGraphicsFormat(format, false), MipChainFlags(mipChain), nativeTexture);
}

void Cubemap::Internal_Create(Cubemap* mono, int32_t width, GraphicsFormat format, TextureCreationFlags flags, void* nativeTexture)
{
    if (!icalls::Cubemap_Internal_CreateImpl(mono, width, int32_t(format), int32_t(flags), nativeTexture))
        Object::RaiseVexalException(kCreationFailed);
}

void CubemapArray::Ctor(int32_t faceSize, int32_t cubemapCount, GraphicsFormat format, TextureCreationFlags flags)
{
    Texture::Ctor();
    if (!ValidateFormat(format, FormatUsage::Sample))
        return;
    Internal_Create(this, faceSize, cubemapCount, format, flags);
}

void CubemapArray::Ctor(int32_t faceSize, int32_t cubemapCount, TextureFormat format, bool mipChain, bool linear)
{
    Texture::Ctor();
    if (!ValidateFormat(format))
        return;
    Internal_Create(this, faceSize, cubemapCount, GraphicsFormatUtility::GetGraphicsFormat(format, !linear), MipChainFlags(mipChain));
}

void CubemapArray::Internal_Create(CubemapArray* mono, int32_t faceSize, int32_t cubemapCount, GraphicsFormat format, TextureCreationFlags flags)
{
    if (!icalls::CubemapArray_Internal_CreateImpl(mono, faceSize, cubemapCount, int32_t(format), int32_t(flags)))
        Object::RaiseVexalException(kCreationFailed);
}

} // namespace VexalEngine
