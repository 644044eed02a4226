// The geometry of each drawing type of the image.
#include <cmath>
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Mathf.h"
#include "Managed/Packages/UI/Core/Image.h"
#include "Runtime/Math/IntegerConversion.h"

namespace VexalEngine::UI
{
using EventSystems::IsNull;

namespace
{
constexpr int32_t kMaxVertices = 65000;

// Tiles across a region, rounded up; an empty region or tile gives none, and a count beyond
// 64 bits saturates instead of reaching an undefined conversion.
int64_t TileCount(float region, float tile)
{
    if (!(region > 0.0f) || !(tile > 0.0f))
        return 0;
    return TruncateToInt64(std::ceil(double(region / tile)));
}
} // namespace

void Image::EnsureScratch()
{
    if (s_VertScratch)
        return;
    s_VertScratch = Vector2Array::New(4);
    s_UVScratch = Vector2Array::New(4);
    s_Xy = Vector3Array::New(4);
    s_Uv = Vector3Array::New(4);
}

void Image::LogTooManyTiles()
{
    Debug::LogError(vexrt::String::Concat(vexrt::NewStringUTF8("Too many sprite tiles on Image \""), get_name(),
                                          vexrt::NewStringUTF8("\". The tile size will be increased. To remove the limit on the number of tiles, set the "
                                                               "Wrap mode to Repeat in the Image Import Settings")),
                    this);
}

void Image::OnPopulateMesh(VertexHelper* toFill)
{
    if (IsNull(get_activeSprite()))
    {
        MaskableGraphic::OnPopulateMesh(toFill);
        return;
    }
    EnsureScratch();
    switch (m_Type)
    {
        case ImageType::Simple:
            if (!m_UseSpriteMesh)
                GenerateSimpleSprite(toFill, m_PreserveAspect);
            else
                GenerateSprite(toFill, m_PreserveAspect);
            break;
        case ImageType::Sliced: GenerateSlicedSprite(toFill); break;
        case ImageType::Tiled: GenerateTiledSprite(toFill); break;
        case ImageType::Filled: GenerateFilledSprite(toFill, m_PreserveAspect); break;
        default: vexrt::Ref(toFill)->Clear(); break; // a type without geometry draws nothing
    }
}

void Image::AddQuad(VertexHelper* vh, Vector3Array* quadPositions, Color32 color, Vector3Array* quadUVs)
{
    const int32_t start = vexrt::Ref(vh)->get_currentVertCount();
    for (int32_t i = 0; i < 4; ++i)
    {
        const Vector3 uv = vexrt::Ref(quadUVs)->Elements()[i];
        vh->AddVert(vexrt::Ref(quadPositions)->Elements()[i], color, Vector2{uv.x, uv.y});
    }
    vh->AddTriangle(start, start + 1, start + 2);
    vh->AddTriangle(start + 2, start + 3, start);
}

void Image::AddQuad(VertexHelper* vh, Vector2 posMin, Vector2 posMax, Color32 color, Vector2 uvMin, Vector2 uvMax)
{
    const int32_t start = vexrt::Ref(vh)->get_currentVertCount();
    vh->AddVert(Vector3{posMin.x, posMin.y, 0}, color, Vector2{uvMin.x, uvMin.y});
    vh->AddVert(Vector3{posMin.x, posMax.y, 0}, color, Vector2{uvMin.x, uvMax.y});
    vh->AddVert(Vector3{posMax.x, posMax.y, 0}, color, Vector2{uvMax.x, uvMax.y});
    vh->AddVert(Vector3{posMax.x, posMin.y, 0}, color, Vector2{uvMax.x, uvMin.y});
    vh->AddTriangle(start, start + 1, start + 2);
    vh->AddTriangle(start + 2, start + 3, start);
}

void Image::PreserveSpriteAspectRatio(Rect& rect, Vector2 spriteSize)
{
    const float spriteRatio = spriteSize.x / spriteSize.y;
    const float rectRatio = rect.width / rect.height;
    const Vector2 pivot = get_rectTransform()->get_pivot();
    if (spriteRatio > rectRatio)
    {
        const float oldHeight = rect.height;
        rect.height = rect.width * (1.0f / spriteRatio);
        rect.y += (oldHeight - rect.height) * pivot.y;
    }
    else
    {
        const float oldWidth = rect.width;
        rect.width = rect.height * spriteRatio;
        rect.x += (oldWidth - rect.width) * pivot.x;
    }
}

Vector4 Image::GetDrawingDimensions(bool shouldPreserveAspect)
{
    Sprite* sprite = get_activeSprite();
    const Vector4 padding = IsNull(sprite) ? Vector4{} : Sprites::DataUtility::GetPadding(sprite);
    const Vector2 size = IsNull(sprite) ? Vector2{} : sprite->get_rect().get_size();
    Rect r = GetPixelAdjustedRect();
    const int32_t spriteW = Mathf::RoundToInt(size.x);
    const int32_t spriteH = Mathf::RoundToInt(size.y);
    const Vector4 v{padding.x / float(spriteW), padding.y / float(spriteH), (float(spriteW) - padding.z) / float(spriteW),
                    (float(spriteH) - padding.w) / float(spriteH)};
    if (shouldPreserveAspect && size.x * size.x + size.y * size.y > 0.0f)
        PreserveSpriteAspectRatio(r, size);
    return Vector4{r.x + r.width * v.x, r.y + r.height * v.y, r.x + r.width * v.z, r.y + r.height * v.w};
}

Vector4 Image::GetAdjustedBorders(Vector4 border, Rect adjustedRect)
{
    const Rect original = get_rectTransform()->get_rect();
    float b[4] = {border.x, border.y, border.z, border.w};
    const float adjustedSize[2] = {adjustedRect.width, adjustedRect.height};
    const float originalSize[2] = {original.width, original.height};
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        // The pixel-adjusted rect can be a little larger; scaling the border avoids gaps.
        if (originalSize[axis] != 0.0f)
        {
            const float ratio = adjustedSize[axis] / originalSize[axis];
            b[axis] *= ratio;
            b[axis + 2] *= ratio;
        }
        // Borders wider than the rect shrink to meet in the middle.
        const float combined = b[axis] + b[axis + 2];
        if (combined != 0.0f && adjustedSize[axis] < combined)
        {
            const float ratio = adjustedSize[axis] / combined;
            b[axis] *= ratio;
            b[axis + 2] *= ratio;
        }
    }
    return Vector4{b[0], b[1], b[2], b[3]};
}

void Image::GenerateSimpleSprite(VertexHelper* vh, bool lPreserveAspect)
{
    const Vector4 v = GetDrawingDimensions(lPreserveAspect);
    Sprite* sprite = get_activeSprite();
    const Vector4 uv = !IsNull(sprite) ? Sprites::DataUtility::GetOuterUV(sprite) : Vector4{};
    const Color32 color32 = Color32::FromColor(get_color());
    vexrt::Ref(vh)->Clear();
    vh->AddVert(Vector3{v.x, v.y, 0}, color32, Vector2{uv.x, uv.y});
    vh->AddVert(Vector3{v.x, v.w, 0}, color32, Vector2{uv.x, uv.w});
    vh->AddVert(Vector3{v.z, v.w, 0}, color32, Vector2{uv.z, uv.w});
    vh->AddVert(Vector3{v.z, v.y, 0}, color32, Vector2{uv.z, uv.y});
    vh->AddTriangle(0, 1, 2);
    vh->AddTriangle(2, 3, 0);
}

void Image::GenerateSprite(VertexHelper* vh, bool lPreserveAspect)
{
    Sprite* sprite = get_activeSprite();
    const Vector2 spriteSize = sprite->get_rect().get_size();
    const Vector2 spritePivot = sprite->get_pivot() / spriteSize;
    const Vector2 rectPivot = get_rectTransform()->get_pivot();
    Rect r = GetPixelAdjustedRect();
    if (lPreserveAspect && spriteSize.x * spriteSize.x + spriteSize.y * spriteSize.y > 0.0f)
        PreserveSpriteAspectRatio(r, spriteSize);
    const Vector2 drawingSize{r.width, r.height};
    const Vector3 spriteBoundSize = sprite->get_bounds().get_size();
    const Vector2 offset{(rectPivot.x - spritePivot.x) * drawingSize.x, (rectPivot.y - spritePivot.y) * drawingSize.y};
    const Color32 color32 = Color32::FromColor(get_color());
    vexrt::Ref(vh)->Clear();
    Vector2Array* vertices = sprite->get_vertices();
    Vector2Array* uvs = sprite->get_uv();
    for (uint32_t i = 0; i < vertices->Length(); ++i)
    {
        const Vector2 vertex = vertices->Elements()[i];
        vh->AddVert(Vector3{(vertex.x / spriteBoundSize.x) * drawingSize.x - offset.x, (vertex.y / spriteBoundSize.y) * drawingSize.y - offset.y, 0}, color32,
                    uvs->Elements()[i]);
    }
    vexrt::ArrayOf<uint16_t>* triangles = sprite->get_triangles();
    for (uint32_t i = 0; i + 2 < triangles->Length(); i += 3)
        vh->AddTriangle(triangles->Elements()[i], triangles->Elements()[i + 1], triangles->Elements()[i + 2]);
}

void Image::GenerateSlicedSprite(VertexHelper* toFill)
{
    if (!get_hasBorder())
    {
        GenerateSimpleSprite(toFill, false);
        return;
    }
    Sprite* sprite = get_activeSprite();
    const Vector4 outer = Sprites::DataUtility::GetOuterUV(sprite);
    const Vector4 inner = Sprites::DataUtility::GetInnerUV(sprite);
    const Vector4 padding = Sprites::DataUtility::GetPadding(sprite) / get_pixelsPerUnit();
    const Vector4 border = sprite->get_border();
    const Rect rect = GetPixelAdjustedRect();
    const Vector4 adjusted = GetAdjustedBorders(border / get_pixelsPerUnit(), rect);

    Vector2* x = s_VertScratch->Elements();
    x[0] = Vector2{padding.x, padding.y};
    x[3] = Vector2{rect.width - padding.z, rect.height - padding.w};
    x[1] = Vector2{adjusted.x, adjusted.y};
    x[2] = Vector2{rect.width - adjusted.z, rect.height - adjusted.w};
    for (int32_t i = 0; i < 4; ++i)
    {
        x[i].x += rect.x;
        x[i].y += rect.y;
    }
    Vector2* u = s_UVScratch->Elements();
    u[0] = Vector2{outer.x, outer.y};
    u[1] = Vector2{inner.x, inner.y};
    u[2] = Vector2{inner.z, inner.w};
    u[3] = Vector2{outer.z, outer.w};

    const Color32 color32 = Color32::FromColor(get_color());
    vexrt::Ref(toFill)->Clear();
    for (int32_t col = 0; col < 3; ++col)
        for (int32_t row = 0; row < 3; ++row)
        {
            if (!m_FillCenter && col == 1 && row == 1)
                continue;
            AddQuad(toFill, Vector2{x[col].x, x[row].y}, Vector2{x[col + 1].x, x[row + 1].y}, color32, Vector2{u[col].x, u[row].y},
                    Vector2{u[col + 1].x, u[row + 1].y});
        }
}

void Image::GenerateTiledSprite(VertexHelper* toFill)
{
    Sprite* sprite = get_activeSprite();
    Vector4 outer{}, inner{}, border{};
    Vector2 spriteSize{100, 100};
    if (!IsNull(sprite))
    {
        outer = Sprites::DataUtility::GetOuterUV(sprite);
        inner = Sprites::DataUtility::GetInnerUV(sprite);
        border = sprite->get_border();
        spriteSize = sprite->get_rect().get_size();
    }
    const Rect rect = GetPixelAdjustedRect();
    float tileWidth = (spriteSize.x - border.x - border.z) / get_pixelsPerUnit();
    float tileHeight = (spriteSize.y - border.y - border.w) / get_pixelsPerUnit();
    border = GetAdjustedBorders(border / get_pixelsPerUnit(), rect);
    const Vector2 uvMin{inner.x, inner.y};
    const Vector2 uvMax{inner.z, inner.w};
    const float xMin = border.x;
    const float xMax = rect.width - border.z;
    const float yMin = border.y;
    const float yMax = rect.height - border.w;

    vexrt::Ref(toFill)->Clear();
    Vector2 clipped = uvMax;
    if (tileWidth <= 0)
        tileWidth = xMax - xMin;
    if (tileHeight <= 0)
        tileHeight = yMax - yMin;

    const Color32 color32 = Color32::FromColor(get_color());
    const Vector2 origin = rect.get_position();
    const bool hasBorder = get_hasBorder();
    // A texture that repeats tiles by itself; without one to rely on, tiles are quads.
    Texture2D* texture = !IsNull(sprite) ? sprite->get_texture() : nullptr;
    const bool quadTiling = !IsNull(sprite) && (hasBorder || sprite->get_packed() || IsNull(texture) || texture->get_wrapMode() != TextureWrapMode::Repeat);
    if (!quadTiling)
    {
        if (!m_FillCenter)
            return;
        const Vector2 scale{(xMax - xMin) / tileWidth, (yMax - yMin) / tileHeight};
        AddQuad(toFill, Vector2{xMin, yMin} + origin, Vector2{xMax, yMax} + origin, color32, Vector2{uvMin.x * scale.x, uvMin.y * scale.y},
                Vector2{uvMax.x * scale.x, uvMax.y * scale.y});
        return;
    }

    int64_t nTilesW = 0, nTilesH = 0;
    if (m_FillCenter)
    {
        nTilesW = TileCount(xMax - xMin, tileWidth);
        nTilesH = TileCount(yMax - yMin, tileHeight);
        const double vertices = hasBorder ? (double(nTilesW) + 2.0) * (double(nTilesH) + 2.0) * 4.0 : double(nTilesW) * double(nTilesH) * 4.0;
        if (vertices > kMaxVertices)
        {
            LogTooManyTiles();
            const double maxTiles = kMaxVertices / 4.0;
            const double imageRatio = hasBorder ? (double(nTilesW) + 2.0) / (double(nTilesH) + 2.0) : double(nTilesW) / double(nTilesH);
            double targetTilesW = std::sqrt(maxTiles / imageRatio);
            double targetTilesH = targetTilesW * imageRatio;
            if (hasBorder)
            {
                targetTilesW -= 2;
                targetTilesH -= 2;
            }
            nTilesW = TruncateToInt64(std::floor(targetTilesW));
            nTilesH = TruncateToInt64(std::floor(targetTilesH));
            tileWidth = (xMax - xMin) / float(nTilesW);
            tileHeight = (yMax - yMin) / float(nTilesH);
        }
    }
    else if (hasBorder)
    {
        nTilesW = TileCount(xMax - xMin, tileWidth);
        nTilesH = TileCount(yMax - yMin, tileHeight);
        const double vertices = (double(nTilesH) + double(nTilesW) + 2.0) * 2.0 * 4.0;
        if (vertices > kMaxVertices)
        {
            LogTooManyTiles();
            const double maxTiles = kMaxVertices / 4.0;
            const double imageRatio = double(nTilesW) / double(nTilesH);
            const double targetTilesW = (maxTiles - 4) / (2 * (1.0 + imageRatio));
            const double targetTilesH = targetTilesW * imageRatio;
            nTilesW = TruncateToInt64(std::floor(targetTilesW));
            nTilesH = TruncateToInt64(std::floor(targetTilesH));
            tileWidth = (xMax - xMin) / float(nTilesW);
            tileHeight = (yMax - yMin) / float(nTilesH);
        }
    }

    // A partial last row or column shows the matching part of the tile.
    auto rowEnd = [&](int64_t j, float& y1, float& y2) {
        y1 = yMin + float(j) * tileHeight;
        y2 = yMin + float(j + 1) * tileHeight;
        if (y2 > yMax)
        {
            clipped.y = uvMin.y + (uvMax.y - uvMin.y) * (yMax - y1) / (y2 - y1);
            y2 = yMax;
        }
    };
    auto columnEnd = [&](int64_t i, float& x1, float& x2) {
        x1 = xMin + float(i) * tileWidth;
        x2 = xMin + float(i + 1) * tileWidth;
        if (x2 > xMax)
        {
            clipped.x = uvMin.x + (uvMax.x - uvMin.x) * (xMax - x1) / (x2 - x1);
            x2 = xMax;
        }
    };
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    if (m_FillCenter)
        for (int64_t j = 0; j < nTilesH; ++j)
        {
            rowEnd(j, y1, y2);
            clipped.x = uvMax.x;
            for (int64_t i = 0; i < nTilesW; ++i)
            {
                columnEnd(i, x1, x2);
                AddQuad(toFill, Vector2{x1, y1} + origin, Vector2{x2, y2} + origin, color32, uvMin, clipped);
            }
        }
    if (!hasBorder)
        return;

    clipped = uvMax;
    for (int64_t j = 0; j < nTilesH; ++j)
    {
        rowEnd(j, y1, y2);
        AddQuad(toFill, Vector2{0, y1} + origin, Vector2{xMin, y2} + origin, color32, Vector2{outer.x, uvMin.y}, Vector2{uvMin.x, clipped.y});
        AddQuad(toFill, Vector2{xMax, y1} + origin, Vector2{rect.width, y2} + origin, color32, Vector2{uvMax.x, uvMin.y}, Vector2{outer.z, clipped.y});
    }
    clipped = uvMax;
    for (int64_t i = 0; i < nTilesW; ++i)
    {
        columnEnd(i, x1, x2);
        AddQuad(toFill, Vector2{x1, 0} + origin, Vector2{x2, yMin} + origin, color32, Vector2{uvMin.x, outer.y}, Vector2{clipped.x, uvMin.y});
        AddQuad(toFill, Vector2{x1, yMax} + origin, Vector2{x2, rect.height} + origin, color32, Vector2{uvMin.x, uvMax.y}, Vector2{clipped.x, outer.w});
    }
    AddQuad(toFill, Vector2{0, 0} + origin, Vector2{xMin, yMin} + origin, color32, Vector2{outer.x, outer.y}, Vector2{uvMin.x, uvMin.y});
    AddQuad(toFill, Vector2{xMax, 0} + origin, Vector2{rect.width, yMin} + origin, color32, Vector2{uvMax.x, outer.y}, Vector2{outer.z, uvMin.y});
    AddQuad(toFill, Vector2{0, yMax} + origin, Vector2{xMin, rect.height} + origin, color32, Vector2{outer.x, uvMax.y}, Vector2{uvMin.x, outer.w});
    AddQuad(toFill, Vector2{xMax, yMax} + origin, Vector2{rect.width, rect.height} + origin, color32, Vector2{uvMax.x, uvMax.y}, Vector2{outer.z, outer.w});
}

void Image::GenerateFilledSprite(VertexHelper* toFill, bool preserveAspect)
{
    vexrt::Ref(toFill)->Clear();
    if (m_FillAmount < 0.001f)
        return;
    Vector4 v = GetDrawingDimensions(preserveAspect);
    const Vector4 outer = Sprites::DataUtility::GetOuterUV(get_activeSprite());
    float tx0 = outer.x, ty0 = outer.y, tx1 = outer.z, ty1 = outer.w;

    if (m_FillMethod == FillMethod::Horizontal || m_FillMethod == FillMethod::Vertical)
    {
        if (m_FillMethod == FillMethod::Horizontal)
        {
            const float fill = (tx1 - tx0) * m_FillAmount;
            if (m_FillOrigin == 1)
            {
                v.x = v.z - (v.z - v.x) * m_FillAmount;
                tx0 = tx1 - fill;
            }
            else
            {
                v.z = v.x + (v.z - v.x) * m_FillAmount;
                tx1 = tx0 + fill;
            }
        }
        else
        {
            const float fill = (ty1 - ty0) * m_FillAmount;
            if (m_FillOrigin == 1)
            {
                v.y = v.w - (v.w - v.y) * m_FillAmount;
                ty0 = ty1 - fill;
            }
            else
            {
                v.w = v.y + (v.w - v.y) * m_FillAmount;
                ty1 = ty0 + fill;
            }
        }
    }

    Vector3* xy = s_Xy->Elements();
    Vector3* uv = s_Uv->Elements();
    xy[0] = Vector3{v.x, v.y, 0};
    xy[1] = Vector3{v.x, v.w, 0};
    xy[2] = Vector3{v.z, v.w, 0};
    xy[3] = Vector3{v.z, v.y, 0};
    uv[0] = Vector3{tx0, ty0, 0};
    uv[1] = Vector3{tx0, ty1, 0};
    uv[2] = Vector3{tx1, ty1, 0};
    uv[3] = Vector3{tx1, ty0, 0};

    const Color32 color32 = Color32::FromColor(get_color());
    if (m_FillAmount >= 1.0f || m_FillMethod == FillMethod::Horizontal || m_FillMethod == FillMethod::Vertical)
    {
        AddQuad(toFill, s_Xy, color32, s_Uv);
        return;
    }
    // One piece of the split rectangle, as fractions (fx0..fx1, fy0..fy1) of the drawn area.
    auto setPiece = [&](float fx0, float fx1, float fy0, float fy1) {
        xy[0].x = xy[1].x = Mathf::Lerp(v.x, v.z, fx0);
        xy[2].x = xy[3].x = Mathf::Lerp(v.x, v.z, fx1);
        xy[0].y = xy[3].y = Mathf::Lerp(v.y, v.w, fy0);
        xy[1].y = xy[2].y = Mathf::Lerp(v.y, v.w, fy1);
        uv[0].x = uv[1].x = Mathf::Lerp(tx0, tx1, fx0);
        uv[2].x = uv[3].x = Mathf::Lerp(tx0, tx1, fx1);
        uv[0].y = uv[3].y = Mathf::Lerp(ty0, ty1, fy0);
        uv[1].y = uv[2].y = Mathf::Lerp(ty0, ty1, fy1);
    };
    switch (m_FillMethod)
    {
        case FillMethod::Radial90:
            if (RadialCut(s_Xy, s_Uv, m_FillAmount, m_FillClockwise, m_FillOrigin))
                AddQuad(toFill, s_Xy, color32, s_Uv);
            break;
        case FillMethod::Radial180:
            for (int32_t side = 0; side < 2; ++side)
            {
                const int32_t even = m_FillOrigin > 1 ? 1 : 0;
                if (m_FillOrigin == 0 || m_FillOrigin == 2)
                {
                    if (side == even)
                        setPiece(0, 0.5f, 0, 1);
                    else
                        setPiece(0.5f, 1, 0, 1);
                }
                else if (side == even)
                    setPiece(0, 1, 0.5f, 1);
                else
                    setPiece(0, 1, 0, 0.5f);
                const float val = m_FillClockwise ? m_FillAmount * 2 - float(side) : m_FillAmount * 2 - float(1 - side);
                if (RadialCut(s_Xy, s_Uv, Mathf::Clamp01(val), m_FillClockwise, ((side + m_FillOrigin + 3) % 4)))
                    AddQuad(toFill, s_Xy, color32, s_Uv);
            }
            break;
        case FillMethod::Radial360:
            for (int32_t corner = 0; corner < 4; ++corner)
            {
                const float fx0 = corner < 2 ? 0.0f : 0.5f;
                const float fy0 = (corner == 0 || corner == 3) ? 0.0f : 0.5f;
                setPiece(fx0, fx0 + 0.5f, fy0, fy0 + 0.5f);
                const int32_t k = (corner + m_FillOrigin) % 4;
                const float val = m_FillClockwise ? m_FillAmount * 4 - float(k) : m_FillAmount * 4 - float(3 - k);
                if (RadialCut(s_Xy, s_Uv, Mathf::Clamp01(val), m_FillClockwise, ((corner + 2) % 4)))
                    AddQuad(toFill, s_Xy, color32, s_Uv);
            }
            break;
        default: break; // a method without geometry draws nothing
    }
}

bool Image::RadialCut(Vector3Array* xy, Vector3Array* uv, float fill, bool invert, int32_t corner)
{
    if (fill < 0.001f)
        return false;
    if ((corner & 1) == 1)
        invert = !invert;
    if (!invert && fill > 0.999f)
        return true;
    float angle = Mathf::Clamp01(fill);
    if (invert)
        angle = 1.0f - angle;
    angle *= 1.5707964f;
    const float cos = Mathf::Cos(angle);
    const float sin = Mathf::Sin(angle);
    RadialCut(xy, cos, sin, invert, corner);
    RadialCut(uv, cos, sin, invert, corner);
    return true;
}

void Image::RadialCut(Vector3Array* xy, float cos, float sin, bool invert, int32_t corner)
{
    Vector3* p = vexrt::Ref(xy)->Elements();
    const int32_t i0 = corner;
    const int32_t i1 = (corner + 1) % 4;
    const int32_t i2 = (corner + 2) % 4;
    const int32_t i3 = (corner + 3) % 4;
    if ((corner & 1) == 1)
    {
        if (sin > cos)
        {
            cos /= sin;
            sin = 1.0f;
            if (invert)
            {
                p[i1].x = Mathf::Lerp(p[i0].x, p[i2].x, cos);
                p[i2].x = p[i1].x;
            }
        }
        else if (cos > sin)
        {
            sin /= cos;
            cos = 1.0f;
            if (!invert)
            {
                p[i2].y = Mathf::Lerp(p[i0].y, p[i2].y, sin);
                p[i3].y = p[i2].y;
            }
        }
        else
        {
            cos = 1.0f;
            sin = 1.0f;
        }
        if (!invert)
            p[i3].x = Mathf::Lerp(p[i0].x, p[i2].x, cos);
        else
            p[i1].y = Mathf::Lerp(p[i0].y, p[i2].y, sin);
    }
    else
    {
        if (cos > sin)
        {
            sin /= cos;
            cos = 1.0f;
            if (!invert)
            {
                p[i1].y = Mathf::Lerp(p[i0].y, p[i2].y, sin);
                p[i2].y = p[i1].y;
            }
        }
        else if (sin > cos)
        {
            cos /= sin;
            sin = 1.0f;
            if (invert)
            {
                p[i2].x = Mathf::Lerp(p[i0].x, p[i2].x, cos);
                p[i3].x = p[i2].x;
            }
        }
        else
        {
            cos = 1.0f;
            sin = 1.0f;
        }
        if (invert)
            p[i3].y = Mathf::Lerp(p[i0].y, p[i2].y, sin);
        else
            p[i1].x = Mathf::Lerp(p[i0].x, p[i2].x, cos);
    }
}
} // namespace VexalEngine::UI
