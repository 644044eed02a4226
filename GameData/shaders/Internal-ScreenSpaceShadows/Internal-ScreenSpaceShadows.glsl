#version 300 es
// The collect pass of cascaded directional shadows: each pixel's world position comes back from
// the camera depth along its far-plane ray, picks its cascade (by split sphere or by view
// distance), and the light's attenuation there is written to the mask the receivers read.
// PCF_SOFT averages four comparisons half a texel apart.
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_MatrixVP;
uniform highp mat4 vexal_CameraToWorld;
uniform highp mat4 vexal_WorldToShadow0;
uniform highp mat4 vexal_WorldToShadow1;
uniform highp mat4 vexal_WorldToShadow2;
uniform highp mat4 vexal_WorldToShadow3;
uniform highp vec4 _ZBufferParams;
uniform highp vec4 _ProjectionParams;
uniform highp vec4 vexal_OrthoParams;
uniform highp vec4 _LightSplitsNear;
uniform highp vec4 _LightSplitsFar;
uniform highp vec4 vexal_ShadowSplitSpheres0;
uniform highp vec4 vexal_ShadowSplitSpheres1;
uniform highp vec4 vexal_ShadowSplitSpheres2;
uniform highp vec4 vexal_ShadowSplitSpheres3;
uniform highp vec4 vexal_ShadowSplitSqRadii;
uniform highp vec4 _LightShadowData;
uniform highp sampler2D _CameraDepthTexture;
uniform highp sampler2DShadow _ShadowMapTexture;

#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_TEXCOORD0;
in highp vec3 in_TEXCOORD1;
out highp vec2 vs_TEXCOORD0;
out highp vec3 vs_TEXCOORD1;
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0.xy;
    vs_TEXCOORD1 = in_TEXCOORD1;
    gl_Position = vexal_MatrixVP * (vexal_ObjectToWorld * in_POSITION0);
}
#endif

#ifdef FRAGMENT
in highp vec2 vs_TEXCOORD0;
in highp vec3 vs_TEXCOORD1;
layout(location = 0) out lowp vec4 SV_Target0;

highp vec4 CascadeWeights(highp vec3 world, highp float viewZ)
{
#ifdef SHADOWS_SPLIT_SPHERES
    highp vec3 d0 = world - vexal_ShadowSplitSpheres0.xyz;
    highp vec3 d1 = world - vexal_ShadowSplitSpheres1.xyz;
    highp vec3 d2 = world - vexal_ShadowSplitSpheres2.xyz;
    highp vec3 d3 = world - vexal_ShadowSplitSpheres3.xyz;
    highp vec4 inside = vec4(lessThan(vec4(dot(d0, d0), dot(d1, d1), dot(d2, d2), dot(d3, d3)), vexal_ShadowSplitSqRadii));
    inside.yzw = clamp(inside.yzw - inside.xyz, 0.0, 1.0);
    return inside;
#else
    return vec4(greaterThanEqual(vec4(viewZ), _LightSplitsNear)) * vec4(lessThan(vec4(viewZ), _LightSplitsFar));
#endif
}

void main()
{
    highp float depth = texture(_CameraDepthTexture, vs_TEXCOORD0).r;
    highp vec3 view;
    if (vexal_OrthoParams.w > 0.0)
        view = vec3(vs_TEXCOORD1.xy, mix(_ProjectionParams.y, _ProjectionParams.z, depth));
    else
        view = vs_TEXCOORD1 / (_ZBufferParams.x * depth + _ZBufferParams.y);
    highp vec4 world = vexal_CameraToWorld * vec4(view, 1.0);
    highp vec4 w = CascadeWeights(world.xyz, view.z);
    highp vec4 coord = (vexal_WorldToShadow0 * world) * w.x + (vexal_WorldToShadow1 * world) * w.y + (vexal_WorldToShadow2 * world) * w.z +
                       (vexal_WorldToShadow3 * world) * w.w;
    highp vec3 c = coord.xyz / max(coord.w, 0.000001);
#ifdef PCF_SOFT
    highp vec2 texel = 0.5 / vec2(textureSize(_ShadowMapTexture, 0));
    highp float shadow = 0.25 * (texture(_ShadowMapTexture, vec3(c.xy + vec2(-texel.x, -texel.y), c.z)) +
                                 texture(_ShadowMapTexture, vec3(c.xy + vec2(texel.x, -texel.y), c.z)) +
                                 texture(_ShadowMapTexture, vec3(c.xy + vec2(-texel.x, texel.y), c.z)) +
                                 texture(_ShadowMapTexture, vec3(c.xy + vec2(texel.x, texel.y), c.z)));
#else
    highp float shadow = texture(_ShadowMapTexture, c);
#endif
    SV_Target0 = vec4(mix(_LightShadowData.x, 1.0, shadow));
}
#endif
