#version 300 es
// Flat vertex colours tinted by _Color: lines and immediate-mode geometry.
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_MatrixVP;
uniform lowp vec4 _Color;

#ifdef VERTEX
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
out lowp vec4 vs_COLOR0;
void main()
{
    vs_COLOR0 = in_COLOR0 * _Color;
    gl_Position = vexal_MatrixVP * (vexal_ObjectToWorld * in_POSITION0);
}
#endif

#ifdef FRAGMENT
in lowp vec4 vs_COLOR0;
layout(location = 0) out lowp vec4 SV_Target0;
void main()
{
    SV_Target0 = vs_COLOR0;
}
#endif
