#include <metal_stdlib>
// Diffuse lighting per pixel. The base pass lights by the main directional light and adds the
// ambient of the object's probe harmonics; its shadow comes from the light's map, compared here
// (SHADOWS_DEPTH), or from the screen-space mask the collect pass wrote (SHADOWS_SCREEN). An
// added pass (its light's type keyword set) adds one more light: directional, point or spot,
// with the falloff 1 / (1 + 25 d^2 / range^2) and a spot's cookie; a directional or spot light
// casts its shadow there the same ways, a point light from the distances its cube holds
// (SHADOWS_CUBE): a point further from the light than the stored distance is in shadow.
using namespace metal;
#if defined(DIRECTIONAL) || defined(POINT) || defined(SPOT)
#define FORWARD_ADD
#endif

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
    float4 _Color;
#ifdef FORWARD_ADD
    float4x4 vexal_WorldToLight;
#else
    float4 vexal_SHAr;
    float4 vexal_SHAg;
    float4 vexal_SHAb;
#endif
#if defined(SHADOWS_DEPTH)
    float4x4 vexal_WorldToShadow0;
    float4 _LightShadowData;
#elif defined(SHADOWS_SCREEN)
    float4 _ScreenParams;
#elif defined(SHADOWS_CUBE)
    float4 _LightPositionRange;
    float4 _LightShadowData;
#endif
};
struct VertexIn
{
    float4 POSITION0 [[attribute(0)]];
    float3 NORMAL0 [[attribute(1)]];
};
struct Varyings
{
    float4 position [[position]];
    float3 WORLD;
    float3 NORMAL;
};
struct FragmentOut
{
    float4 SV_Target0 [[color(0)]];
};

vertex Varyings vert(VertexIn input [[stage_in]], constant VGlobals& vg [[buffer(0)]])
{
    Varyings output;
    float4 world = vg.vexal_ObjectToWorld * input.POSITION0;
    output.WORLD = world.xyz;
    output.NORMAL = (float4(input.NORMAL0, 0.0) * vg.vexal_WorldToObject).xyz;
    output.position = vg.vexal_MatrixVP * world;
    return output;
}
fragment FragmentOut frag(Varyings input [[stage_in]], constant FGlobals& fg [[buffer(0)]]
#ifdef SPOT
    , texture2d<float> _LightTexture0 [[texture(0)]], sampler sampler_LightTexture0 [[sampler(0)]]
#endif
#if defined(SHADOWS_DEPTH)
    , depth2d<float> _ShadowMapTexture [[texture(1)]], sampler sampler_ShadowMapTexture [[sampler(1)]]
#elif defined(SHADOWS_SCREEN)
    , texture2d<float> _ShadowMapTexture [[texture(1)]], sampler sampler_ShadowMapTexture [[sampler(1)]]
#elif defined(SHADOWS_CUBE)
    , texturecube<float> _ShadowMapTexture [[texture(1)]], sampler sampler_ShadowMapTexture [[sampler(1)]]
#endif
    )
{
    FragmentOut output;
    float3 normal = normalize(input.NORMAL);
    // A directional light's position is its negated direction with w 0.
    float3 toLight = fg._WorldSpaceLightPos0.xyz - input.WORLD * fg._WorldSpaceLightPos0.w;
    float attenuation = 1.0;
#if defined(POINT) || defined(SPOT)
    // The light's matrix scales by 1 / range: its xyz is the offset in ranges.
    float4 light = fg.vexal_WorldToLight * float4(input.WORLD, 1.0);
    float d2 = dot(light.xyz, light.xyz);
    attenuation = d2 < 1.0 ? 1.0 / (1.0 + 25.0 * d2) : 0.0;
#endif
#if defined(SPOT)
    attenuation *= light.w > 0.0 ? _LightTexture0.sample(sampler_LightTexture0, light.xy / light.w + 0.5).a : 0.0;
#endif
#if defined(SHADOWS_DEPTH)
    float4 coord = fg.vexal_WorldToShadow0 * float4(input.WORLD, 1.0);
    attenuation *= mix(fg._LightShadowData.x, 1.0, _ShadowMapTexture.sample_compare(sampler_ShadowMapTexture, coord.xy / coord.w, coord.z / coord.w));
#elif defined(SHADOWS_SCREEN)
    attenuation *= _ShadowMapTexture.sample(sampler_ShadowMapTexture, input.position.xy / fg._ScreenParams.xy).r;
#elif defined(SHADOWS_CUBE)
    float3 fromLight = input.WORLD - fg._LightPositionRange.xyz;
    attenuation *= _ShadowMapTexture.sample(sampler_ShadowMapTexture, fromLight).r < length(fromLight) * fg._LightPositionRange.w ? fg._LightShadowData.x : 1.0;
#endif
    float3 lit = fg._Color.rgb * fg._LightColor0.rgb * (max(dot(normal, normalize(toLight)), 0.0) * attenuation);
#ifdef FORWARD_ADD
    output.SV_Target0 = float4(lit, 0.0);
#else
    float4 n = float4(normal, 1.0);
    float3 ambient = max(float3(dot(fg.vexal_SHAr, n), dot(fg.vexal_SHAg, n), dot(fg.vexal_SHAb, n)), float3(0.0));
    output.SV_Target0 = float4(lit + fg._Color.rgb * ambient, fg._Color.a);
#endif
    return output;
}
