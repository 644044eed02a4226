#include <metal_stdlib>
// Sprite masks: writes no colour; fragments whose texture alpha is at or below the cutoff
// are discarded, so the stencil the mask's draw sets up changes only inside the sprite's shape.
using namespace metal;

struct VGlobals
{
    float4x4 vexal_ObjectToWorld;
    float4x4 vexal_MatrixVP;
    float4 _MainTex_ST;
};
struct FGlobals
{
    float _Cutoff;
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
    output.position = vg.vexal_MatrixVP * (vg.vexal_ObjectToWorld * input.POSITION0);
    output.TEXCOORD0 = input.TEXCOORD0 * vg._MainTex_ST.xy + vg._MainTex_ST.zw;
    return output;
}
fragment FragmentOut frag(Varyings input [[stage_in]], constant FGlobals& fg [[buffer(0)]], texture2d<float> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]])
{
    FragmentOut output;
    float alpha = _MainTex.sample(sampler_MainTex, input.TEXCOORD0).a;
    if (alpha <= fg._Cutoff)
        discard_fragment();
    output.SV_Target0 = float4(1.0);
    return output;
}
