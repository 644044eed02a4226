#include <metal_stdlib>
// Clears a rectangle by drawing it: a quad over the full-screen orthographic box with the
// clear colour as vertex colour.
using namespace metal;

struct VGlobals
{
    float4x4 vexal_ObjectToWorld;
    float4x4 vexal_MatrixVP;
};
struct VertexIn
{
    float4 POSITION0 [[attribute(0)]];
    float4 COLOR0 [[attribute(3)]];
};
struct Varyings
{
    float4 position [[position]];
    float4 COLOR0;
};
struct FragmentOut
{
    float4 SV_Target0 [[color(0)]];
};

vertex Varyings vert(VertexIn input [[stage_in]], constant VGlobals& vg [[buffer(0)]])
{
    Varyings output;
    output.COLOR0 = input.COLOR0;
    output.position = vg.vexal_MatrixVP * (vg.vexal_ObjectToWorld * input.POSITION0);
    return output;
}
fragment FragmentOut frag(Varyings input [[stage_in]])
{
    FragmentOut output;
    output.SV_Target0 = input.COLOR0;
    return output;
}
