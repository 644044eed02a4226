#include "Runtime/ParticleSystem/ParticleCurveKernels.h"
#include <cmath>

ScaleOffset InverseLerpScaleOffset(float minimum, float maximum)
{
    const float span = maximum - minimum;
    if (std::fabs(span) < 1e-9f)
        return {minimum, -minimum * minimum};
    const float scale = 1.0f / span;
    return {scale, -minimum * scale};
}
