#include <metal_stdlib>
// The surface as realtime GI sees it, drawn at its lightmap UVs (the second set) into the
// albedo texture space: the colour raised by the boost and capped as albedo; no emission.
using namespace metal;

struct VGlobals
{
    float4x4 vexal_MatrixVP;
    float4 vexal_LightmapST;
    float4 vexal_DynamicLightmapST;
    float4 vexal_MetaVertexControl;
};
struct FGlobals
{
    float4 vexal_MetaFragmentControl;
    float vexal_OneOverOutputBoost;
    float vexal_MaxOutputValue;
    float4 _Color;
};
struct VertexIn
{
    float2 TEXCOORD1 [[attribute(5)]];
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
    // x: the static lightmap's scale-offset; otherwise the realtime one.
    float4 st = vg.vexal_MetaVertexControl.x > 0.0 ? vg.vexal_LightmapST : vg.vexal_DynamicLightmapST;
    float2 uv = input.TEXCOORD1 * st.xy + st.zw;
    output.position = vg.vexal_MatrixVP * float4(uv, 0.0, 1.0);
    return output;
}
fragment FragmentOut frag(Varyings input [[stage_in]], constant FGlobals& fg [[buffer(0)]])
{
    FragmentOut output;
    float3 albedo = fg._Color.rgb;
    if (fg.vexal_MetaFragmentControl.x > 0.0)
    {
        float3 boosted = pow(clamp(albedo, 0.0, 1.0), float3(fg.vexal_OneOverOutputBoost));
        output.SV_Target0 = float4(min(boosted, float3(fg.vexal_MaxOutputValue)), 1.0);
    }
    else
    {
        // These surfaces emit nothing.
        output.SV_Target0 = float4(0.0, 0.0, 0.0, 1.0);
    }
    return output;
}
