#include <metal_stdlib>
// One face of a cube, mixed from two cubes at the same mip: b towards a by _value.
using namespace metal;

struct VGlobals
{
    float4x4 vexal_ObjectToWorld;
    float4x4 vexal_MatrixVP;
};
struct FGlobals
{
    float _Level;
    float _value;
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
fragment FragmentOut frag(Varyings input [[stage_in]], constant FGlobals& fg [[buffer(0)]], texturecube<float> _TexA [[texture(0)]], sampler sampler_TexA [[sampler(0)]], texturecube<float> _TexB [[texture(1)]], sampler sampler_TexB [[sampler(1)]])
{
    FragmentOut output;
    output.SV_Target0 = mix(_TexB.sample(sampler_TexB, input.TEXCOORD0, level(fg._Level)), _TexA.sample(sampler_TexA, input.TEXCOORD0, level(fg._Level)), fg._value);
    return output;
}
