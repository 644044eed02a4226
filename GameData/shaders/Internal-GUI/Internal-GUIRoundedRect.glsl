#version 300 es
// GUI rectangles with rounded corners and borders: the texture times the vertex colour, faded out
// past each corner's arc and inside the border, cut to the GUI clip area. "_Rect" is the snapped
// rectangle (x, y, width, height) in GUI points, "_CornerRadiuses" the radii of the top-left,
// top-right, bottom-right and bottom-left corners, "_BorderWidths" the left, top, right and
// bottom widths ((width, height, width, height) fills the whole rectangle).
precision highp float;
uniform highp mat4 vexal_ObjectToWorld;
uniform highp mat4 vexal_MatrixV;
uniform highp mat4 vexal_MatrixVP;
uniform highp mat4 vexal_GUIClipTextureMatrix;
uniform lowp sampler2D _MainTex;
uniform lowp sampler2D _GUIClipTexture;
uniform highp vec4 _Rect;
uniform highp vec4 _CornerRadiuses;
uniform highp vec4 _BorderWidths;

#ifdef VERTEX
in highp vec4 in_POSITION0;
in lowp vec4 in_COLOR0;
in highp vec2 in_TEXCOORD0;
out mediump vec4 vs_COLOR0;
out highp vec2 vs_TEXCOORD0;
out highp vec2 vs_TEXCOORD1;
out highp vec2 vs_GUIPOSITION;
void main()
{
    highp vec4 world = vexal_ObjectToWorld * in_POSITION0;
    highp vec4 gui = vexal_MatrixV * world;
    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0;
    vs_TEXCOORD1 = (vexal_GUIClipTextureMatrix * gui).xy;
    vs_GUIPOSITION = gui.xy;
    gl_Position = vexal_MatrixVP * world;
}
#endif

#ifdef FRAGMENT
in mediump vec4 vs_COLOR0;
in highp vec2 vs_TEXCOORD0;
in highp vec2 vs_TEXCOORD1;
in highp vec2 vs_GUIPOSITION;
layout(location = 0) out lowp vec4 SV_Target0;

// How much of the point p (relative to the rectangle's top-left corner) the rounded rectangle
// of `size` covers: 0 outside, 1 inside, a ramp one point wide across each corner's arc.
highp float Coverage(highp vec2 p, highp vec2 size, highp vec4 radii)
{
    if (size.x <= 0.0 || size.y <= 0.0 || p.x < 0.0 || p.y < 0.0 || p.x > size.x || p.y > size.y)
        return 0.0;
    bool left = p.x < size.x * 0.5;
    bool top = p.y < size.y * 0.5;
    highp float radius = top ? (left ? radii.x : radii.y) : (left ? radii.w : radii.z);
    highp vec2 beyond = vec2(left ? radius - p.x : p.x - (size.x - radius), top ? radius - p.y : p.y - (size.y - radius));
    if (radius <= 0.0 || beyond.x <= 0.0 || beyond.y <= 0.0)
        return 1.0;
    return clamp(radius - length(beyond) + 0.5, 0.0, 1.0);
}

void main()
{
    highp vec2 p = vs_GUIPOSITION - _Rect.xy;
    highp float outer = Coverage(p, _Rect.zw, _CornerRadiuses);
    // The hole inside the border, its corners rounded by what the border leaves of each radius.
    highp vec2 innerSize = _Rect.zw - _BorderWidths.xy - _BorderWidths.zw;
    highp vec4 innerRadii = max(_CornerRadiuses - vec4(max(_BorderWidths.x, _BorderWidths.y), max(_BorderWidths.z, _BorderWidths.y),
                                                     max(_BorderWidths.z, _BorderWidths.w), max(_BorderWidths.x, _BorderWidths.w)), 0.0);
    highp float inner = Coverage(p - _BorderWidths.xy, innerSize, innerRadii);
    lowp vec4 color = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0;
    color.a *= outer * (1.0 - inner) * texture(_GUIClipTexture, vs_TEXCOORD1).a;
    SV_Target0 = color;
}
#endif
