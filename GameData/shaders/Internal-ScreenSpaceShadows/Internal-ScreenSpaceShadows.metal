#include <metal_stdlib>
// The collect pass of cascaded directional shadows: each pixel's world position comes back from
// the camera depth along its far-plane ray, picks its cascade (by split sphere or by view
// distance), and the light's attenuation there is written to the mask the receivers read.
// PCF_SOFT averages four comparisons half a texel apart.
using namespace metal;

struct VGlobals
{
    float4x4 vexal_ObjectToWorld;
    float4x4 vexal_MatrixVP;
};
struct FGlobals
{
    float4x4 vexal_CameraToWorld;
    float4x4 vexal_WorldToShadow0;
    float4x4 vexal_WorldToShadow1;
    float4x4 vexal_WorldToShadow2;
    float4x4 vexal_WorldToShadow3;
    float4 _ZBufferParams;
    float4 _ProjectionParams;
    float4 vexal_OrthoParams;
    float4 _LightSplitsNear;
    float4 _LightSplitsFar;
    float4 vexal_ShadowSplitSpheres0;
    float4 vexal_ShadowSplitSpheres1;
    float4 vexal_ShadowSplitSpheres2;
    float4 vexal_ShadowSplitSpheres3;
    float4 vexal_ShadowSplitSqRadii;
    float4 _LightShadowData;
};
struct VertexIn
{
    float4 POSITION0 [[attribute(0)]];
    float3 TEXCOORD0 [[attribute(4)]];
    float3 TEXCOORD1 [[attribute(5)]];
};
struct Varyings
{
    float4 position [[position]];
    float2 TEXCOORD0;
    float3 TEXCOORD1;
};
struct FragmentOut
{
    float4 SV_Target0 [[color(0)]];
};

float4 CascadeWeights(constant FGlobals& fg, float3 world, float viewZ)
{
#ifdef SHADOWS_SPLIT_SPHERES
    float3 d0 = world - fg.vexal_ShadowSplitSpheres0.xyz;
    float3 d1 = world - fg.vexal_ShadowSplitSpheres1.xyz;
    float3 d2 = world - fg.vexal_ShadowSplitSpheres2.xyz;
    float3 d3 = world - fg.vexal_ShadowSplitSpheres3.xyz;
    float4 inside = float4(float4(dot(d0, d0), dot(d1, d1), dot(d2, d2), dot(d3, d3)) < fg.vexal_ShadowSplitSqRadii);
    inside.yzw = clamp(inside.yzw - inside.xyz, 0.0, 1.0);
    return inside;
#else
    return float4(float4(viewZ) >= fg._LightSplitsNear) * float4(float4(viewZ) < fg._LightSplitsFar);
#endif
}

vertex Varyings vert(VertexIn input [[stage_in]], constant VGlobals& vg [[buffer(0)]])
{
    Varyings output;
    output.TEXCOORD0 = input.TEXCOORD0.xy;
    output.TEXCOORD1 = input.TEXCOORD1;
    output.position = vg.vexal_MatrixVP * (vg.vexal_ObjectToWorld * input.POSITION0);
    return output;
}
fragment FragmentOut frag(Varyings input [[stage_in]], constant FGlobals& fg [[buffer(0)]], texture2d<float> _CameraDepthTexture [[texture(0)]], sampler sampler_CameraDepthTexture [[sampler(0)]], depth2d<float> _ShadowMapTexture [[texture(1)]], sampler sampler_ShadowMapTexture [[sampler(1)]])
{
    FragmentOut output;
    float depth = _CameraDepthTexture.sample(sampler_CameraDepthTexture, input.TEXCOORD0).r;
    float3 view;
    if (fg.vexal_OrthoParams.w > 0.0)
        view = float3(input.TEXCOORD1.xy, mix(fg._ProjectionParams.y, fg._ProjectionParams.z, depth));
    else
        view = input.TEXCOORD1 / (fg._ZBufferParams.x * depth + fg._ZBufferParams.y);
    float4 world = fg.vexal_CameraToWorld * float4(view, 1.0);
    float4 w = CascadeWeights(fg, world.xyz, view.z);
    float4 coord = (fg.vexal_WorldToShadow0 * world) * w.x + (fg.vexal_WorldToShadow1 * world) * w.y + (fg.vexal_WorldToShadow2 * world) * w.z +
                       (fg.vexal_WorldToShadow3 * world) * w.w;
    float3 c = coord.xyz / max(coord.w, 0.000001);
#ifdef PCF_SOFT
    float2 texel = 0.5 / float2(_ShadowMapTexture.get_width(0), _ShadowMapTexture.get_height(0));
    float shadow = 0.25 * (_ShadowMapTexture.sample_compare(sampler_ShadowMapTexture, c.xy + float2(-texel.x, -texel.y), c.z) +
                                 _ShadowMapTexture.sample_compare(sampler_ShadowMapTexture, c.xy + float2(texel.x, -texel.y), c.z) +
                                 _ShadowMapTexture.sample_compare(sampler_ShadowMapTexture, c.xy + float2(-texel.x, texel.y), c.z) +
                                 _ShadowMapTexture.sample_compare(sampler_ShadowMapTexture, c.xy + float2(texel.x, texel.y), c.z));
#else
    float shadow = _ShadowMapTexture.sample_compare(sampler_ShadowMapTexture, c.xy, c.z);
#endif
    output.SV_Target0 = float4(mix(fg._LightShadowData.x, 1.0, shadow));
    return output;
}
