#pragma once
// How a point or spot light's intensity falls off over its normalised range: the light
// textures and the realtime GI falloff table sample this curve.

// 1 / (1 + 25 x) for x = d^2 / range^2, faded linearly to 0 between x = 0.64 and x = 1; 0 beyond.
inline float LightAttenuationFalloff(float x)
{
    // The single-precision neighbours of 0.64 and of 1 - 0.64.
    const float kFadeStart = 0.64000005f, kFadeLength = 0.35999995f;
    const float value = 1.0f / (1.0f + 25.0f * x);
    if (x < kFadeStart)
        return value;
    if (x > 1.0f)
        return 0.0f;
    return value * (1.0f - (x - kFadeStart) / kFadeLength);
}
