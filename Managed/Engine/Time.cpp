#include "Managed/Engine/Time.h"

namespace VexalEngine
{
float Time::get_time() { return icalls::Time_get_time(); }
float Time::get_deltaTime() { return icalls::Time_get_deltaTime(); }
float Time::get_unscaledTime() { return icalls::Time_get_unscaledTime(); }
float Time::get_unscaledDeltaTime() { return icalls::Time_get_unscaledDeltaTime(); }
float Time::get_fixedDeltaTime() { return icalls::Time_get_fixedDeltaTime(); }
float Time::get_maximumDeltaTime() { return icalls::Time_get_maximumDeltaTime(); }
float Time::get_smoothDeltaTime() { return icalls::Time_get_smoothDeltaTime(); }
float Time::get_maximumParticleDeltaTime() { return icalls::Time_get_maximumParticleDeltaTime(); }
float Time::get_timeScale() { return icalls::Time_get_timeScale(); }
void Time::set_timeScale(float value) { icalls::Time_set_timeScale(value); }
int32_t Time::get_frameCount() { return icalls::Time_get_frameCount(); }
float Time::get_realtimeSinceStartup() { return icalls::Time_get_realtimeSinceStartup(); }
} // namespace VexalEngine
