#pragma once
// Texture copies on the device (whole textures, one element with one or all mips, regions) that
// keep the readable CPU copy of the destination in step, and the format conversion that draws a
// source into a temporary render texture of the destination's format and copies that. Each
// checks its arguments in a fixed order, logs the first failure and answers false.
#include <cstdint>

class Texture;

bool CopyTextureFull(Texture* source, Texture* destination);
bool CopyTextureElementAllMips(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement);
bool CopyTextureElementMip(Texture* source, int32_t sourceElement, int32_t sourceMip, Texture* destination, int32_t destinationElement,
                           int32_t destinationMip);
bool CopyTextureRect(Texture* source, int32_t sourceElement, int32_t sourceMip, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height,
                     Texture* destination, int32_t destinationElement, int32_t destinationMip, int32_t destinationX, int32_t destinationY);
bool ConvertTexture(Texture* source, int32_t sourceElement, Texture* destination, int32_t destinationElement);
