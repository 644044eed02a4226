#version 300 es
// Diffuse lighting per pixel. The base pass lights by the main directional light and adds the
// ambient of the object's probe harmonics; its shadow comes from the light's map, compared here
// (SHADOWS_DEPTH), or from the screen-space mask the collect pass wrote (SHADOWS_SCREEN). An
// added pass (its light's type keyword set) adds one more light: directional, point or spot,
// with the falloff 1 / (1 + 25 d^2 / range^2) and a spot's cookie; a directional or spot light
// casts its shadow there the same ways, a point light from the distances its cube holds
// (SHADOWS_CUBE): a point further from the light than the stored distance is in shadow.
#if defined(DIRECTIONAL) || defined(POINT) || defined(SPOT)
#define FORWARD_ADD
#endif
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_WorldToObject;
uniform highp mat4 vexal_MatrixVP;
uniform highp vec4 _WorldSpaceLightPos0;
uniform lowp vec4 _LightColor0;
uniform lowp vec4 _Color;
#ifdef FORWARD_ADD
uniform highp mat4 vexal_WorldToLight;
#ifdef SPOT
uniform lowp sampler2D _LightTexture0;
#endif
#else
uniform highp vec4 vexal_SHAr;
uniform highp vec4 vexal_SHAg;
uniform highp vec4 vexal_SHAb;
#endif
#if defined(SHADOWS_DEPTH)
uniform highp mat4 vexal_WorldToShadow0;
uniform highp vec4 _LightShadowData;
uniform highp sampler2DShadow _ShadowMapTexture;
#elif defined(SHADOWS_SCREEN)
uniform highp vec4 _ScreenParams;
uniform lowp sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_CUBE)
uniform highp vec4 _LightPositionRange;
uniform highp vec4 _LightShadowData;
uniform highp samplerCube _ShadowMapTexture;
#endif

#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_WORLD;
out highp vec3 vs_NORMAL;
void main()
{
    highp vec4 world = vexal_ObjectToWorld * in_POSITION0;
    vs_WORLD = world.xyz;
    vs_NORMAL = (vec4(in_NORMAL0, 0.0) * vexal_WorldToObject).xyz;
    gl_Position = vexal_MatrixVP * world;
}
#endif

#ifdef FRAGMENT
in highp vec3 vs_WORLD;
in highp vec3 vs_NORMAL;
layout(location = 0) out lowp vec4 SV_Target0;
void main()
{
    highp vec3 normal = normalize(vs_NORMAL);
    // A directional light's position is its negated direction with w 0.
    highp vec3 toLight = _WorldSpaceLightPos0.xyz - vs_WORLD * _WorldSpaceLightPos0.w;
    highp float attenuation = 1.0;
#if defined(POINT) || defined(SPOT)
    // The light's matrix scales by 1 / range: its xyz is the offset in ranges.
    highp vec4 light = vexal_WorldToLight * vec4(vs_WORLD, 1.0);
    highp float d2 = dot(light.xyz, light.xyz);
    attenuation = d2 < 1.0 ? 1.0 / (1.0 + 25.0 * d2) : 0.0;
#endif
#if defined(SPOT)
    attenuation *= light.w > 0.0 ? texture(_LightTexture0, light.xy / light.w + 0.5).a : 0.0;
#endif
#if defined(SHADOWS_DEPTH)
    highp vec4 coord = vexal_WorldToShadow0 * vec4(vs_WORLD, 1.0);
    attenuation *= mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, coord.xyz / coord.w));
#elif defined(SHADOWS_SCREEN)
    attenuation *= texture(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;
#elif defined(SHADOWS_CUBE)
    highp vec3 fromLight = vs_WORLD - _LightPositionRange.xyz;
    attenuation *= texture(_ShadowMapTexture, fromLight).r < length(fromLight) * _LightPositionRange.w ? _LightShadowData.x : 1.0;
#endif
    highp vec3 lit = _Color.rgb * _LightColor0.rgb * (max(dot(normal, normalize(toLight)), 0.0) * attenuation);
#ifdef FORWARD_ADD
    SV_Target0 = vec4(lit, 0.0);
#else
    highp vec4 n = vec4(normal, 1.0);
    highp vec3 ambient = max(vec3(dot(vexal_SHAr, n), dot(vexal_SHAg, n), dot(vexal_SHAb, n)), vec3(0.0));
    SV_Target0 = vec4(lit + _Color.rgb * ambient, _Color.a);
#endif
}
#endif
