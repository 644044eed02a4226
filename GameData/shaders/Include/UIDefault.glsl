// The canvas's default pass, shared by its texture forms: the includer declares its textures and
// UI_SAMPLE(uv), the colour and alpha they give at uv. That (plus the text atlas's added colour)
// times the vertex colour and the tint is drawn. VEXAL_UI_CLIP_RECT hides what lies outside the
// clip rectangle (in the canvas's world space); VEXAL_UI_ALPHACLIP discards nearly transparent
// fragments, so the stencil of a mask is written only where the mask shows.
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_MatrixVP;
uniform lowp vec4 _Color;
uniform lowp vec4 _TextureSampleAdd;
uniform highp vec4 _ClipRect;
uniform highp vec4 _MainTex_ST;

#ifdef VERTEX
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out lowp vec4 vs_COLOR0;
out highp vec2 vs_TEXCOORD0;
out highp vec4 vs_TEXCOORD1;
void main()
{
    vs_TEXCOORD1 = vexal_ObjectToWorld * in_POSITION0;
    gl_Position = vexal_MatrixVP * vs_TEXCOORD1;
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vs_COLOR0 = in_COLOR0 * _Color;
}
#endif

#ifdef FRAGMENT
in lowp vec4 vs_COLOR0;
in highp vec2 vs_TEXCOORD0;
in highp vec4 vs_TEXCOORD1;
layout(location = 0) out lowp vec4 SV_Target0;
void main()
{
    lowp vec4 color = (UI_SAMPLE(vs_TEXCOORD0) + _TextureSampleAdd) * vs_COLOR0;
#ifdef VEXAL_UI_CLIP_RECT
    highp vec2 inside = step(_ClipRect.xy, vs_TEXCOORD1.xy) * step(vs_TEXCOORD1.xy, _ClipRect.zw);
    color.a *= inside.x * inside.y;
#endif
#ifdef VEXAL_UI_ALPHACLIP
    if (color.a < 0.001)
        discard;
#endif
    SV_Target0 = color;
}
#endif
