#pragma once
// Reciprocal and reciprocal-square-root estimates with the same bits on every machine, in
// place of the processor's estimate instructions (whose bits differ between vendors). Each
// is an integer first guess refined by Newton steps (one for the root, two for the reciprocal);
// callers refine further as their kernels require. Relative error below 2e-3 for normal
// positive inputs.
#include <emmintrin.h>
#include <cstdint>
#include <cstring>

inline float ReciprocalSqrtEstimate(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    bits = 0x5F375A86u - (bits >> 1);
    float e;
    std::memcpy(&e, &bits, 4);
    return e * (1.5f - 0.5f * x * e * e);
}

inline float ReciprocalEstimate(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    bits = 0x7EF311C3u - bits;
    float e;
    std::memcpy(&e, &bits, 4);
    e = e * (2.0f - x * e);
    return e * (2.0f - x * e);
}

// The same four at a time, element for element equal to the scalar forms.
inline __m128 ReciprocalSqrtEstimate4(__m128 x)
{
    const __m128 e = _mm_castsi128_ps(_mm_sub_epi32(_mm_set1_epi32(0x5F375A86), _mm_srli_epi32(_mm_castps_si128(x), 1)));
    const __m128 xee = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), x), e), e);
    return _mm_mul_ps(e, _mm_sub_ps(_mm_set1_ps(1.5f), xee));
}

inline __m128 ReciprocalEstimate4(__m128 x)
{
    __m128 e = _mm_castsi128_ps(_mm_sub_epi32(_mm_set1_epi32(0x7EF311C3), _mm_castps_si128(x)));
    e = _mm_mul_ps(e, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(x, e)));
    return _mm_mul_ps(e, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(x, e)));
}
