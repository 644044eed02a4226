#include <metal_stdlib>
// A GI texture shown through the mesh's static (first lightmap) or realtime UVs, decoded,
// exposed and, where the frame is shown in gamma space, encoded for it.
using namespace metal;

struct VGlobals
{
    float4x4 vexal_ObjectToWorld;
    float4x4 vexal_MatrixVP;
    float4 vexal_LightmapST;
    float4 vexal_DynamicLightmapST;
    float _StaticUV1;
};
struct FGlobals
{
    float4 _Decode_HDR;
    float _ConvertToLinearSpace;
    float _Exposure;
};
struct VertexIn
{
    float4 POSITION0 [[attribute(0)]];
    float2 TEXCOORD1 [[attribute(5)]];
    float2 TEXCOORD2 [[attribute(6)]];
};
struct Varyings
{
    float4 position [[position]];
    float2 TEXCOORD0;
};
struct FragmentOut
{
    float4 SV_Target0 [[color(0)]];
};

vertex Varyings vert(VertexIn input [[stage_in]], constant VGlobals& vg [[buffer(0)]])
{
    Varyings output;
    output.TEXCOORD0 = vg._StaticUV1 > 0.5 ? input.TEXCOORD1 * vg.vexal_LightmapST.xy + vg.vexal_LightmapST.zw
                                           : input.TEXCOORD2 * vg.vexal_DynamicLightmapST.xy + vg.vexal_DynamicLightmapST.zw;
    output.position = vg.vexal_MatrixVP * (vg.vexal_ObjectToWorld * input.POSITION0);
    return output;
}
fragment FragmentOut frag(Varyings input [[stage_in]], constant FGlobals& fg [[buffer(0)]], texture2d<float> _MainTex [[texture(0)]],
                          sampler sampler_MainTex [[sampler(0)]])
{
    FragmentOut output;
    float4 texel = _MainTex.sample(sampler_MainTex, input.TEXCOORD0);
    // A positive x is an RGBM range: the colour is rgb x a x range.
    float3 colour = fg._Decode_HDR.x > 0.0 ? texel.rgb * (texel.a * fg._Decode_HDR.x) : texel.rgb;
    colour *= exp2(fg._Exposure);
    if (fg._ConvertToLinearSpace > 0.5)
        colour = pow(max(colour, float3(0.0)), float3(1.0 / 2.2));
    output.SV_Target0 = float4(colour, 1.0);
    return output;
}
