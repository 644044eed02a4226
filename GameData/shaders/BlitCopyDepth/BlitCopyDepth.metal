#include <metal_stdlib>
// Copies a depth source: its depth becomes the target's depth and its colour.
using namespace metal;

struct VGlobals
{
    float4x4 vexal_ObjectToWorld;
    float4x4 vexal_MatrixVP;
    float4 _MainTex_ST;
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
    float depth [[depth(any)]];
};

vertex Varyings vert(VertexIn input [[stage_in]], constant VGlobals& vg [[buffer(0)]])
{
    Varyings output;
    output.TEXCOORD0 = input.TEXCOORD0 * vg._MainTex_ST.xy + vg._MainTex_ST.zw;
    output.position = vg.vexal_MatrixVP * (vg.vexal_ObjectToWorld * input.POSITION0);
    return output;
}
fragment FragmentOut frag(Varyings input [[stage_in]], texture2d<float> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]])
{
    FragmentOut output;
    float depth = _MainTex.sample(sampler_MainTex, input.TEXCOORD0).r;
    output.depth = depth;
    output.SV_Target0 = float4(depth);
    return output;
}
