#include <metal_stdlib>
// The reflections buffer added into the light buffer (multiplied as exp2(-light) in LDR).
using namespace metal;

struct VGlobals
{
    float4x4 vexal_ObjectToWorld;
    float4x4 vexal_MatrixVP;
};
struct FGlobals
{
    float4 _ScreenParams;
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
fragment FragmentOut frag(Varyings input [[stage_in]], constant FGlobals& fg [[buffer(0)]], texture2d<float> _CameraReflectionsTexture [[texture(0)]], sampler sampler_CameraReflectionsTexture [[sampler(0)]])
{
    FragmentOut output;
    float3 reflection = _CameraReflectionsTexture.sample(sampler_CameraReflectionsTexture, input.position.xy / fg._ScreenParams.xy).rgb;
#ifdef VEXAL_HDR_ON
    output.SV_Target0 = float4(reflection, 0.0);
#else
    output.SV_Target0 = float4(exp2(-reflection), 1.0);
#endif
    return output;
}
