// The immediate-mode GUI as scripts see it ("VexalEngine.IMGUIModule.dll").
#pragma once
#include "Managed/Engine/TextRendering/TextRendering.h"

namespace VexalEngine
{
inline constexpr const char* kIMGUIModuleImage = "VexalEngine.IMGUIModule.dll";
} // namespace VexalEngine
