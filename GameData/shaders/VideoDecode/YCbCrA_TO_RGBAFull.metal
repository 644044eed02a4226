// Three planes with full-range alpha in the luma's right half.
#define DECODE_PLANAR
#define DECODE_ALPHA
#define DECODE_FULL_RANGE_ALPHA
#include "shaders/VideoDecode/VideoDecode.metal"
