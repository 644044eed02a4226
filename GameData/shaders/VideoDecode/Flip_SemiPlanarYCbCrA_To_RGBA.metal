// Luma with alpha in its right half and interleaved chroma, turned the right way up.
#define DECODE_FLIP
#define DECODE_SEMIPLANAR
#define DECODE_ALPHA
#include "shaders/VideoDecode/VideoDecode.metal"
