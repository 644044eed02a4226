#include "Runtime/Camera/RenderLoops/RenderSettings.h"
#include "Runtime/GI/Enlighten/EnvironmentInput.h"

bool CaptureSkybox(int32_t resolution, float* buffer, const RenderSettings& settings) { return false; }
