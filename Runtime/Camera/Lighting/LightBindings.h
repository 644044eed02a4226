#pragma once
// The managed light's six calls, under their managed names; the natives live with the light.
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

VX_INTERNAL_CALL("VexalEngine.Light::get_color_Injected", Light_CUSTOM_get_color_Injected);
VX_INTERNAL_CALL("VexalEngine.Light::set_color_Injected", Light_CUSTOM_set_color_Injected);
VX_INTERNAL_CALL("VexalEngine.Light::get_intensity", Light_Get_Custom_PropIntensity);
VX_INTERNAL_CALL("VexalEngine.Light::set_intensity", Light_Set_Custom_PropIntensity);
VX_INTERNAL_CALL("VexalEngine.Light::get_shadowStrength", Light_Get_Custom_PropShadowStrength);
VX_INTERNAL_CALL("VexalEngine.Light::set_shadowStrength", Light_Set_Custom_PropShadowStrength);
