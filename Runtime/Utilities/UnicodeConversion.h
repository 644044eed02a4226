#pragma once
// Lenient conversion between UTF-8 engine text and UTF-16 text layout and managed
// strings. Neither produces surrogate pairs from UTF-8 nor rejects UTF-16.
#include <cstddef>
#include <cstdint>

// `output` has room for one unit per input byte. A sequence cut off by the end stops the
// conversion with success; an ill-formed one fails with a count of 0. Surrogate code points
// and those above U+FFFF become U+FFFD.
bool ConvertUTF8ToUTF16(const char* source, size_t length, uint16_t* output, int* outLength);
// `output` has room for 4 bytes per unit. Pairs join; a lone surrogate becomes U+FFFD.
bool ConvertUTF16ToUTF8(const uint16_t* source, size_t count, char* output, size_t* outBytes);
