#pragma once
// The screen as scripts see it: its size, density, resolutions and fullscreen mode. The
// platform layer's screen manager provides it; without it the screen is 0 by 0, windowed, and
// requests go nowhere.
#include <cstdint>
#include "Runtime/Export/Resolution.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Slot.h"

class IPlatformScreen
{
public:
    virtual ~IPlatformScreen() = default;
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    virtual float GetDPI() = 0;
    virtual void GetCurrentResolution(Resolution& out) = 0;
    virtual int32_t GetCurrentFullscreenMode() = 0;   // the mode the screen manager reports
    virtual int32_t GetRequestedFullscreenMode() = 0; // -1: none requested
    virtual void RequestFullscreenMode(int32_t mode) = 0;
    virtual void RequestResolution(int32_t width, int32_t height, int32_t fullscreenMode, int32_t preferredRefreshRate) = 0;
    virtual void GetResolutions(dynamic_array<Resolution>& out) = 0;
};

extern Slot<IPlatformScreen> gPlatformScreen;
