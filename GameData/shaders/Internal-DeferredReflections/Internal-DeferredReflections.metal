#include <metal_stdlib>
// One probe's reflection over the G-buffer: the probe's cube map along the reflected view ray,
// box-projected when the probe asks for it, weighted by the surface's specular colour and by
// how far inside the probe's blend band the pixel lies.
using namespace metal;

struct VGlobals
{
    float4x4 vexal_ObjectToWorld;
    float4x4 vexal_MatrixVP;
    float _LightAsQuad;
    float4 _WorldSpaceCameraPos;
};
struct FGlobals
{
    float4x4 vexal_CameraToWorld;
    float4 _ScreenParams;
    float4 _ZBufferParams;
    float4 _WorldSpaceCameraPos;
    float4 vexal_SpecCube0_HDR;
    float4 vexal_SpecCube0_BoxMax;
    float4 vexal_SpecCube0_BoxMin;
    float4 vexal_SpecCube0_ProbePosition;
    float4 vexal_SpecCube1_ProbePosition;
};
struct VertexIn
{
    float4 POSITION0 [[attribute(0)]];
    float3 NORMAL0 [[attribute(1)]];
};
struct Varyings
{
    float4 position [[position]];
    float3 RAY;
};
struct FragmentOut
{
    float4 SV_Target0 [[color(0)]];
};

vertex Varyings vert(VertexIn input [[stage_in]], constant VGlobals& vg [[buffer(0)]])
{
    Varyings output;
    // From the camera to the volume's surface, or to the quad corner's point on the near plane.
    float4 world = vg.vexal_ObjectToWorld * input.POSITION0;
    output.RAY = mix(world.xyz, input.NORMAL0, vg._LightAsQuad) - vg._WorldSpaceCameraPos.xyz;
    output.position = vg.vexal_MatrixVP * world;
    return output;
}
fragment FragmentOut frag(Varyings input [[stage_in]], constant FGlobals& fg [[buffer(0)]], texturecube<float> vexal_SpecCube0 [[texture(0)]], sampler samplervexal_SpecCube0 [[sampler(0)]], texture2d<float> _CameraDepthTexture [[texture(1)]], sampler sampler_CameraDepthTexture [[sampler(1)]], texture2d<float> _CameraGBufferTexture1 [[texture(2)]], sampler sampler_CameraGBufferTexture1 [[sampler(2)]], texture2d<float> _CameraGBufferTexture2 [[texture(3)]], sampler sampler_CameraGBufferTexture2 [[sampler(3)]])
{
    FragmentOut output;
    float2 uv = input.position.xy / fg._ScreenParams.xy;
    // The surface along the ray at the eye depth the depth buffer holds.
    float deviceDepth = _CameraDepthTexture.sample(sampler_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (fg._ZBufferParams.z * deviceDepth + fg._ZBufferParams.w);
    float3 forward = normalize(fg.vexal_CameraToWorld[2].xyz);
    float3 world = fg._WorldSpaceCameraPos.xyz + input.RAY * (eyeDepth / dot(input.RAY, forward));
    float3 normal = normalize(_CameraGBufferTexture2.sample(sampler_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
    float4 specular = _CameraGBufferTexture1.sample(sampler_CameraGBufferTexture1, uv);
    float3 direction = reflect(normalize(world - fg._WorldSpaceCameraPos.xyz), normal);
    if (fg.vexal_SpecCube0_ProbePosition.w > 0.0)
    {
        float3 far = mix(fg.vexal_SpecCube0_BoxMin.xyz, fg.vexal_SpecCube0_BoxMax.xyz, step(0.0, direction));
        float3 along = (far - world) / direction;
        direction = world + direction * min(min(along.x, along.y), along.z) - fg.vexal_SpecCube0_ProbePosition.xyz;
    }
    float4 sampled = vexal_SpecCube0.sample(samplervexal_SpecCube0, direction);
    float3 colour = sampled.rgb * (fg.vexal_SpecCube0_HDR.x * pow(max(sampled.a, 0.0001), fg.vexal_SpecCube0_HDR.y));
    float3 inside = min(world - fg.vexal_SpecCube0_BoxMin.xyz, fg.vexal_SpecCube0_BoxMax.xyz - world);
    float weight = clamp(min(min(inside.x, inside.y), inside.z) / fg.vexal_SpecCube1_ProbePosition.w, 0.0, 1.0);
    output.SV_Target0 = float4(colour * specular.rgb, weight);
    return output;
}
