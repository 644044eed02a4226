// What the engine's rect transforms ask of scripting: re-applying driven values through the
// managed event, and the size of a sprite renderer on the same game object.
#pragma once
#include "Runtime/Transform/RectTransform.h"

namespace VexalEngine
{
IRectTransformScripting& GetRectTransformScripting();
} // namespace VexalEngine
