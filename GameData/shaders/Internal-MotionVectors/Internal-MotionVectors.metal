#include <metal_stdlib>
// Motion in screen space, as half the change of normalised device position since last frame,
// in two 16-bit channels. Objects move by their previous model matrix; the camera's motion
// comes from each pixel's depth seen through last frame's view-projection.
using namespace metal;

struct VGlobals
{
    float4x4 vexal_ObjectToWorld;
    float4x4 vexal_MatrixVP;
    float4x4 _PreviousVP;
    float4x4 _NonJitteredVP;
    float4x4 _PreviousM;
    float _MotionVectorDepthBias;
};
struct FGlobals
{
    float4x4 _PreviousVP;
    float4x4 _NonJitteredVP;
    float _ForceNoMotion;
};
struct VertexIn
{
    float4 POSITION0 [[attribute(0)]];
};
struct Varyings
{
    float4 position [[position]];
    float4 CURRENT;
    float4 PREVIOUS;
};
struct FragmentOut
{
    float4 SV_Target0 [[color(0)]];
#ifdef WRITE_DEPTH
    float depth [[depth(any)]];
#endif
};

// The language has no matrix inverse: the adjugate over the determinant.
float4x4 Inverse(float4x4 m)
{
    float4 a = m[0], b = m[1], c = m[2], d = m[3];
    float s0 = a.x * b.y - b.x * a.y, s1 = a.x * b.z - b.x * a.z, s2 = a.x * b.w - b.x * a.w;
    float s3 = a.y * b.z - b.y * a.z, s4 = a.y * b.w - b.y * a.w, s5 = a.z * b.w - b.z * a.w;
    float c5 = c.z * d.w - d.z * c.w, c4 = c.y * d.w - d.y * c.w, c3 = c.y * d.z - d.y * c.z;
    float c2 = c.x * d.w - d.x * c.w, c1 = c.x * d.z - d.x * c.z, c0 = c.x * d.y - d.x * c.y;
    float inv = 1.0 / (s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0);
    return float4x4(float4(b.y * c5 - b.z * c4 + b.w * c3, -a.y * c5 + a.z * c4 - a.w * c3, d.y * s5 - d.z * s4 + d.w * s3, -c.y * s5 + c.z * s4 - c.w * s3) * inv,
                    float4(-b.x * c5 + b.z * c2 - b.w * c1, a.x * c5 - a.z * c2 + a.w * c1, -d.x * s5 + d.z * s2 - d.w * s1, c.x * s5 - c.z * s2 + c.w * s1) * inv,
                    float4(b.x * c4 - b.y * c2 + b.w * c0, -a.x * c4 + a.y * c2 - a.w * c0, d.x * s4 - d.y * s2 + d.w * s0, -c.x * s4 + c.y * s2 - c.w * s0) * inv,
                    float4(-b.x * c3 + b.y * c1 - b.z * c0, a.x * c3 - a.y * c1 + a.z * c0, -d.x * s3 + d.y * s1 - d.z * s0, c.x * s3 - c.y * s1 + c.z * s0) * inv);
}

vertex Varyings vert(VertexIn input [[stage_in]], constant VGlobals& vg [[buffer(0)]])
{
    Varyings output;
    float4 world = vg.vexal_ObjectToWorld * input.POSITION0;
    output.position = vg.vexal_MatrixVP * world;
#ifdef OBJECT_MOTION
    output.position.z += vg._MotionVectorDepthBias * output.position.w;
    output.CURRENT = vg._NonJitteredVP * world;
    output.PREVIOUS = vg._PreviousVP * (vg._PreviousM * input.POSITION0);
#else
    // The full-screen quad spans 0..1: its position is the pixel's place on the screen.
    output.CURRENT = input.POSITION0;
    output.PREVIOUS = float4(0.0);
#endif
    return output;
}
fragment FragmentOut frag(Varyings input [[stage_in]], constant FGlobals& fg [[buffer(0)]], texture2d<float> _CameraDepthTexture [[texture(0)]], sampler sampler_CameraDepthTexture [[sampler(0)]])
{
    FragmentOut output;
#ifdef OBJECT_MOTION
    float2 motion = (input.CURRENT.xy / input.CURRENT.w - input.PREVIOUS.xy / input.PREVIOUS.w) * 0.5;
    output.SV_Target0 = fg._ForceNoMotion > 0.5 ? float4(0.0) : float4(motion, 0.0, 1.0);
#else
    float2 uv = input.CURRENT.xy;
    float depth = _CameraDepthTexture.sample(sampler_CameraDepthTexture, uv).r;
    float4 position = float4(uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    float4 world = Inverse(fg._NonJitteredVP) * position;
    world /= world.w;
    float4 previous = fg._PreviousVP * world;
    output.SV_Target0 = float4((position.xy - previous.xy / previous.w) * 0.5, 0.0, 1.0);
#ifdef WRITE_DEPTH
    output.depth = depth;
#endif
#endif
    return output;
}
