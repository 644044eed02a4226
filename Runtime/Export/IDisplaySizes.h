#pragma once
// The sizes of a display's system surface and of its rendering surface, from the display
// manager. False when no connection is registered for the display.
#include <cstdint>
#include "Runtime/Utilities/Slot.h"

class IDisplaySizes
{
public:
    virtual ~IDisplaySizes() = default;
    virtual bool GetSystemSize(void* display, int32_t& width, int32_t& height) = 0;
    virtual bool GetRenderingSize(void* display, int32_t& width, int32_t& height) = 0;
};

extern Slot<IDisplaySizes> gDisplaySizes;
