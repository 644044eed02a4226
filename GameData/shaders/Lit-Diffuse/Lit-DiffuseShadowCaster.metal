#include <metal_stdlib>
// Depth into the light's shadow map. The caster moves back along its normal by the light's
// normal bias (more where the surface turns from the light) and its depth by the depth bias;
// a directional light's casters before the near plane are flattened onto it, so they still cast.
using namespace metal;

struct VGlobals
{
    float4x4 vexal_ObjectToWorld;
    float4x4 vexal_WorldToObject;
    float4x4 vexal_MatrixVP;
    float4 _WorldSpaceLightPos0;
    float4 vexal_LightShadowBias;
};
struct VertexIn
{
    float4 POSITION0 [[attribute(0)]];
    float3 NORMAL0 [[attribute(1)]];
};
struct Varyings
{
    float4 position [[position]];
};
struct FragmentOut
{
};

vertex Varyings vert(VertexIn input [[stage_in]], constant VGlobals& vg [[buffer(0)]])
{
    Varyings output;
    float4 world = vg.vexal_ObjectToWorld * input.POSITION0;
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
    return output;
}
fragment FragmentOut frag(Varyings input [[stage_in]])
{
    FragmentOut output;
    return output;
}
