// The ambient light from the object's spherical harmonics, for the Diffuse passes.
uniform highp vec4 vexal_SHAr;
uniform highp vec4 vexal_SHAg;
uniform highp vec4 vexal_SHAb;
uniform highp vec4 vexal_SHBr;
uniform highp vec4 vexal_SHBg;
uniform highp vec4 vexal_SHBb;
uniform highp vec4 vexal_SHC;
vec3 AmbientSH(vec3 n)
{
    vec4 a = vec4(n, 1.0);
    vec3 l01 = vec3(dot(vexal_SHAr, a), dot(vexal_SHAg, a), dot(vexal_SHAb, a));
    vec4 b = n.xyzz * n.yzzx;
    vec3 l2 = vec3(dot(vexal_SHBr, b), dot(vexal_SHBg, b), dot(vexal_SHBb, b)) + vexal_SHC.rgb * (n.x * n.x - n.y * n.y);
    return max(vec3(0.0), l01 + l2);
}
