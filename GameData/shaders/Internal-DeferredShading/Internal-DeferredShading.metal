#include <metal_stdlib>
// One deferred light over the G-buffer: the surface's world position from the depth texture along the ray,
// Lambert shading of its normal, the point and spot falloff of the light's range, times the
// albedo where the material asks for it (the light pre-pass accumulates light alone). HDR adds
// the light; LDR multiplies exp2(-light) into the light buffer.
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
    float4x4 vexal_WorldToLight;
    float4 _ScreenParams;
    float4 _ZBufferParams;
    float4 _WorldSpaceCameraPos;
    float4 _LightPos;
    float4 _LightDir;
    float4 _LightColor;
    float _DeferredAlbedo;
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

// 1 / (1 + 25 x) for x = d^2 / range^2, faded to 0 between 0.64 and 1.
float Falloff(float x)
{
    float value = 1.0 / (1.0 + 25.0 * x);
    if (x > 1.0)
        return 0.0;
    return x < 0.64 ? value : value * (1.0 - (x - 0.64) / 0.36);
}

vertex Varyings vert(VertexIn input [[stage_in]], constant VGlobals& vg [[buffer(0)]])
{
    Varyings output;
    // From the camera to the volume's surface, or to the quad corner's point on the near plane.
    float4 world = vg.vexal_ObjectToWorld * input.POSITION0;
    output.RAY = mix(world.xyz, input.NORMAL0, vg._LightAsQuad) - vg._WorldSpaceCameraPos.xyz;
    output.position = vg.vexal_MatrixVP * world;
    return output;
}
fragment FragmentOut frag(Varyings input [[stage_in]], constant FGlobals& fg [[buffer(0)]], texture2d<float> _CameraDepthTexture [[texture(0)]], sampler sampler_CameraDepthTexture [[sampler(0)]], texture2d<float> _CameraGBufferTexture0 [[texture(1)]], sampler sampler_CameraGBufferTexture0 [[sampler(1)]], texture2d<float> _CameraNormalsTexture [[texture(2)]], sampler sampler_CameraNormalsTexture [[sampler(2)]], texture2d<float> _LightTexture0 [[texture(3)]], sampler sampler_LightTexture0 [[sampler(3)]])
{
    FragmentOut output;
    float2 uv = input.position.xy / fg._ScreenParams.xy;
    // The surface along the ray at the eye depth the depth buffer holds.
    float deviceDepth = _CameraDepthTexture.sample(sampler_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (fg._ZBufferParams.z * deviceDepth + fg._ZBufferParams.w);
    float3 forward = normalize(fg.vexal_CameraToWorld[2].xyz);
    float3 world = fg._WorldSpaceCameraPos.xyz + input.RAY * (eyeDepth / dot(input.RAY, forward));
    float3 albedo = mix(float3(1.0), _CameraGBufferTexture0.sample(sampler_CameraGBufferTexture0, uv).rgb, fg._DeferredAlbedo);
    float3 normal = normalize(_CameraNormalsTexture.sample(sampler_CameraNormalsTexture, uv).xyz * 2.0 - 1.0);
#ifdef DIRECTIONAL
    float3 toLight = -fg._LightDir.xyz;
    float attenuation = 1.0;
#else
    float3 offset = fg._LightPos.xyz - world;
    float3 toLight = normalize(offset);
    float attenuation = Falloff(dot(offset, offset) * fg._LightPos.w);
#ifdef SPOT
    float4 cookie = fg.vexal_WorldToLight * float4(world, 1.0);
    // The light looks along its +z, which the cookie projection sees at negative w.
    attenuation *= cookie.w < 0.0 ? _LightTexture0.sample(sampler_LightTexture0, cookie.xy / cookie.w).a : 0.0;
#endif
#endif
    float3 light = albedo * fg._LightColor.rgb * (max(0.0, dot(normal, toLight)) * attenuation);
#ifdef VEXAL_HDR_ON
    output.SV_Target0 = float4(light, 0.0);
#else
    output.SV_Target0 = float4(exp2(-light), 1.0);
#endif
    return output;
}
