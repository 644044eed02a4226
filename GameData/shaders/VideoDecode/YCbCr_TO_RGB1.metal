// Three planes to opaque RGB.
#define DECODE_PLANAR
#include "shaders/VideoDecode/VideoDecode.metal"
