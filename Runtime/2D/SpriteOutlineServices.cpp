#include "Runtime/2D/SpriteOutlineServices.h"

Slot<SpriteOutlineFromTexture> gSpriteOutlineFromTexture("SpriteOutlineFromTexture", SlotUse::kExpected);
Slot<SpriteOutlineFromMesh> gSpriteOutlineFromMesh("SpriteOutlineFromMesh", SlotUse::kExpected);
