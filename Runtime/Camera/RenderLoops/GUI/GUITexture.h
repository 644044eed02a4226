#pragma once
// One textured, tinted rectangle in GUI coordinates (y down), optionally nine-sliced by the
// texture's borders and with rounded corners, snapped to whole pixels of the GUI screen.
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"

struct GUITextureDraw;

// The GUI draw's property names, made at start-up.
void ResolveGUITexturePropertyNames();

// Set by the immediate-mode GUI; identity and no screen size at start.
void SetGUIClipMatrices(const Matrix4x4f& guiToClip, const Matrix4x4f& clipToGUI);
void SetGUIScreenSize(Vector2f size);

Vector2f SnapGUIPointToPixel(Vector2f point, Vector2f& pixel);
// Rectangles as (x, y, width, height).
Vector4f SnapGUIRectToPixels(const Vector4f& rect, Vector4f& pixelRect);

// The values a GUI draw gives its material: "_Rect", "_CornerRadiuses" and "_BorderWidths"
// for the snapped rectangle.
struct GUIRectProperties
{
    Vector4f rect, cornerRadii, borderWidths;
};
GUIRectProperties ComputeGUIRectProperties(const Vector4f& snapped, const Vector4f& borderWidths, const Vector4f& cornerRadii);

// The vertices (24 bytes: position, colour, UV) and 16-bit indices of a draw: 4 and 6 without
// borders, 16 and 54 with any.
struct GUIQuadGeometry
{
    struct Vertex
    {
        float x, y, z;
        uint32_t color;
        float u, v;
    };
    Vertex vertices[16];
    uint16_t indices[54];
    int32_t vertexCount, indexCount;
};
void BuildGUIQuadGeometry(const GUITextureDraw& draw, float texelSignX, float texelSignY, Vector2f texelSize, const Vector4f& snapped,
                          GUIQuadGeometry& out);

void DrawGUITexture(const GUITextureDraw& draw);
void ResetGUITextureMaterial();
