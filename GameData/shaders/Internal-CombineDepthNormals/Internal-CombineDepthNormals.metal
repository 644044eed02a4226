#include <metal_stdlib>
// Depth and normals of the G-buffer into one texture: the view-space normal projected
// stereographically into x and y, linear depth over two channels in z and w.
using namespace metal;

struct VGlobals
{
    float4x4 vexal_ObjectToWorld;
    float4x4 vexal_MatrixVP;
};
struct FGlobals
{
    float4x4 vexal_WorldToCamera;
    float4 _ZBufferParams;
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

vertex Varyings vert(VertexIn input [[stage_in]], constant VGlobals& vg [[buffer(0)]])
{
    Varyings output;
    output.TEXCOORD0 = input.TEXCOORD0;
    output.position = vg.vexal_MatrixVP * (vg.vexal_ObjectToWorld * input.POSITION0);
    return output;
}
fragment FragmentOut frag(Varyings input [[stage_in]], constant FGlobals& fg [[buffer(0)]], texture2d<float> _CameraDepthTexture [[texture(0)]], sampler sampler_CameraDepthTexture [[sampler(0)]], texture2d<float> _CameraGBufferTexture2 [[texture(1)]], sampler sampler_CameraGBufferTexture2 [[sampler(1)]])
{
    FragmentOut output;
    float depth = _CameraDepthTexture.sample(sampler_CameraDepthTexture, input.TEXCOORD0).r;
    float linear01 = 1.0 / (fg._ZBufferParams.x * depth + fg._ZBufferParams.y);
    float3 worldNormal = _CameraGBufferTexture2.sample(sampler_CameraGBufferTexture2, input.TEXCOORD0).xyz * 2.0 - 1.0;
    float3 n = normalize(float3x3(fg.vexal_WorldToCamera.columns[0].xyz, fg.vexal_WorldToCamera.columns[1].xyz, fg.vexal_WorldToCamera.columns[2].xyz) * worldNormal);
    float2 projected = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;
    float2 packedDepth = fract(float2(1.0, 255.0) * min(linear01, 0.999));
    packedDepth.x -= packedDepth.y / 255.0;
    output.SV_Target0 = linear01 >= 1.0 ? float4(0.5, 0.5, 1.0, 1.0) : float4(projected, packedDepth);
    return output;
}
