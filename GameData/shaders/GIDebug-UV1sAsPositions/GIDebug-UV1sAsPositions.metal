#include <metal_stdlib>
// A mesh laid out at its lightmap UVs (static, or realtime), in one colour: its UV layout over
// the GI texture overlay.
using namespace metal;

struct VGlobals
{
    float4x4 vexal_MatrixVP;
    float4 vexal_LightmapST;
    float4 vexal_DynamicLightmapST;
    float _StaticUV1;
};
struct FGlobals
{
    float4 _Color;
};
struct VertexIn
{
    float2 TEXCOORD1 [[attribute(5)]];
    float2 TEXCOORD2 [[attribute(6)]];
};
struct Varyings
{
    float4 position [[position]];
};
struct FragmentOut
{
    float4 SV_Target0 [[color(0)]];
};

vertex Varyings vert(VertexIn input [[stage_in]], constant VGlobals& vg [[buffer(0)]])
{
    Varyings output;
    float2 uv = vg._StaticUV1 > 0.5 ? input.TEXCOORD1 * vg.vexal_LightmapST.xy + vg.vexal_LightmapST.zw
                                    : input.TEXCOORD2 * vg.vexal_DynamicLightmapST.xy + vg.vexal_DynamicLightmapST.zw;
    output.position = vg.vexal_MatrixVP * float4(uv, 0.0, 1.0);
    return output;
}
fragment FragmentOut frag(Varyings input [[stage_in]], constant FGlobals& fg [[buffer(0)]])
{
    FragmentOut output;
    output.SV_Target0 = fg._Color;
    return output;
}
