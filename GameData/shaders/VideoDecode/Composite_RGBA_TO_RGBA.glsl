#version 300 es
// A frame drawn into a camera, its alpha scaled.
#define DECODE_COMPOSITE
#include "shaders/VideoDecode/VideoDecode.glsl"
