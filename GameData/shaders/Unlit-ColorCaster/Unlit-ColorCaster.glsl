#version 300 es
// One flat colour, unlit; the caster pass draws the same surface for its depth alone.
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_MatrixVP;
uniform lowp vec4 _Color;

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
    SV_Target0 = _Color;
}
#endif
