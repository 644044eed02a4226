#include "Runtime/ParticleSystem/ParticleCurveKernels.h"
#include <cmath>

ScaleOffset InverseLerpScaleOffset(float minimum, float maximum)
{
    const float span = maximum - minimum;
    if (std::fabs(span) < 1e-9f)
        return {0.0f, 1.0f};
    const float scale = 1.0f / span;
    return {scale, -minimum * scale};
}
