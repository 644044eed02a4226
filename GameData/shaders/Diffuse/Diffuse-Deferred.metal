#include <metal_stdlib>
// The G-buffer of a Lambert surface: albedo, no specular, the world normal, and the ambient
// light it receives (in LDR as exp2(-light), which the lights multiply into).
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
    float4 SV_Target1 [[color(1)]];
    float4 SV_Target2 [[color(2)]];
    float4 SV_Target3 [[color(3)]];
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
    float3 ambient = fg._Color.rgb * AmbientSH(fg, n);
    output.SV_Target0 = float4(fg._Color.rgb, 1.0);
    output.SV_Target1 = float4(0.0);
    output.SV_Target2 = float4(n * 0.5 + 0.5, 1.0);
#ifdef VEXAL_HDR_ON
    output.SV_Target3 = float4(ambient, 1.0);
#else
    output.SV_Target3 = float4(exp2(-ambient), 1.0);
#endif
    return output;
}
