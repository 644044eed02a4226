#version 300 es
// Lambert diffuse lit by the main directional light and the ambient of its spherical harmonics.
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_WorldToObject;
uniform highp mat4 vexal_MatrixVP;
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp vec4 vexal_SHAr;
uniform highp vec4 vexal_SHAg;
uniform highp vec4 vexal_SHAb;
uniform highp vec4 vexal_SHBr;
uniform highp vec4 vexal_SHBg;
uniform highp vec4 vexal_SHBb;
uniform highp vec4 vexal_SHC;
uniform highp vec4 _Color;

#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_NORMAL0;
out highp vec3 vs_NORMAL0;
void main()
{
    vs_NORMAL0 = normalize((vec4(in_NORMAL0, 0.0) * vexal_WorldToObject).xyz);
    gl_Position = vexal_MatrixVP * (vexal_ObjectToWorld * in_POSITION0);
}
#endif

#ifdef FRAGMENT
// The ambient light from the object's spherical harmonics.
vec3 AmbientSH(vec3 n)
{
    vec4 a = vec4(n, 1.0);
    vec3 l01 = vec3(dot(vexal_SHAr, a), dot(vexal_SHAg, a), dot(vexal_SHAb, a));
    vec4 b = n.xyzz * n.yzzx;
    vec3 l2 = vec3(dot(vexal_SHBr, b), dot(vexal_SHBg, b), dot(vexal_SHBb, b)) + vexal_SHC.rgb * (n.x * n.x - n.y * n.y);
    return max(vec3(0.0), l01 + l2);
}
in highp vec3 vs_NORMAL0;
layout(location = 0) out highp vec4 SV_Target0;
void main()
{
    vec3 n = normalize(vs_NORMAL0);
    vec3 light = AmbientSH(n);
#ifdef DIRECTIONAL
    light += max(0.0, dot(n, _WorldSpaceLightPos0.xyz)) * _LightColor0.rgb;
#endif
    SV_Target0 = vec4(_Color.rgb * light, 1.0);
}
#endif
