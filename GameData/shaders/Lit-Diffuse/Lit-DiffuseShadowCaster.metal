#include <metal_stdlib>
// Depth into the light's shadow map. The caster moves back along its normal by the light's
// normal bias (more where the surface turns from the light) and its depth by the depth bias;
// a directional light's casters before the near plane are flattened onto it, so they still cast.
// Into a point light's cube (SHADOWS_CUBE) the caster writes its distance from the light in
// ranges, plus the bias.
using namespace metal;

struct VGlobals
{
    float4x4 vexal_ObjectToWorld;
    float4x4 vexal_WorldToObject;
    float4x4 vexal_MatrixVP;
    float4 _WorldSpaceLightPos0;
    float4 vexal_LightShadowBias;
#ifdef SHADOWS_CUBE
    float4 _LightPositionRange;
#endif
};
#ifdef SHADOWS_CUBE
struct FGlobals
{
    float4 vexal_LightShadowBias;
    float4 _LightPositionRange;
};
#endif
struct VertexIn
{
    float4 POSITION0 [[attribute(0)]];
    float3 NORMAL0 [[attribute(1)]];
};
struct Varyings
{
    float4 position [[position]];
#ifdef SHADOWS_CUBE
    float3 FROMLIGHT;
#endif
};
struct FragmentOut
{
#ifdef SHADOWS_CUBE
    float4 SV_Target0 [[color(0)]];
#endif
};

vertex Varyings vert(VertexIn input [[stage_in]], constant VGlobals& vg [[buffer(0)]])
{
    Varyings output;
    float4 world = vg.vexal_ObjectToWorld * input.POSITION0;
#ifdef SHADOWS_CUBE
    output.FROMLIGHT = world.xyz - vg._LightPositionRange.xyz;
    output.position = vg.vexal_MatrixVP * world;
#else
    if (vg.vexal_LightShadowBias.z != 0.0)
    {
        float3 normal = normalize((float4(input.NORMAL0, 0.0) * vg.vexal_WorldToObject).xyz);
        float3 toLight = normalize(vg._WorldSpaceLightPos0.xyz - world.xyz * vg._WorldSpaceLightPos0.w);
        float cosine = dot(normal, toLight);
        world.xyz -= normal * (vg.vexal_LightShadowBias.z * sqrt(max(1.0 - cosine * cosine, 0.0)));
    }
    float4 clip = vg.vexal_MatrixVP * world;
    clip.z += clamp(vg.vexal_LightShadowBias.x / clip.w, 0.0, 1.0);
    clip.z = mix(clip.z, max(clip.z, -clip.w), vg.vexal_LightShadowBias.y);
    output.position = clip;
#endif
    return output;
}
#ifdef SHADOWS_CUBE
fragment FragmentOut frag(Varyings input [[stage_in]], constant FGlobals& fg [[buffer(0)]])
{
    FragmentOut output;
    output.SV_Target0 = float4(length(input.FROMLIGHT) * fg._LightPositionRange.w + fg.vexal_LightShadowBias.x);
    return output;
}
#else
fragment FragmentOut frag(Varyings input [[stage_in]])
{
    FragmentOut output;
    return output;
}
#endif
