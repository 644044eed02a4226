#version 300 es
// The light pre-pass base: the world normal and no specular power.
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_WorldToObject;
uniform highp mat4 vexal_MatrixVP;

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
    SV_Target0 = vec4(normalize(vs_NORMAL0) * 0.5 + 0.5, 0.0);
}
#endif
