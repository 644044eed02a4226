#include <metal_stdlib>
// Sprites: the texture times the vertex colour, the material tint and the renderer's colour,
// premultiplied by alpha for the one-minus-source-alpha blend. PIXELSNAP_ON rounds each
// vertex to the nearest pixel of the screen.
using namespace metal;

struct VGlobals
{
    float4x4 vexal_ObjectToWorld;
    float4x4 vexal_MatrixVP;
    float4 _ScreenParams;
    float4 _Color;
    float4 _RendererColor;
    float4 _Flip;
    float4 _MainTex_ST;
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
};
struct FragmentOut
{
    float4 SV_Target0 [[color(0)]];
};

vertex Varyings vert(VertexIn input [[stage_in]], constant VGlobals& vg [[buffer(0)]])
{
    Varyings output;
    float4 position = float4(input.POSITION0.xy * vg._Flip.xy, input.POSITION0.zw);
    output.position = vg.vexal_MatrixVP * (vg.vexal_ObjectToWorld * position);
#ifdef PIXELSNAP_ON
    float2 halfScreen = vg._ScreenParams.xy * 0.5;
    output.position.xy = round(output.position.xy / output.position.w * halfScreen) / halfScreen * output.position.w;
#endif
    output.TEXCOORD0 = input.TEXCOORD0 * vg._MainTex_ST.xy + vg._MainTex_ST.zw;
    output.COLOR0 = input.COLOR0 * vg._Color * vg._RendererColor;
    return output;
}
fragment FragmentOut frag(Varyings input [[stage_in]], texture2d<float> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]])
{
    FragmentOut output;
    float4 color = _MainTex.sample(sampler_MainTex, input.TEXCOORD0) * input.COLOR0;
    color.rgb *= color.a;
    output.SV_Target0 = color;
    return output;
}
