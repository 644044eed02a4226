#version 300 es
// The G-buffer of a Lambert surface: albedo, no specular, the world normal, and the ambient
// light it receives (in LDR as exp2(-light), which the lights multiply into).
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_WorldToObject;
uniform highp mat4 vexal_MatrixVP;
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
layout(location = 1) out highp vec4 SV_Target1;
layout(location = 2) out highp vec4 SV_Target2;
layout(location = 3) out highp vec4 SV_Target3;
void main()
{
    vec3 n = normalize(vs_NORMAL0);
    vec3 ambient = _Color.rgb * AmbientSH(n);
    SV_Target0 = vec4(_Color.rgb, 1.0);
    SV_Target1 = vec4(0.0);
    SV_Target2 = vec4(n * 0.5 + 0.5, 1.0);
#ifdef VEXAL_HDR_ON
    SV_Target3 = vec4(ambient, 1.0);
#else
    SV_Target3 = vec4(exp2(-ambient), 1.0);
#endif
}
#endif
