#version 300 es
// One probe's reflection over the G-buffer: the probe's cube map along the reflected view ray,
// box-projected when the probe asks for it, weighted by the surface's specular colour and by
// how far inside the probe's blend band the pixel lies.
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_MatrixVP;
uniform highp mat4 vexal_CameraToWorld;
uniform highp vec4 _ScreenParams;
uniform highp vec4 _ZBufferParams;
uniform highp float _LightAsQuad;
uniform highp vec4 _WorldSpaceCameraPos;
uniform highp vec4 vexal_SpecCube0_HDR;
uniform highp vec4 vexal_SpecCube0_BoxMax;
uniform highp vec4 vexal_SpecCube0_BoxMin;
uniform highp vec4 vexal_SpecCube0_ProbePosition;
uniform highp vec4 vexal_SpecCube1_ProbePosition;
uniform highp samplerCube vexal_SpecCube0;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2D _CameraGBufferTexture1;
uniform highp sampler2D _CameraGBufferTexture2;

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
void main()
{
    vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
    // The surface along the ray at the eye depth the depth buffer holds.
    float deviceDepth = texture(_CameraDepthTexture, uv).r;
    float eyeDepth = 1.0 / (_ZBufferParams.z * deviceDepth + _ZBufferParams.w);
    vec3 forward = normalize(vexal_CameraToWorld[2].xyz);
    vec3 world = _WorldSpaceCameraPos.xyz + vs_RAY * (eyeDepth / dot(vs_RAY, forward));
    vec3 normal = normalize(texture(_CameraGBufferTexture2, uv).xyz * 2.0 - 1.0);
    vec4 specular = texture(_CameraGBufferTexture1, uv);
    vec3 direction = reflect(normalize(world - _WorldSpaceCameraPos.xyz), normal);
    if (vexal_SpecCube0_ProbePosition.w > 0.0)
    {
        vec3 far = mix(vexal_SpecCube0_BoxMin.xyz, vexal_SpecCube0_BoxMax.xyz, step(0.0, direction));
        vec3 along = (far - world) / direction;
        direction = world + direction * min(min(along.x, along.y), along.z) - vexal_SpecCube0_ProbePosition.xyz;
    }
    vec4 sampled = texture(vexal_SpecCube0, direction);
    vec3 colour = sampled.rgb * (vexal_SpecCube0_HDR.x * pow(max(sampled.a, 0.0001), vexal_SpecCube0_HDR.y));
    vec3 inside = min(world - vexal_SpecCube0_BoxMin.xyz, vexal_SpecCube0_BoxMax.xyz - world);
    float weight = clamp(min(min(inside.x, inside.y), inside.z) / vexal_SpecCube1_ProbePosition.w, 0.0, 1.0);
    SV_Target0 = vec4(colour * specular.rgb, weight);
}
#endif
