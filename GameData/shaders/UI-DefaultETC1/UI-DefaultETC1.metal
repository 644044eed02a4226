#include <metal_stdlib>
// Canvas geometry of textures whose alpha lies in a second texture: the colour texture with the
// alpha texture's red channel as alpha (plus the text atlas's added colour), times the vertex
// colour and the tint. VEXAL_UI_CLIP_RECT hides what lies outside the clip rectangle (in the
// canvas's world space); VEXAL_UI_ALPHACLIP discards nearly transparent fragments, so the
// stencil of a mask is written only where the mask shows.
using namespace metal;

struct VGlobals
{
    float4x4 vexal_ObjectToWorld;
    float4x4 vexal_MatrixVP;
    float4 _Color;
    float4 _MainTex_ST;
};
struct FGlobals
{
    float4 _TextureSampleAdd;
    float4 _ClipRect;
};
struct VertexIn
{
    float4 POSITION0 [[attribute(0)]];
    float4 COLOR0 [[attribute(3)]];
    float2 TEXCOORD0 [[attribute(4)]];
};
struct Varyings
{
    float4 position [[position]];
    float4 COLOR0;
    float2 TEXCOORD0;
    float4 TEXCOORD1;
};
struct FragmentOut
{
    float4 SV_Target0 [[color(0)]];
};

vertex Varyings vert(VertexIn input [[stage_in]], constant VGlobals& vg [[buffer(0)]])
{
    Varyings output;
    output.TEXCOORD1 = vg.vexal_ObjectToWorld * input.POSITION0;
    output.position = vg.vexal_MatrixVP * output.TEXCOORD1;
    output.TEXCOORD0 = input.TEXCOORD0 * vg._MainTex_ST.xy + vg._MainTex_ST.zw;
    output.COLOR0 = input.COLOR0 * vg._Color;
    return output;
}
fragment FragmentOut frag(Varyings input [[stage_in]], constant FGlobals& fg [[buffer(0)]], texture2d<float> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]], texture2d<float> _AlphaTex [[texture(1)]], sampler sampler_AlphaTex [[sampler(1)]])
{
    FragmentOut output;
    float4 sampled = float4(_MainTex.sample(sampler_MainTex, input.TEXCOORD0).rgb, _AlphaTex.sample(sampler_AlphaTex, input.TEXCOORD0).r);
    float4 color = (sampled + fg._TextureSampleAdd) * input.COLOR0;
#ifdef VEXAL_UI_CLIP_RECT
    float2 inside = step(fg._ClipRect.xy, input.TEXCOORD1.xy) * step(input.TEXCOORD1.xy, fg._ClipRect.zw);
    color.a *= inside.x * inside.y;
#endif
#ifdef VEXAL_UI_ALPHACLIP
    if (color.a < 0.001)
        discard_fragment();
#endif
    output.SV_Target0 = color;
    return output;
}
