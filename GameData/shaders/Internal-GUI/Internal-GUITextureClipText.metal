#include <metal_stdlib>
// GUI text: the glyph coverage (the font texture's alpha) times the vertex colour and "_Color",
// cut to the GUI clip area through the clip texture at the GUI clip matrix's position.
using namespace metal;

struct VGlobals
{
    float4x4 vexal_ObjectToWorld;
    float4x4 vexal_MatrixV;
    float4x4 vexal_MatrixVP;
    float4x4 vexal_GUIClipTextureMatrix;
    float4 _Color;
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
    float2 TEXCOORD1;
};
struct FragmentOut
{
    float4 SV_Target0 [[color(0)]];
};

vertex Varyings vert(VertexIn input [[stage_in]], constant VGlobals& vg [[buffer(0)]])
{
    Varyings output;
    float4 world = vg.vexal_ObjectToWorld * input.POSITION0;
    output.COLOR0 = input.COLOR0 * vg._Color;
    output.TEXCOORD0 = input.TEXCOORD0;
    output.TEXCOORD1 = (vg.vexal_GUIClipTextureMatrix * (vg.vexal_MatrixV * world)).xy;
    output.position = vg.vexal_MatrixVP * world;
    return output;
}
fragment FragmentOut frag(Varyings input [[stage_in]], texture2d<float> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]], texture2d<float> _GUIClipTexture [[texture(1)]], sampler sampler_GUIClipTexture [[sampler(1)]])
{
    FragmentOut output;
    output.SV_Target0 = float4(input.COLOR0.rgb, input.COLOR0.a * _MainTex.sample(sampler_MainTex, input.TEXCOORD0).a * _GUIClipTexture.sample(sampler_GUIClipTexture, input.TEXCOORD1).a);
    return output;
}
