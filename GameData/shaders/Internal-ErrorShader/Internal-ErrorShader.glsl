#version 300 es
// Solid magenta: what a shader the device cannot run draws instead.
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
    SV_Target0 = vec4(1.0, 0.0, 1.0, 1.0);
}
#endif
