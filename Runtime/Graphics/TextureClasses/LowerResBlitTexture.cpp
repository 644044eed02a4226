#include "Runtime/Graphics/TextureClasses/LowerResBlitTexture.h"
#include "Runtime/GfxDevice/GfxDeviceIds.h"

VX_IMPLEMENT_OBJECT(LowerResBlitTexture, LowerResBlitTexture, kTypeSealed);

void LowerResBlitTexture::CleanupBeforeDestroy()
{
    // The table must stop pointing at the shell's surface before the ID can be handed out again.
    UpdateResource(GetTextureID(), nullptr);
    Texture::CleanupBeforeDestroy();
}
