#version 300 es
// The halo colour, 1 at the centre and 0 half the square's width away from it.
precision highp float;
#include "shaders/Include/ColouredQuad.glsl"

#ifdef FRAGMENT
void main()
{
    SV_Target0 = vs_COLOR0 * clamp(1.0 - 2.0 * length(vs_TEXCOORD0 - vec2(0.5)), 0.0, 1.0);
}
#endif
