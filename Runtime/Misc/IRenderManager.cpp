#include "Runtime/Misc/IRenderManager.h"

Slot<IRenderManager> gRenderManager("IRenderManager");
