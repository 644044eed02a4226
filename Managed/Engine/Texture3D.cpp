#include "Managed/Engine/Texture3D.h"

namespace VexalEngine
{
namespace
{
using Experimental::Rendering::FormatUsage;
using Experimental::Rendering::GraphicsFormatUtility;
} // namespace

void Texture3D::Ctor(int32_t width, int32_t height, int32_t depth, GraphicsFormat format, TextureCreationFlags flags)
{
    Texture::Ctor();
    if (!ValidateFormat(format, FormatUsage::Sample))
        return;
    Internal_Create(this, width, height, depth, format, flags);
}

void Texture3D::Ctor(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipChain)
{
    Texture::Ctor();
    if (!ValidateFormat(format))
        return;
    Internal_Create(this, width, height, depth, GraphicsFormatUtility::GetGraphicsFormat(format, false), MipChainFlags(mipChain));
}

void Texture3D::Internal_Create(Texture3D* mono, int32_t width, int32_t height, int32_t depth, GraphicsFormat format, TextureCreationFlags flags)
{
    if (!icalls::Texture3D_Internal_CreateImpl(mono, width, height, depth, int32_t(format), int32_t(flags)))
        Object::RaiseVexalException(kCreationFailed);
}

void Texture2DArray::Ctor(int32_t width, int32_t height, int32_t depth, GraphicsFormat format, TextureCreationFlags flags)
{
    Texture::Ctor();
    if (!ValidateFormat(format, FormatUsage::Sample))
        return;
    Internal_Create(this, width, height, depth, format, flags);
}

void Texture2DArray::Ctor(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipChain, bool linear)
{
    Texture::Ctor();
    if (!ValidateFormat(format))
        return;
    Internal_Create(this, width, height, depth, GraphicsFormatUtility::GetGraphicsFormat(format, !linear), MipChainFlags(mipChain));
}

void Texture2DArray::Internal_Create(Texture2DArray* mono, int32_t width, int32_t height, int32_t depth, GraphicsFormat format, TextureCreationFlags flags)
{
    if (!icalls::Texture2DArray_Internal_CreateImpl(mono, width, height, depth, int32_t(format), int32_t(flags)))
        Object::RaiseVexalException("Failed to create 2D array texture because of invalid parameters.");
}
} // namespace VexalEngine
