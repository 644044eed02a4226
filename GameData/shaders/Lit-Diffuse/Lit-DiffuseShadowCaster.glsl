#version 300 es
// Depth into the light's shadow map. The caster moves back along its normal by the light's
// normal bias (more where the surface turns from the light) and its depth by the depth bias;
// a directional light's casters before the near plane are flattened onto it, so they still cast.
// Into a point light's cube (SHADOWS_CUBE) the caster writes its distance from the light in
// ranges, plus the bias.
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_WorldToObject;
uniform highp mat4 vexal_MatrixVP;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 vexal_LightShadowBias;
#ifdef SHADOWS_CUBE
uniform highp vec4 _LightPositionRange;
#endif

#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
#ifdef SHADOWS_CUBE
out highp vec3 vs_FROMLIGHT;
void main()
{
    highp vec4 world = vexal_ObjectToWorld * in_POSITION0;
    vs_FROMLIGHT = world.xyz - _LightPositionRange.xyz;
    gl_Position = vexal_MatrixVP * world;
}
#else
void main()
{
    highp vec4 world = vexal_ObjectToWorld * in_POSITION0;
    if (vexal_LightShadowBias.z != 0.0)
    {
        highp vec3 normal = normalize((vec4(in_NORMAL0, 0.0) * vexal_WorldToObject).xyz);
        highp vec3 toLight = normalize(_WorldSpaceLightPos0.xyz - world.xyz * _WorldSpaceLightPos0.w);
        highp float cosine = dot(normal, toLight);
        world.xyz -= normal * (vexal_LightShadowBias.z * sqrt(max(1.0 - cosine * cosine, 0.0)));
    }
    highp vec4 clip = vexal_MatrixVP * world;
    clip.z += clamp(vexal_LightShadowBias.x / clip.w, 0.0, 1.0);
    clip.z = mix(clip.z, max(clip.z, -clip.w), vexal_LightShadowBias.y);
    gl_Position = clip;
}
#endif
#endif

#ifdef FRAGMENT
#ifdef SHADOWS_CUBE
in highp vec3 vs_FROMLIGHT;
layout(location = 0) out highp vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(length(vs_FROMLIGHT) * _LightPositionRange.w + vexal_LightShadowBias.x);
}
#else
void main()
{
}
#endif
#endif
