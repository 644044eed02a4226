#include "Runtime/GfxDevice/IShaders.h"

Slot<IShaders> gShaders("IShaders");
