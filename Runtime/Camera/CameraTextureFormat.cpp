#include "Runtime/Camera/CameraTextureFormat.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/IXRCameraDevice.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

namespace
{
constexpr int32_t kFormatARGBHalf = 2, kFormatDefault = 7, kFormatARGB2101010 = 8, kFormatRGB111110Float = 22;
constexpr int32_t kGraphicsHalf4 = 48, kGraphicsB10G11R11 = 74, kGraphicsA2B10G10R10 = 75;
constexpr int32_t kRendererGLES2 = 8;

bool CanRender(int32_t graphicsFormat) { return (GetGraphicsCaps().formatUsage[graphicsFormat] >> kUsageRender & 1u) != 0; }
} // namespace

int32_t ChooseCameraRenderTextureFormat(bool allowHDR, bool multisampled, uint32_t options)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const TierGraphicsSettings* tier = settings != nullptr ? &settings->GetTierSettings(GetGraphicsCaps().activeTier) : nullptr;
    GfxDevice* device = GetUncheckedGfxDevice();
    const bool gles2Multisampled = device != nullptr && device->GetRenderer() == kRendererGLES2 && multisampled;
    if (tier != nullptr && tier->useHDR && allowHDR && !gles2Multisampled)
    {
        if (tier->hdrMode == 1 && CanRender(kGraphicsHalf4))
            return kFormatARGBHalf;
        if (tier->hdrMode == 2 && CanRender(kGraphicsB10G11R11))
            return kFormatRGB111110Float;
        if (CanRender(kGraphicsHalf4))
            return kFormatARGBHalf;
        options = 3;
    }
    if ((options & kCameraFormatAllowDefault) == 0)
    {
        if (CanRender(kGraphicsA2B10G10R10))
            return kFormatARGB2101010;
        options = 3;
    }
    IXRCameraDevice* xr = gXRCameraDevice.Get();
    if (xr == nullptr)
        return kFormatDefault;
    const int32_t eye = xr->GetEyeTextureDescriptor().colorFormat;
    return eye != 0 ? eye : kFormatDefault;
}
