#include <metal_stdlib>
// The video decode passes: each pass file names its conversion and includes this one.
// Planes are single-channel textures sampled in their alpha; the colour conversion is the
// software decoder's, scaled to [0, 1].
using namespace metal;

struct VGlobals
{
    float4x4 vexal_ObjectToWorld;
    float4x4 vexal_MatrixVP;
};
struct FGlobals
{
    float _AlphaParam;
};
struct VertexIn
{
    float4 POSITION0 [[attribute(0)]];
    float2 TEXCOORD0 [[attribute(4)]];
};
struct Varyings
{
    float4 position [[position]];
    float2 TEXCOORD0;
};
struct FragmentOut
{
    float4 SV_Target0 [[color(0)]];
};

float3 YCbCrToRGB(float y, float cb, float cr)
{
    // (74 Y + 102 Cr - 14240) / 64 and its kin, with samples in [0, 1].
    return clamp(float3(1.15625 * y + 1.59375 * cr - 0.872549, 1.15625 * y - 0.390625 * cb - 0.8125 * cr + 0.531373, 1.15625 * y + 1.984375 * cb - 1.068627),
                 0.0, 1.0);
}

// Colour in the left half, alpha as luma in the right half.
float2 LeftHalf(float2 uv) { return float2(uv.x * 0.5, uv.y); }
float2 RightHalf(float2 uv) { return float2(uv.x * 0.5 + 0.5, uv.y); }

vertex Varyings vert(VertexIn input [[stage_in]], constant VGlobals& vg [[buffer(0)]])
{
    Varyings output;
    output.TEXCOORD0 = input.TEXCOORD0;
#ifdef DECODE_FLIP
    output.TEXCOORD0.y = 1.0 - output.TEXCOORD0.y;
#endif
    output.position = vg.vexal_MatrixVP * (vg.vexal_ObjectToWorld * input.POSITION0);
    return output;
}
fragment FragmentOut frag(Varyings input [[stage_in]], constant FGlobals& fg [[buffer(0)]], texture2d<float> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]], texture2d<float> _SecondTex [[texture(1)]], sampler sampler_SecondTex [[sampler(1)]], texture2d<float> _ThirdTex [[texture(2)]], sampler sampler_ThirdTex [[sampler(2)]])
{
    FragmentOut output;
    float2 uv = input.TEXCOORD0;
#if defined(DECODE_PLANAR)
#ifdef DECODE_ALPHA
    float y = _MainTex.sample(sampler_MainTex, LeftHalf(uv)).a;
    float alpha = _MainTex.sample(sampler_MainTex, RightHalf(uv)).a;
#ifndef DECODE_FULL_RANGE_ALPHA
    alpha = clamp((alpha - 0.062745) * 1.164384, 0.0, 1.0);
#endif
#else
    float y = _MainTex.sample(sampler_MainTex, uv).a;
    float alpha = 1.0;
#endif
    output.SV_Target0 = float4(YCbCrToRGB(y, _SecondTex.sample(sampler_SecondTex, uv).a, _ThirdTex.sample(sampler_ThirdTex, uv).a), alpha);
#elif defined(DECODE_SEMIPLANAR)
#ifdef DECODE_ALPHA
    float y = _MainTex.sample(sampler_MainTex, LeftHalf(uv)).a;
    float alpha = _MainTex.sample(sampler_MainTex, RightHalf(uv)).a;
#else
    float y = _MainTex.sample(sampler_MainTex, uv).a;
    float alpha = 1.0;
#endif
    float2 chroma = _SecondTex.sample(sampler_SecondTex, uv).rg;
    output.SV_Target0 = float4(YCbCrToRGB(y, chroma.x, chroma.y), alpha);
#elif defined(DECODE_SPLIT)
    output.SV_Target0 = float4(_MainTex.sample(sampler_MainTex, LeftHalf(uv)).rgb, _MainTex.sample(sampler_MainTex, RightHalf(uv)).r);
#else
    float4 colour = _MainTex.sample(sampler_MainTex, uv);
#ifdef DECODE_COMPOSITE
    colour.a *= fg._AlphaParam;
#endif
    output.SV_Target0 = colour;
#endif
    return output;
}
