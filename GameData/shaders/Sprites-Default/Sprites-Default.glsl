#version 300 es
// Sprites: the texture times the vertex colour, the material tint and the renderer's colour,
// premultiplied by alpha for the one-minus-source-alpha blend. PIXELSNAP_ON rounds each
// vertex to the nearest pixel of the screen.
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_MatrixVP;
uniform highp vec4 _ScreenParams;
uniform lowp vec4 _Color;
uniform lowp vec4 _RendererColor;
uniform highp vec4 _Flip;
uniform highp vec4 _MainTex_ST;
uniform lowp sampler2D _MainTex;

#ifdef VERTEX
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out lowp vec4 vs_COLOR0;
out highp vec2 vs_TEXCOORD0;
void main()
{
    highp vec4 position = vec4(in_POSITION0.xy * _Flip.xy, in_POSITION0.zw);
    gl_Position = vexal_MatrixVP * (vexal_ObjectToWorld * position);
#ifdef PIXELSNAP_ON
    highp vec2 halfScreen = _ScreenParams.xy * 0.5;
    gl_Position.xy = round(gl_Position.xy / gl_Position.w * halfScreen) / halfScreen * gl_Position.w;
#endif
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vs_COLOR0 = in_COLOR0 * _Color * _RendererColor;
}
#endif

#ifdef FRAGMENT
in lowp vec4 vs_COLOR0;
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out lowp vec4 SV_Target0;
void main()
{
    lowp vec4 color = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0;
    color.rgb *= color.a;
    SV_Target0 = color;
}
#endif
