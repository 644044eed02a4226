#version 300 es
// One face of a cube, mixed from two cubes at the same mip: b towards a by _value.
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_MatrixVP;
uniform highp float _Level;
uniform highp float _value;
uniform lowp samplerCube _TexA;
uniform lowp samplerCube _TexB;

#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_TEXCOORD0;
out highp vec3 vs_TEXCOORD0;
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0;
    gl_Position = vexal_MatrixVP * (vexal_ObjectToWorld * in_POSITION0);
}
#endif

#ifdef FRAGMENT
in highp vec3 vs_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
void main()
{
    SV_Target0 = mix(textureLod(_TexB, vs_TEXCOORD0, _Level), textureLod(_TexA, vs_TEXCOORD0, _Level), _value);
}
#endif
