#version 300 es
// Lambert diffuse lit by the main directional light and the ambient of its spherical harmonics.
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_WorldToObject;
uniform highp mat4 vexal_MatrixVP;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
#include "shaders/Include/AmbientSH.glsl"
uniform highp vec4 _Color;

#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_NORMAL0;
void main()
{
    vs_NORMAL0 = normalize((vec4(in_NORMAL0, 0.0) * vexal_WorldToObject).xyz);
    gl_Position = vexal_MatrixVP * (vexal_ObjectToWorld * in_POSITION0);
}
#endif

#ifdef FRAGMENT
in highp vec3 vs_NORMAL0;
layout(location = 0) out highp vec4 SV_Target0;
void main()
{
    vec3 n = normalize(vs_NORMAL0);
    vec3 light = AmbientSH(n);
#ifdef DIRECTIONAL
    light += max(0.0, dot(n, _WorldSpaceLightPos0.xyz)) * _LightColor0.rgb;
#endif
    SV_Target0 = vec4(_Color.rgb * light, 1.0);
}
#endif
