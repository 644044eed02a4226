// Three planes with video-range alpha in the luma's right half.
#define DECODE_PLANAR
#define DECODE_ALPHA
#include "shaders/VideoDecode/VideoDecode.metal"
