#include <metal_stdlib>
// One face of a cube copied from another cube, sampled at mip _Level (fractions blend two).
using namespace metal;

struct VGlobals
{
    float4x4 vexal_ObjectToWorld;
    float4x4 vexal_MatrixVP;
};
struct FGlobals
{
    float _Level;
};
struct VertexIn
{
    float4 POSITION0 [[attribute(0)]];
    float3 TEXCOORD0 [[attribute(4)]];
};
struct Varyings
{
    float4 position [[position]];
    float3 TEXCOORD0;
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
fragment FragmentOut frag(Varyings input [[stage_in]], constant FGlobals& fg [[buffer(0)]], texturecube<float> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]])
{
    FragmentOut output;
    output.SV_Target0 = _MainTex.sample(sampler_MainTex, input.TEXCOORD0, level(max(fg._Level, 0.0)));
    return output;
}
