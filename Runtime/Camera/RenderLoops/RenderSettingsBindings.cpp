#include "Runtime/Camera/RenderLoops/RenderSettingsBindings.h"
#include "Runtime/Camera/RenderLoops/RenderSettings.h"

namespace RenderSettingsBindings
{
namespace
{
template <class T, class Read>
T OfActive(Read read, T absent)
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? read(*settings) : absent;
}
} // namespace

ScriptingBool get_fog()
{
    return OfActive<ScriptingBool>([](const RenderSettings& s) { return ScriptingBool(s.GetUseFog() ? 1 : 0); }, 0);
}
float get_fogStartDistance()
{
    return OfActive([](const RenderSettings& s) { return s.GetLinearFogStart(); }, 0.0f);
}
float get_fogEndDistance()
{
    return OfActive([](const RenderSettings& s) { return s.GetLinearFogEnd(); }, 0.0f);
}
int32_t get_fogMode()
{
    return OfActive([](const RenderSettings& s) { return s.GetFogMode(); }, int32_t(0));
}
void get_fogColor_Injected(ColorRGBAf* out)
{
    *out = OfActive([](const RenderSettings& s) { return s.GetFogColor(); }, ColorRGBAf(0, 0, 0, 0));
}
float get_fogDensity()
{
    return OfActive([](const RenderSettings& s) { return s.GetFogDensity(); }, 0.0f);
}
} // namespace RenderSettingsBindings
