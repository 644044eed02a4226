#include <metal_stdlib>
// Lambert diffuse lit by the main directional light and the ambient of its spherical harmonics.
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
    float4 _WorldSpaceLightPos0;
    float4 _LightColor0;
    float4 vexal_SHAr;
    float4 vexal_SHAg;
    float4 vexal_SHAb;
    float4 vexal_SHBr;
    float4 vexal_SHBg;
    float4 vexal_SHBb;
    float4 vexal_SHC;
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
fragment FragmentOut frag(Varyings input [[stage_in]], constant FGlobals& fg [[buffer(0)]])
{
    FragmentOut output;
    float3 n = normalize(input.NORMAL0);
    float3 light = AmbientSH(fg, n);
#ifdef DIRECTIONAL
    light += max(0.0, dot(n, fg._WorldSpaceLightPos0.xyz)) * fg._LightColor0.rgb;
#endif
    output.SV_Target0 = float4(fg._Color.rgb * light, 1.0);
    return output;
}
