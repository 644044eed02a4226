#include <metal_stdlib>
// The light pre-pass final: albedo times (the ambient of its spherical harmonics plus the
// accumulated light).
using namespace metal;
#include "shaders/Include/AmbientSH.metal"

struct VGlobals
{
    float4x4 vexal_ObjectToWorld;
    float4x4 vexal_WorldToObject;
    float4x4 vexal_MatrixVP;
};
struct FGlobals
{
    float4 vexal_SHAr;
    float4 vexal_SHAg;
    float4 vexal_SHAb;
    float4 vexal_SHBr;
    float4 vexal_SHBg;
    float4 vexal_SHBb;
    float4 vexal_SHC;
    float4 _ScreenParams;
    float4 _Color;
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
fragment FragmentOut frag(Varyings input [[stage_in]], constant FGlobals& fg [[buffer(0)]], texture2d<float> _LightBuffer [[texture(0)]], sampler sampler_LightBuffer [[sampler(0)]])
{
    FragmentOut output;
    float3 light = _LightBuffer.sample(sampler_LightBuffer, input.position.xy / fg._ScreenParams.xy).rgb;
#ifndef VEXAL_HDR_ON
    light = -log2(max(light, float3(0.0001)));
#endif
    output.SV_Target0 = float4(fg._Color.rgb * (AmbientSH(fg, normalize(input.NORMAL0)) + light), 1.0);
    return output;
}
