#include <metal_stdlib>
// The light pre-pass base: the world normal and no specular power.
using namespace metal;

struct VGlobals
{
    float4x4 vexal_ObjectToWorld;
    float4x4 vexal_WorldToObject;
    float4x4 vexal_MatrixVP;
};
struct VertexIn
{
    float4 POSITION0 [[attribute(0)]];
    float3 NORMAL0 [[attribute(1)]];
};
struct Varyings
{
    float4 position [[position]];
    float3 NORMAL0;
};
struct FragmentOut
{
    float4 SV_Target0 [[color(0)]];
};

vertex Varyings vert(VertexIn input [[stage_in]], constant VGlobals& vg [[buffer(0)]])
{
    Varyings output;
    output.NORMAL0 = normalize((float4(input.NORMAL0, 0.0) * vg.vexal_WorldToObject).xyz);
    output.position = vg.vexal_MatrixVP * (vg.vexal_ObjectToWorld * input.POSITION0);
    return output;
}
fragment FragmentOut frag(Varyings input [[stage_in]])
{
    FragmentOut output;
    output.SV_Target0 = float4(normalize(input.NORMAL0) * 0.5 + 0.5, 0.0);
    return output;
}
