#pragma once
// The platform's installed fonts and fallback names as the text module asks for them.
#include "Modules/TextRendering/Public/TextRenderingServices.h"

TextRendering::ISystemFonts& GetPlatformSystemFonts();
