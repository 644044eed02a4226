#include "Runtime/GfxDevice/MainContextGLES.h"

Slot<IMainContextGLES> gMainContextGLES("MainContextGLES");
Slot<int32_t()> gSelectedRenderingAPI("SelectedRenderingAPI");
