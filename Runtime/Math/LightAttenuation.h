#pragma once
// How a point or spot light's intensity falls off over its normalised range: the light
// textures sample this curve.

// 1 / (1 + 25 x), faded linearly to 0 between x = 0.64 and x = 1; 0 beyond.
inline float LightAttenuationFalloff(float x)
{
    if (x >= 1.0f)
        return 0.0f;
    const float value = 1.0f / (1.0f + 25.0f * x);
    const float kFadeStart = 0.64f;
    return x > kFadeStart ? value * (1.0f - (x - kFadeStart) / (1.0f - kFadeStart)) : value;
}
