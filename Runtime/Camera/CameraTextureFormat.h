#pragma once
// The colour format a camera's intermediate and effect textures render in: an HDR format the
// tier and the device allow, else a packed 32-bit one, else the default.
#include <cstdint>

enum CameraTextureFormatOptions : uint32_t
{
    kCameraFormatAllowDefault = 1u << 0,
    kCameraFormatNoHDR = 1u << 1,
};

// A render-texture format code (2 ARGBHalf, 22 RGB111110Float, 8 ARGB2101010, 7 default).
int32_t ChooseCameraRenderTextureFormat(bool allowHDR, bool multisampled, uint32_t options);
