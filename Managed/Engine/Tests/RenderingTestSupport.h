// Fakes of the graphics natives that the texture, compute and rendering-hook tests share; each
// records its call in the managed-engine journal.
#pragma once
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"

namespace managedtests
{
// Graphics formats: texture format f maps to 100 + f, plus 1000 when sRGB. Supported: graphics
// formats other than 99, texture format 4; compressed: texture format 10.
void InstallRenderingFakes();
} // namespace managedtests
