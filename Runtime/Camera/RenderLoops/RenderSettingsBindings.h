#pragma once
// Native halves of the managed render settings' fog properties, read from the active scene's
// settings; with no scene loaded they answer fog off and zeros.
#include <cstdint>
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Math/Color.h"

namespace RenderSettingsBindings
{
ScriptingBool get_fog();
VX_INTERNAL_CALL("VexalEngine.RenderSettings::get_fog", get_fog);
float get_fogStartDistance();
VX_INTERNAL_CALL("VexalEngine.RenderSettings::get_fogStartDistance", get_fogStartDistance);
float get_fogEndDistance();
VX_INTERNAL_CALL("VexalEngine.RenderSettings::get_fogEndDistance", get_fogEndDistance);
int32_t get_fogMode();
VX_INTERNAL_CALL("VexalEngine.RenderSettings::get_fogMode", get_fogMode);
void get_fogColor_Injected(ColorRGBAf* out);
VX_INTERNAL_CALL("VexalEngine.RenderSettings::get_fogColor_Injected", get_fogColor_Injected);
float get_fogDensity();
VX_INTERNAL_CALL("VexalEngine.RenderSettings::get_fogDensity", get_fogDensity);
} // namespace RenderSettingsBindings
