#include <metal_stdlib>
// Positions only: the stencil marking of light and probe volumes writes no colour.
using namespace metal;

struct VGlobals
{
    float4x4 vexal_ObjectToWorld;
    float4x4 vexal_MatrixVP;
};
struct VertexIn
{
    float4 POSITION0 [[attribute(0)]];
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
    output.position = vg.vexal_MatrixVP * (vg.vexal_ObjectToWorld * input.POSITION0);
    return output;
}
fragment FragmentOut frag(Varyings input [[stage_in]])
{
    FragmentOut output;
    output.SV_Target0 = float4(0.0);
    return output;
}
