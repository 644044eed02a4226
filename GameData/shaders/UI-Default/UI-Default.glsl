#version 300 es
// Canvas geometry drawn from one texture.
precision highp float;
uniform lowp sampler2D _MainTex;
#define UI_SAMPLE(uv) texture(_MainTex, uv)
#include "shaders/Include/UIDefault.glsl"
