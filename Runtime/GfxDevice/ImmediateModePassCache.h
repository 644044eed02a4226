#pragma once
// The immediate-mode drawing code remembers the shader and pass it last set up; a shader whose
// runtime form goes away clears the pass so the next draw sets it up again.
#include <cstdint>

struct ImmediateModePassCache
{
    int32_t shaderInstanceID = 0;
    int32_t passResult = -1;
};

ImmediateModePassCache& GetImmediateModePassCache();

// Forgets the pass when the cache names this shader.
inline void ForgetImmediateModePass(int32_t shaderInstanceID)
{
    ImmediateModePassCache& cache = GetImmediateModePassCache();
    if (cache.shaderInstanceID == shaderInstanceID)
        cache.passResult = -1;
}
