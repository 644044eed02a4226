#version 300 es
// Positions only: the stencil marking of light and probe volumes writes no colour.
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_MatrixVP;

#ifdef VERTEX
in highp vec4 in_POSITION0;
void main()
{
    gl_Position = vexal_MatrixVP * (vexal_ObjectToWorld * in_POSITION0);
}
#endif

#ifdef FRAGMENT
layout(location = 0) out lowp vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(0.0);
}
#endif
