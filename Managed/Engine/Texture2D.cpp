#include "Managed/Engine/Texture2D.h"

namespace VexalEngine
{
void Texture2D::Ctor(int32_t width, int32_t height, TextureFormat format, bool mipChain, bool linear, void* nativeTexture)
{
    Texture::Ctor();
    if (!ValidateFormat(format))
        return;
    const Experimental::Rendering::GraphicsFormat graphicsFormat = Experimental::Rendering::GraphicsFormatUtility::GetGraphicsFormat(format, !linear);
    if (!icalls::Texture2D_Internal_CreateImpl(this, width, height, int32_t(graphicsFormat), int32_t(CreationFlags(format, mipChain)), nativeTexture))
        Object::RaiseVexalException(kCreationFailed);
}

void Texture2D::RequireReadable()
{
    if (!get_isReadable())
        vexrt::Raise(CreateNonReadableException(this));
}
} // namespace VexalEngine
