#include <metal_stdlib>
// GUI rectangles with rounded corners and borders: the texture times the vertex colour, faded out
// past each corner's arc and inside the border, cut to the GUI clip area. "_Rect" is the snapped
// rectangle (x, y, width, height) in GUI points, "_CornerRadiuses" the radii of the top-left,
// top-right, bottom-right and bottom-left corners, "_BorderWidths" the left, top, right and
// bottom widths ((width, height, width, height) fills the whole rectangle).
using namespace metal;

struct VGlobals
{
    float4x4 vexal_ObjectToWorld;
    float4x4 vexal_MatrixV;
    float4x4 vexal_MatrixVP;
    float4x4 vexal_GUIClipTextureMatrix;
};
struct FGlobals
{
    float4 _Rect;
    float4 _CornerRadiuses;
    float4 _BorderWidths;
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
    float2 GUIPOSITION;
};
struct FragmentOut
{
    float4 SV_Target0 [[color(0)]];
};

// How much of the point p (relative to the rectangle's top-left corner) the rounded rectangle
// of `size` covers: 0 outside, 1 inside, a ramp one point wide across each corner's arc.
float Coverage(float2 p, float2 size, float4 radii)
{
    if (size.x <= 0.0 || size.y <= 0.0 || p.x < 0.0 || p.y < 0.0 || p.x > size.x || p.y > size.y)
        return 0.0;
    bool left = p.x < size.x * 0.5;
    bool top = p.y < size.y * 0.5;
    float radius = top ? (left ? radii.x : radii.y) : (left ? radii.w : radii.z);
    float2 beyond = float2(left ? radius - p.x : p.x - (size.x - radius), top ? radius - p.y : p.y - (size.y - radius));
    if (radius <= 0.0 || beyond.x <= 0.0 || beyond.y <= 0.0)
        return 1.0;
    return clamp(radius - length(beyond) + 0.5, 0.0, 1.0);
}

vertex Varyings vert(VertexIn input [[stage_in]], constant VGlobals& vg [[buffer(0)]])
{
    Varyings output;
    float4 world = vg.vexal_ObjectToWorld * input.POSITION0;
    float4 gui = vg.vexal_MatrixV * world;
    output.COLOR0 = input.COLOR0;
    output.TEXCOORD0 = input.TEXCOORD0;
    output.TEXCOORD1 = (vg.vexal_GUIClipTextureMatrix * gui).xy;
    output.GUIPOSITION = gui.xy;
    output.position = vg.vexal_MatrixVP * world;
    return output;
}
fragment FragmentOut frag(Varyings input [[stage_in]], constant FGlobals& fg [[buffer(0)]], texture2d<float> _MainTex [[texture(0)]], sampler sampler_MainTex [[sampler(0)]], texture2d<float> _GUIClipTexture [[texture(1)]], sampler sampler_GUIClipTexture [[sampler(1)]])
{
    FragmentOut output;
    float2 p = input.GUIPOSITION - fg._Rect.xy;
    float outer = Coverage(p, fg._Rect.zw, fg._CornerRadiuses);
    // The hole inside the border, its corners rounded by what the border leaves of each radius.
    float2 innerSize = fg._Rect.zw - fg._BorderWidths.xy - fg._BorderWidths.zw;
    float4 innerRadii = max(fg._CornerRadiuses - float4(max(fg._BorderWidths.x, fg._BorderWidths.y), max(fg._BorderWidths.z, fg._BorderWidths.y),
                                                     max(fg._BorderWidths.z, fg._BorderWidths.w), max(fg._BorderWidths.x, fg._BorderWidths.w)), 0.0);
    float inner = Coverage(p - fg._BorderWidths.xy, innerSize, innerRadii);
    float4 color = _MainTex.sample(sampler_MainTex, input.TEXCOORD0) * input.COLOR0;
    color.a *= outer * (1.0 - inner) * _GUIClipTexture.sample(sampler_GUIClipTexture, input.TEXCOORD1).a;
    output.SV_Target0 = color;
    return output;
}
