// A frame drawn into a camera, its alpha scaled.
#define DECODE_COMPOSITE
#include "shaders/VideoDecode/VideoDecode.metal"
