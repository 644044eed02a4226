#version 300 es
// One deferred light over the G-buffer: the surface's world position from the depth texture along the ray,
// Lambert shading of its normal, the point and spot falloff of the light's range, times the
// albedo where the material asks for it (the light pre-pass accumulates light alone). HDR adds
// the light; LDR multiplies exp2(-light) into the light buffer.
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_MatrixVP;
uniform highp mat4 vexal_CameraToWorld;
uniform highp mat4 vexal_WorldToLight;
uniform highp vec4 _ScreenParams;
uniform highp vec4 _ZBufferParams;
uniform highp float _LightAsQuad;
uniform highp vec4 _WorldSpaceCameraPos;
uniform highp vec4 _LightPos;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp float _DeferredAlbedo;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraGBufferTexture0;
uniform highp sampler2D _CameraNormalsTexture;
uniform highp sampler2D _LightTexture0;

#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_RAY;
void main()
{
    // From the camera to the volume's surface, or to the quad corner's point on the near plane.
    vec4 world = vexal_ObjectToWorld * in_POSITION0;
    vs_RAY = mix(world.xyz, in_NORMAL0, _LightAsQuad) - _WorldSpaceCameraPos.xyz;
    gl_Position = vexal_MatrixVP * world;
}
#endif

#ifdef FRAGMENT
in highp vec3 vs_RAY;
layout(location = 0) out highp vec4 SV_Target0;

// 1 / (1 + 25 x) for x = d^2 / range^2, faded to 0 between 0.64 and 1.
float Falloff(float x)
{
    float value = 1.0 / (1.0 + 25.0 * x);
    if (x > 1.0)
        return 0.0;
    return x < 0.64 ? value : value * (1.0 - (x - 0.64) / 0.36);
}

void main()
{
    vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    // The surface along the ray at the eye depth the depth buffer holds.
    float deviceDepth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * deviceDepth + _ZBufferParams.w);
    vec3 forward = normalize(vexal_CameraToWorld[2].xyz);
    vec3 world = _WorldSpaceCameraPos.xyz + vs_RAY * (eyeDepth / dot(vs_RAY, forward));
    vec3 albedo = mix(vec3(1.0), texture(_CameraGBufferTexture0, uv).rgb, _DeferredAlbedo);
    vec3 normal = normalize(texture(_CameraNormalsTexture, uv).xyz * 2.0 - 1.0);
#ifdef DIRECTIONAL
    vec3 toLight = -_LightDir.xyz;
    float attenuation = 1.0;
#else
    vec3 offset = _LightPos.xyz - world;
    vec3 toLight = normalize(offset);
    float attenuation = Falloff(dot(offset, offset) * _LightPos.w);
#ifdef SPOT
    vec4 cookie = vexal_WorldToLight * vec4(world, 1.0);
    // The light looks along its +z, which the cookie projection sees at negative w.
    attenuation *= cookie.w < 0.0 ? texture(_LightTexture0, cookie.xy / cookie.w).a : 0.0;
#endif
#endif
    vec3 light = albedo * _LightColor.rgb * (max(0.0, dot(normal, toLight)) * attenuation);
#ifdef VEXAL_HDR_ON
    SV_Target0 = vec4(light, 0.0);
#else
    SV_Target0 = vec4(exp2(-light), 1.0);
#endif
}
#endif
