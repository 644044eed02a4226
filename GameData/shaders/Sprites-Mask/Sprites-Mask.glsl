#version 300 es
// Sprite masks: writes no colour; fragments whose texture alpha is at or below the cutoff
// are discarded, so the stencil the mask's draw sets up changes only inside the sprite's shape.
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_MatrixVP;
uniform highp vec4 _MainTex_ST;
uniform lowp float _Cutoff;
uniform lowp sampler2D _MainTex;

#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = vexal_MatrixVP * (vexal_ObjectToWorld * in_POSITION0);
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif

#ifdef FRAGMENT
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out lowp vec4 SV_Target0;
void main()
{
    lowp float alpha = texture(_MainTex, vs_TEXCOORD0).a;
    if (alpha <= _Cutoff)
        discard;
    SV_Target0 = vec4(1.0);
}
#endif
