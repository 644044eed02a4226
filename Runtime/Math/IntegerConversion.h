#pragma once
// Float to integer conversions that stay defined for every input.
#include <cmath>
#include <cstdint>

// Float to int32 as the device converts: truncation, saturating at the int32 range, NaN as 0
// (a plain C++ cast of an out-of-range value is undefined).
inline int32_t TruncateToInt32(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return int32_t(v);
}

// The same for int64, as tile and cell counts need.
inline int64_t TruncateToInt64(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 9223372036854775807.0)
        return INT64_MAX;
    if (v <= -9223372036854775808.0)
        return INT64_MIN;
    return int64_t(v);
}

// Rounds half up in float arithmetic (floor(v + 0.5f)), saturating as TruncateToInt32 does.
inline int32_t RoundHalfUpToInt32(float v) { return TruncateToInt32(std::floor(v + 0.5f)); }
