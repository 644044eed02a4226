#version 300 es
// The light pre-pass final: albedo times (the ambient of its spherical harmonics plus the
// accumulated light).
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_WorldToObject;
uniform highp mat4 vexal_MatrixVP;
#include "shaders/Include/AmbientSH.glsl"
uniform highp vec4 _ScreenParams;
uniform highp vec4 _Color;
uniform highp sampler2D _LightBuffer;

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
    vec3 light = texture(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy).rgb;
#ifndef VEXAL_HDR_ON
    light = -log2(max(light, vec3(0.0001)));
#endif
    SV_Target0 = vec4(_Color.rgb * (AmbientSH(normalize(vs_NORMAL0)) + light), 1.0);
}
#endif
