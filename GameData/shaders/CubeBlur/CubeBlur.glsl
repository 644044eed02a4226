#version 300 es
// One face of the next mip of a cube: a box of (2 _Radius + 1)^2 samples of mip _Level around
// the direction, _Texel apart across the face (a face spans 2 units), weighted by _Scale.
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_MatrixVP;
uniform highp float _Level;
uniform highp float _Texel;
uniform highp float _Scale;
uniform highp float _Radius;
uniform lowp samplerCube _MainTex;

#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec3 in_TEXCOORD0;
out highp vec3 vs_TEXCOORD0;
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0;
    gl_Position = vexal_MatrixVP * (vexal_ObjectToWorld * in_POSITION0);
}
#endif

#ifdef FRAGMENT
in highp vec3 vs_TEXCOORD0;
layout(location = 0) out highp vec4 SV_Target0;
void main()
{
    highp vec3 n = normalize(vs_TEXCOORD0);
    highp vec3 helper = abs(n.y) < 0.999 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0);
    highp vec3 u = normalize(cross(helper, n));
    highp vec3 v = cross(n, u);
    highp vec4 sum = vec4(0.0);
    highp float weight = 0.0;
    int radius = int(_Radius);
    for (int i = -radius; i <= radius; ++i)
        for (int j = -radius; j <= radius; ++j)
        {
            highp vec3 d = n + (float(i) * u + float(j) * v) * _Texel;
            sum += textureLod(_MainTex, d, _Level);
            weight += 1.0;
        }
    SV_Target0 = sum / weight * _Scale;
}
#endif
