#version 300 es
// Clears a rectangle by drawing it: a quad over the full-screen orthographic box with the
// clear colour as vertex colour.
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_MatrixVP;

#ifdef VERTEX
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
out lowp vec4 vs_COLOR0;
void main()
{
    vs_COLOR0 = in_COLOR0;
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
