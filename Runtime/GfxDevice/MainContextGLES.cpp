#include "Runtime/GfxDevice/MainContextGLES.h"

Slot<IMainContextGLES> gMainContextGLES("MainContextGLES");
Slot<int32_t()> gSelectedRenderingAPI("SelectedRenderingAPI");
Slot<GfxDevice*(int32_t kind)> gCreateGfxDeviceGLES("CreateGfxDeviceGLES");
