#pragma once
// The back ends the platform layer links, reached by the player's device creation through one
// interface: each call makes the real device of its API or answers null when it cannot start.
#include <cstdint>
#include "Runtime/Utilities/Slot.h"

class GfxDevice;

class IGfxDeviceFactory
{
public:
    virtual ~IGfxDeviceFactory() = default;
    // The OpenGL ES device for a device kind (8, 11 or 17).
    virtual GfxDevice* CreateGLES(int32_t kind) = 0;
    // The Metal device (kind 16).
    virtual GfxDevice* CreateMetal() = 0;
};

extern Slot<IGfxDeviceFactory> gGfxDeviceFactory;
