#version 300 es
// A mesh laid out at its lightmap UVs (static, or realtime), in one colour: its UV layout over
// the GI texture overlay.
precision highp float;
uniform highp mat4 vexal_MatrixVP;
uniform highp vec4 vexal_LightmapST;
uniform highp vec4 vexal_DynamicLightmapST;
uniform highp float _StaticUV1;
uniform lowp vec4 _Color;

#ifdef VERTEX
in highp vec2 in_TEXCOORD1;
in highp vec2 in_TEXCOORD2;
void main()
{
    highp vec2 uv = _StaticUV1 > 0.5 ? in_TEXCOORD1 * vexal_LightmapST.xy + vexal_LightmapST.zw
                                     : in_TEXCOORD2 * vexal_DynamicLightmapST.xy + vexal_DynamicLightmapST.zw;
    gl_Position = vexal_MatrixVP * vec4(uv, 0.0, 1.0);
}
#endif

#ifdef FRAGMENT
layout(location = 0) out lowp vec4 SV_Target0;
void main()
{
    SV_Target0 = _Color;
}
#endif
