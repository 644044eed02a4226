#pragma once
// Native halves of the internal calls of the managed quality settings.
#include <cstdint>
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

namespace QualitySettingsBindings
{
void set_vSyncCount(int32_t value);
VX_INTERNAL_CALL("VexalEngine.QualitySettings::set_vSyncCount", set_vSyncCount);
// The project's colour space, from the player settings.
int32_t get_activeColorSpace();
VX_INTERNAL_CALL("VexalEngine.QualitySettings::get_activeColorSpace", get_activeColorSpace);
} // namespace QualitySettingsBindings
