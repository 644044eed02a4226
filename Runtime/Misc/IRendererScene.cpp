#include "Runtime/Misc/IRendererScene.h"

Slot<IRendererScene> gRendererScene("IRendererScene");
