#version 300 es
// What the renderer's first reflection probe holds in direction xyz at mip w.
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_MatrixVP;
uniform highp vec4 _Direction;
uniform lowp samplerCube vexal_SpecCube0;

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
    SV_Target0 = vec4(textureLod(vexal_SpecCube0, _Direction.xyz, _Direction.w).rgb, 1.0);
}
#endif
