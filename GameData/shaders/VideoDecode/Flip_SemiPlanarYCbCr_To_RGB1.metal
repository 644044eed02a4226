// Luma and interleaved chroma to opaque RGB, turned the right way up.
#define DECODE_FLIP
#define DECODE_SEMIPLANAR
#include "shaders/VideoDecode/VideoDecode.metal"
