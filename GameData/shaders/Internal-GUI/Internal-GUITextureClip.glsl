#version 300 es
// GUI backgrounds, images and blits: the texture times the vertex colour (the GUI colour, white
// by default, leaves the texture as it is), cut to the GUI clip area by the clip texture's alpha
// at the position the GUI clip matrix maps the vertex to (0 outside the area, 1 inside).
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_MatrixV;
uniform highp mat4 vexal_MatrixVP;
uniform highp mat4 vexal_GUIClipTextureMatrix;
uniform lowp sampler2D _MainTex;
uniform lowp sampler2D _GUIClipTexture;

#ifdef VERTEX
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out mediump vec4 vs_COLOR0;
out highp vec2 vs_TEXCOORD0;
out highp vec2 vs_TEXCOORD1;
void main()
{
    highp vec4 world = vexal_ObjectToWorld * in_POSITION0;
    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0;
    vs_TEXCOORD1 = (vexal_GUIClipTextureMatrix * (vexal_MatrixV * world)).xy;
    gl_Position = vexal_MatrixVP * world;
}
#endif

#ifdef FRAGMENT
in mediump vec4 vs_COLOR0;
in highp vec2 vs_TEXCOORD0;
in highp vec2 vs_TEXCOORD1;
layout(location = 0) out lowp vec4 SV_Target0;
void main()
{
    lowp vec4 color = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0;
    color.a *= texture(_GUIClipTexture, vs_TEXCOORD1).a;
    SV_Target0 = color;
}
#endif
