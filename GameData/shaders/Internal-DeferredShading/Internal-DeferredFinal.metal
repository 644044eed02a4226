#include <metal_stdlib>
// The LDR light buffer decoded onto the camera target; uncovered pixels keep the clear.
using namespace metal;

struct VGlobals
{
    float4x4 vexal_ObjectToWorld;
    float4x4 vexal_MatrixVP;
};
struct VertexIn
{
    float4 POSITION0 [[attribute(0)]];
    float2 TEXCOORD0 [[attribute(4)]];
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
    output.TEXCOORD0 = input.TEXCOORD0;
    output.position = vg.vexal_MatrixVP * (vg.vexal_ObjectToWorld * input.POSITION0);
    return output;
}
fragment FragmentOut frag(Varyings input [[stage_in]], texture2d<float> _LightBuffer [[texture(0)]], sampler sampler_LightBuffer [[sampler(0)]])
{
    FragmentOut output;
    float4 buffer = _LightBuffer.sample(sampler_LightBuffer, input.TEXCOORD0);
    output.SV_Target0 = float4(-log2(max(buffer.rgb, float3(0.0001))), buffer.a);
    return output;
}
