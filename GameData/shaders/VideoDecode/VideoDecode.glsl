// The video decode passes: each pass file names its conversion and includes this one.
// Planes are single-channel textures sampled in their alpha; the colour conversion is the
// software decoder's, scaled to [0, 1].
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_MatrixVP;
uniform lowp sampler2D _MainTex;
uniform lowp sampler2D _SecondTex;
uniform lowp sampler2D _ThirdTex;
uniform highp float _AlphaParam;
uniform highp vec4 _RightEyeUVOffset;

#ifdef VERTEX
in highp vec4 in_POSITION0;
in highp vec2 in_TEXCOORD0;
out highp vec2 vs_TEXCOORD0;
void main()
{
    vs_TEXCOORD0 = in_TEXCOORD0;
#ifdef DECODE_FLIP
    vs_TEXCOORD0.y = 1.0 - vs_TEXCOORD0.y;
#endif
    gl_Position = vexal_MatrixVP * (vexal_ObjectToWorld * in_POSITION0);
}
#endif

#ifdef FRAGMENT
in highp vec2 vs_TEXCOORD0;
layout(location = 0) out lowp vec4 SV_Target0;

vec3 YCbCrToRGB(float y, float cb, float cr)
{
    // (74 Y + 102 Cr - 14240) / 64 and its kin, with samples in [0, 1].
    return clamp(vec3(1.15625 * y + 1.59375 * cr - 0.872549, 1.15625 * y - 0.390625 * cb - 0.8125 * cr + 0.531373, 1.15625 * y + 1.984375 * cb - 1.068627),
                 0.0, 1.0);
}

// Colour in the left half, alpha as luma in the right half.
vec2 LeftHalf(vec2 uv) { return vec2(uv.x * 0.5, uv.y); }
vec2 RightHalf(vec2 uv) { return vec2(uv.x * 0.5 + 0.5, uv.y); }

void main()
{
    vec2 uv = vs_TEXCOORD0;
#if defined(DECODE_PLANAR)
#ifdef DECODE_ALPHA
    float y = texture(_MainTex, LeftHalf(uv)).a;
    float alpha = texture(_MainTex, RightHalf(uv)).a;
#ifndef DECODE_FULL_RANGE_ALPHA
    alpha = clamp((alpha - 0.062745) * 1.164384, 0.0, 1.0);
#endif
#else
    float y = texture(_MainTex, uv).a;
    float alpha = 1.0;
#endif
    SV_Target0 = vec4(YCbCrToRGB(y, texture(_SecondTex, uv).a, texture(_ThirdTex, uv).a), alpha);
#elif defined(DECODE_SEMIPLANAR)
#ifdef DECODE_ALPHA
    float y = texture(_MainTex, LeftHalf(uv)).a;
    float alpha = texture(_MainTex, RightHalf(uv)).a;
#else
    float y = texture(_MainTex, uv).a;
    float alpha = 1.0;
#endif
    vec2 chroma = texture(_SecondTex, uv).rg;
    SV_Target0 = vec4(YCbCrToRGB(y, chroma.x, chroma.y), alpha);
#elif defined(DECODE_SPLIT)
    SV_Target0 = vec4(texture(_MainTex, LeftHalf(uv)).rgb, texture(_MainTex, RightHalf(uv)).r);
#else
    vec4 colour = texture(_MainTex, uv);
#ifdef DECODE_COMPOSITE
    colour.a *= _AlphaParam;
#endif
    SV_Target0 = colour;
#endif
}
#endif
