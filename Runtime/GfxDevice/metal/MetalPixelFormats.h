#pragma once
// Translations between the engine's texture, render texture and depth codes and the GPU
// framework's pixel formats, and the per-format facts the Metal back end needs. Pure look-ups.
#include <cstdint>

// The pixel format of a texture asset; `uploadFormat` is the texture format the data must be
// converted to before upload (the input when none is needed). 0 when the format has none.
uint32_t TextureFormatToMetal(int32_t textureFormat, bool sRGB, int32_t* uploadFormat);
// The pixel format of a colour render surface; 0 outside the table.
uint32_t RenderTextureFormatToMetal(int32_t renderTextureFormat, bool sRGB);
uint32_t DepthCodeToMetal(int32_t depthCode);
uint32_t StencilCodeToMetal(int32_t depthCode);
int32_t MetalToDepthCode(uint32_t pixelFormat);
int32_t MetalToRenderTextureFormat(uint32_t pixelFormat);
int32_t MetalToTextureFormat(uint32_t pixelFormat);
uint32_t MetalBytesPerPixel(uint32_t pixelFormat);
uint32_t MetalMinimumCopySize(uint32_t pixelFormat);
bool IsMetalFormatRenderable(uint32_t pixelFormat);
bool IsMetalFormatBlendable(uint32_t pixelFormat);
