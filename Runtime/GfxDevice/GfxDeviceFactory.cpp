#include "Runtime/GfxDevice/GfxDeviceFactory.h"

Slot<IGfxDeviceFactory> gGfxDeviceFactory("GfxDeviceFactory");
