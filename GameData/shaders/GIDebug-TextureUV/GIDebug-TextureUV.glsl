#version 300 es
// A GI texture shown through the mesh's static (first lightmap) or realtime UVs, decoded,
// exposed and, where the frame is shown in gamma space, encoded for it.
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_MatrixVP;
uniform highp vec4 vexal_LightmapST;
uniform highp vec4 vexal_DynamicLightmapST;
uniform highp float _StaticUV1;
uniform highp vec4 _Decode_HDR;
uniform highp float _ConvertToLinearSpace;
uniform highp float _Exposure;
uniform highp sampler2D _MainTex;

#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD1;
in highp vec2 in_TEXCOORD2;
out highp vec2 vs_TEXCOORD0;
void main()
{
    vs_TEXCOORD0 = _StaticUV1 > 0.5 ? in_TEXCOORD1 * vexal_LightmapST.xy + vexal_LightmapST.zw
                                    : in_TEXCOORD2 * vexal_DynamicLightmapST.xy + vexal_DynamicLightmapST.zw;
    gl_Position = vexal_MatrixVP * (vexal_ObjectToWorld * in_POSITION0);
}
#endif

#ifdef FRAGMENT
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
void main()
{
    highp vec4 texel = texture(_MainTex, vs_TEXCOORD0);
    // A positive x is an RGBM range: the colour is rgb x a x range.
    highp vec3 colour = _Decode_HDR.x > 0.0 ? texel.rgb * (texel.a * _Decode_HDR.x) : texel.rgb;
    colour *= exp2(_Exposure);
    if (_ConvertToLinearSpace > 0.5)
        colour = pow(max(colour, vec3(0.0)), vec3(1.0 / 2.2));
    SV_Target0 = vec4(colour, 1.0);
}
#endif
