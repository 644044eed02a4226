#pragma once
// What the environment tests share: the gamma-to-linear step worked out independently of the
// engine's, a bake-type check that makes environment lighting realtime, and one frame's
// environment step through to the kit.
#include <cmath>
#include <cstdint>
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/Graphics/Texture/GISettings.h"

namespace environmenttest
{
inline float Linear(float c)
{
    return c <= 0.04045f ? c / 12.92f : c < 1.0f ? std::pow((c + 0.055f) / 1.055f, 2.4f)
                                    : c == 1.0f  ? 1.0f
                                                 : std::pow(c, 2.2f);
}

inline bool RealtimeSupported(int32_t bakeType) { return bakeType == kLightmapBakeTypeRealtime; }

// The kit's environment after the manager's environment step; null when it has none.
inline const host::gi::Enlighten::Environment* UpdateAndFindEnvironment(EnlightenRuntimeManager& manager)
{
    HLRTManager* kit = manager.GetUpdateManager();
    manager.UpdateEnvironment();
    kit->FlushCommands();
    return kit->FindEnvironment(manager.GetEnvironmentGuid());
}
} // namespace environmenttest
