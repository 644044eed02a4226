#include <metal_stdlib>
// Solid magenta: what a shader the device cannot run draws instead.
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
    output.SV_Target0 = float4(1.0, 0.0, 1.0, 1.0);
    return output;
}
