#include <metal_stdlib>
// One face of the next mip of a cube: a box of (2 _Radius + 1)^2 samples of mip _Level around
// the direction, _Texel apart across the face (a face spans 2 units), weighted by _Scale.
using namespace metal;

struct VGlobals
{
    float4x4 vexal_ObjectToWorld;
    float4x4 vexal_MatrixVP;
};
struct FGlobals
{
    float _Level;
    float _Texel;
    float _Scale;
    float _Radius;
};
struct VertexIn
{
    float4 POSITION0 [[attribute(0)]];
    float3 TEXCOORD0 [[attribute(4)]];
};
struct Varyings
{
    float4 position [[position]];
    float3 TEXCOORD0;
};
struct FragmentOut
{
    float4 SV_Target0 [[color(0)]];
};

vertex Varyings vert(VertexIn input [[stage_in]], constant VGlobals& vg [[buffer(0)]])
{
    Varyings output;
    output.TEXCOORD0 = input.TEXCOORD0;
    output.position = vg.vexal_MatrixVP * (vg.vexal_ObjectToWorld * input.POSITION0);
    return output;
}
fragment FragmentOut frag(Varyings input [[stage_in]], constant FGlobals& fg [[buffer(0)]], texturecube<float> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]])
{
    FragmentOut output;
    float3 n = normalize(input.TEXCOORD0);
    float3 helper = abs(n.y) < 0.999 ? float3(0.0, 1.0, 0.0) : float3(1.0, 0.0, 0.0);
    float3 u = normalize(cross(helper, n));
    float3 v = cross(n, u);
    float4 sum = float4(0.0);
    float weight = 0.0;
    int radius = int(fg._Radius);
    for (int i = -radius; i <= radius; ++i)
        for (int j = -radius; j <= radius; ++j)
        {
            float3 d = n + (float(i) * u + float(j) * v) * fg._Texel;
            sum += _MainTex.sample(sampler_MainTex, d, level(fg._Level));
            weight += 1.0;
        }
    output.SV_Target0 = sum / weight * fg._Scale;
    return output;
}
