#version 300 es
// Canvas geometry of textures whose alpha lies in a second texture: the colour texture with the
// alpha texture's red channel as alpha.
precision highp float;
uniform lowp sampler2D _MainTex;
uniform lowp sampler2D _AlphaTex;
#define UI_SAMPLE(uv) vec4(texture(_MainTex, uv).rgb, texture(_AlphaTex, uv).r)
#include "shaders/Include/UIDefault.glsl"
