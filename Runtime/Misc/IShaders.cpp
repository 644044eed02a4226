#include "Runtime/Misc/IShaders.h"

Slot<IShaders> gShaders("IShaders");
