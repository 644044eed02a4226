#include "Runtime/Interfaces/ISpriteServices.h"

Slot<ISpriteServices> gSpriteServices("ISpriteServices");
