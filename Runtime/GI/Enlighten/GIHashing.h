#pragma once
// The quantised hashing realtime GI uses to notice that a light or the sun moved.
#include <cmath>
#include <cstdint>
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/SpookyHash.h"

// x x 1000 + 0.5 truncated toward zero, saturated to the int32 range; NaN gives 0.
inline int32_t QuantizeForHash(float x)
{
    const float v = x * 1000.0f + 0.5f;
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(v);
}

// The quantised values hashed from seeds (0, 0).
inline Hash128 HashQuantizedFloats(const float* values, int count)
{
    int32_t quantized[16];
    for (int i = 0; i < count; ++i)
        quantized[i] = QuantizeForHash(values[i]);
    return SpookyHash::Hash128Of(quantized, sizeof(int32_t) * size_t(count));
}
