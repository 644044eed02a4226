#include "Runtime/Misc/GfxDeviceFactory.h"

Slot<IGfxDeviceFactory> gGfxDeviceFactory("GfxDeviceFactory");
