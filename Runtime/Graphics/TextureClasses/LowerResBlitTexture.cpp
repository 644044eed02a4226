#include "Runtime/Graphics/TextureClasses/LowerResBlitTexture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Misc/ScreenManager.h"

VX_IMPLEMENT_OBJECT(LowerResBlitTexture, LowerResBlitTexture, kTypeSealed);

void LowerResBlitTexture::CleanupBeforeDestroy()
{
    // The table must stop pointing at the shell's surface before the ID can be handed out again;
    // a device that made its own record for the blit frees it (the GL texture is the shell's).
    if (GfxDevice* device = GetUncheckedRealGfxDevice())
        device->UnregisterNativeTexture(GetTextureID());
    UpdateResource(GetTextureID(), nullptr);
    Texture::CleanupBeforeDestroy();
}

LowerResBlitTexture* GetLowerResBlitTexture()
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return nullptr;
    LowerResBlitTexture*& texture = screen->LowerResBlitTextureField();
    if (texture == nullptr)
    {
        texture = CreateObjectFromCode<LowerResBlitTexture>(kInitAfterLoadInstantiate, kMemBaseObject);
        texture->SetHideFlags(61);
    }
    return texture;
}
