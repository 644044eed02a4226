#pragma once
// What a device receives for one asynchronous readback: the source (a texture ID or a compute
// buffer's GPU buffer ID), the CPU destination and the region to copy.
#include <cstdint>

struct GfxReadbackRequest
{
    uint32_t sourceID = 0;
    void* destination = nullptr;
    uint32_t graphicsFormat = 0; // 0 for buffers
    uint32_t kind = 0;           // 0 buffer, 1 2D, 2 3D, 3 cube, 4 2D array, 5 cube array
    uint32_t x = 0, y = 0, z = 0;
    uint32_t width = 0, height = 0, depth = 0;
    uint32_t mipIndex = 0;
};
typedef GfxReadbackRequest AsyncReadbackDescriptor;
