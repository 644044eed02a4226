// Colour left, alpha right, turned the right way up.
#define DECODE_FLIP
#define DECODE_SPLIT
#include "shaders/VideoDecode/VideoDecode.metal"
