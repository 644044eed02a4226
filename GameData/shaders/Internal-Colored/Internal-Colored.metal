#include <metal_stdlib>
// Flat vertex colours tinted by _Color: lines and immediate-mode geometry.
using namespace metal;

struct VGlobals
{
    float4x4 vexal_ObjectToWorld;
    float4x4 vexal_MatrixVP;
    float4 _Color;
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
    output.COLOR0 = input.COLOR0 * vg._Color;
    output.position = vg.vexal_MatrixVP * (vg.vexal_ObjectToWorld * input.POSITION0);
    return output;
}
fragment FragmentOut frag(Varyings input [[stage_in]])
{
    FragmentOut output;
    output.SV_Target0 = input.COLOR0;
    return output;
}
