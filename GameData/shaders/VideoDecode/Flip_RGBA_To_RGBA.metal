// RGBA turned the right way up.
#define DECODE_FLIP
#include "shaders/VideoDecode/VideoDecode.metal"
