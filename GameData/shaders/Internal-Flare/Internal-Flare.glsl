#version 300 es
// The element's image tinted by its colour.
precision highp float;
uniform lowp sampler2D _FlareTexture;
#include "shaders/Include/ColouredQuad.glsl"

#ifdef FRAGMENT
void main()
{
    SV_Target0 = texture(_FlareTexture, vs_TEXCOORD0) * vs_COLOR0;
}
#endif
