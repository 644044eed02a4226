#include "Runtime/Camera/RenderLoops/GUI/GUITexture.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Helpers/GraphicsBlitServices.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/TextureClasses/Texture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/Base/TextureQueries.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr uint32_t kHideAndDontSave = 61;
constexpr uint32_t kNoPassApplied = 0xFFFFFFFFu;
constexpr int32_t kUsageModeStoredPadded = 6;
constexpr uint32_t kGUIVertexChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
static_assert(sizeof(GUIQuadGeometry::Vertex) == 24);
StaticVertexFormat s_GUIVertexFormat(kGUIVertexChannels);

Matrix4x4f s_GUIToClip = Matrix4x4f::identity, s_ClipToGUI = Matrix4x4f::identity;
Vector2f s_ScreenSize(0, 0);
// By instance ID, as the blit materials are kept.
int32_t s_GUIMaterial = 0;

struct GUINames
{
    FastTexturePropertyName mainTex;
    FastPropertyName rect, borderWidths, cornerRadii, pixelScale, manualSRGB;
};
GUINames s_Names;
const GUINames& Names() { return s_Names; }

Vector4f Transform(const Matrix4x4f& m, float x, float y, float z, float w)
{
    float r[4];
    for (int row = 0; row < 4; ++row)
        r[row] = m.Get(row, 0) * x + m.Get(row, 1) * y + m.Get(row, 2) * z + m.Get(row, 3) * w;
    return Vector4f(r[0], r[1], r[2], r[3]);
}

bool IsPow2(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

// A 2D texture stored padded to powers of two samples only its image's part.
Vector2f MainTextureScale(const Texture& texture)
{
    const ITextureQueries* queries = gTextureQueries.Get();
    const int32_t width = texture.GetDataWidth(), height = texture.GetDataHeight();
    const bool padded = texture.GetDimension() == 2 && (!IsPow2(width) || !IsPow2(height)) && !texture.IsNPOTAllowed() &&
                        (queries == nullptr || queries->GetHDREncoding(texture) != kUsageModeStoredPadded);
    if (!padded)
        return Vector2f(1, 1);
    const int32_t shift = texture.HasMipMap() ? GetMasterTextureLimit() : 0;
    const int32_t storedWidth = texture.GetGPUWidth() >> shift, storedHeight = texture.GetGPUHeight() >> shift;
    return Vector2f(storedWidth < 1 ? 1.0f : float(width >> shift) / float(storedWidth), storedHeight < 1 ? 1.0f : float(height >> shift) / float(storedHeight));
}

Material* GUIMaterial()
{
    Object* cached = s_GUIMaterial != 0 ? Object::IDToPointer(s_GUIMaterial) : nullptr;
    if (cached != nullptr && cached->Is<Material>())
        return static_cast<Material*>(cached);
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-GUITexture") : nullptr;
    Material* material = shader != nullptr ? Material::CreateMaterial(shader, kHideAndDontSave) : nullptr;
    s_GUIMaterial = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}
} // namespace

void ResolveGUITexturePropertyNames()
{
    s_Names.mainTex.name = ResolveFastPropertyName("_MainTex");
    s_Names.mainTex.companions[kTextureCompanionScaleOffset] = ResolveFastPropertyName("_MainTex_ST");
    s_Names.mainTex.companions[kTextureCompanionTexelSize] = ResolveFastPropertyName("_MainTex_TexelSize");
    s_Names.mainTex.companions[kTextureCompanionHDR] = ResolveFastPropertyName("_MainTex_HDR");
    s_Names.rect = ResolveFastPropertyName("_Rect");
    s_Names.borderWidths = ResolveFastPropertyName("_BorderWidths");
    s_Names.cornerRadii = ResolveFastPropertyName("_CornerRadiuses");
    s_Names.pixelScale = ResolveFastPropertyName("_PixelScale");
    s_Names.manualSRGB = ResolveFastPropertyName("_ManualTex2SRGB");
}

void SetGUIClipMatrices(const Matrix4x4f& guiToClip, const Matrix4x4f& clipToGUI)
{
    s_GUIToClip = guiToClip;
    s_ClipToGUI = clipToGUI;
}

void SetGUIScreenSize(Vector2f size) { s_ScreenSize = size; }

Vector2f SnapGUIPointToPixel(Vector2f point, Vector2f& pixel)
{
    const float width = s_ScreenSize.x, height = s_ScreenSize.y;
    if (!(width > 0) || !(height > 0))
    {
        pixel = point;
        return point;
    }
    const Vector4f clip = Transform(s_GUIToClip, point.x, point.y, 0, 1);
    pixel = Vector2f(std::floor(width * (clip.x + 1) * 0.5f + 0.48f), std::floor(height * (clip.y + 1) * 0.5f + 0.48f));
    const float keptZ = clip.z * 0.5f;
    const Vector4f back = Transform(s_ClipToGUI, pixel.x / width * 2 - 1, pixel.y / height * 2 - 1, keptZ * 2, 1);
    return Vector2f(back.x, back.y);
}

Vector4f SnapGUIRectToPixels(const Vector4f& rect, Vector4f& pixelRect)
{
    Vector2f topLeftPixel, bottomRightPixel;
    const Vector2f topLeft = SnapGUIPointToPixel(Vector2f(rect.x, rect.y), topLeftPixel);
    const Vector2f bottomRight = SnapGUIPointToPixel(Vector2f(rect.x + rect.z, rect.y + rect.w), bottomRightPixel);
    pixelRect = Vector4f(topLeftPixel.x, topLeftPixel.y, bottomRightPixel.x - topLeftPixel.x, bottomRightPixel.y - topLeftPixel.y);
    return Vector4f(topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y);
}

GUIRectProperties ComputeGUIRectProperties(const Vector4f& snapped, const Vector4f& borderWidths, const Vector4f& cornerRadii)
{
    const float width = std::max(snapped.z, 0.0f), height = std::max(snapped.w, 0.0f);
    GUIRectProperties out;
    out.rect = Vector4f(snapped.x, snapped.y, width, height);
    const float radiusLimit = std::min(width, height) * 0.5f;
    const float radii[4] = {cornerRadii.x, cornerRadii.y, cornerRadii.z, cornerRadii.w};
    float clampedRadii[4];
    for (int i = 0; i < 4; ++i)
        clampedRadii[i] = std::clamp(radii[i], 0.0f, radiusLimit);
    out.cornerRadii = Vector4f(clampedRadii[0], clampedRadii[1], clampedRadii[2], clampedRadii[3]);
    const float borders[4] = {borderWidths.x, borderWidths.y, borderWidths.z, borderWidths.w};
    if (borders[0] == 0 && borders[1] == 0 && borders[2] == 0 && borders[3] == 0)
        out.borderWidths = Vector4f(width, height, width, height);
    else
    {
        float clamped[4];
        for (int i = 0; i < 4; ++i)
            clamped[i] = std::max(0.0f, std::min(borders[i], ((i & 1) == 0 ? width : height) - clampedRadii[i]));
        out.borderWidths = Vector4f(clamped[0], clamped[1], clamped[2], clamped[3]);
    }
    return out;
}

void BuildGUIQuadGeometry(const GUITextureDraw& draw, float sx, float sy, Vector2f texel, const Vector4f& snapped, GUIQuadGeometry& out)
{
    const float x = snapped.x, y = snapped.y, w = snapped.z, h = snapped.w;
    const float* source = draw.sourceRect;
    const float leftU = sx * source[0], rightU = sx * (source[0] + source[2]);
    const float bottomV = sy * source[1], topV = sy * (source[1] + source[3]);
    const uint32_t color = draw.color.GetUInt32();
    auto vertex = [&](int i, float px, float py, float u, float v) { out.vertices[i] = GUIQuadGeometry::Vertex{px, py, 0, color, u, v}; };
    if (draw.leftBorder == 0 && draw.rightBorder == 0 && draw.topBorder == 0 && draw.bottomBorder == 0)
    {
        vertex(0, x, y + h, leftU, bottomV);
        vertex(1, x + w, y + h, rightU, bottomV);
        vertex(2, x, y, leftU, topV);
        vertex(3, x + w, y, rightU, topV);
        const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
        std::memcpy(out.indices, indices, sizeof(indices));
        out.vertexCount = 4;
        out.indexCount = 6;
        return;
    }
    Vector2f unused;
    const Vector2f innerBottomLeft = SnapGUIPointToPixel(Vector2f(x + float(draw.leftBorder), y + h - float(draw.bottomBorder)), unused);
    const Vector2f innerTopRight = SnapGUIPointToPixel(Vector2f(x + w - float(draw.rightBorder), y + float(draw.topBorder)), unused);
    const float columns[4] = {x, innerBottomLeft.x, innerTopRight.x, x + w};
    const float rows[4] = {y + h, innerBottomLeft.y, innerTopRight.y, y};
    const float us[4] = {leftU, leftU + float(draw.leftBorder) * texel.x, rightU - float(draw.rightBorder) * texel.x, rightU};
    const float vs[4] = {bottomV, bottomV + float(draw.bottomBorder) * texel.y, topV - float(draw.topBorder) * texel.y, topV};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            vertex(4 * r + c, columns[c], rows[r], us[c], vs[r]);
    int n = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            const uint16_t i = uint16_t(4 * r + c);
            const uint16_t cell[6] = {i, uint16_t(i + 4), uint16_t(i + 1), uint16_t(i + 1), uint16_t(i + 4), uint16_t(i + 5)};
            std::memcpy(out.indices + n, cell, sizeof(cell));
            n += 6;
        }
    out.vertexCount = 16;
    out.indexCount = 54;
}

void DrawGUITexture(const GUITextureDraw& draw)
{
    Material* guiMaterial = GUIMaterial();
    if (draw.texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    const Texture& texture = *draw.texture;
    const Vector2f texel = texture.GetTexelSize();
    const float sx = texel.x * float(texture.GetDataWidth()) < 0 ? -1.0f : 1.0f;
    const float sy = texel.y * float(texture.GetDataHeight()) < 0 ? -1.0f : 1.0f;
    Vector4f pixelRect;
    const Vector4f snapped = SnapGUIRectToPixels(Vector4f(draw.screenRect[0], draw.screenRect[1], draw.screenRect[2], draw.screenRect[3]), pixelRect);
    GUIQuadGeometry geometry;
    BuildGUIQuadGeometry(draw, sx, sy, texel, snapped, geometry);

    GfxDevice& device = GetGfxDevice();
    DynamicVBO* vbo = GetDynamicVBO(device);
    void* vertices = nullptr;
    void* indices = nullptr;
    if (vbo == nullptr ||
        !vbo->GetChunkWith16BitIndices(sizeof(GUIQuadGeometry::Vertex), uint32_t(geometry.vertexCount), uint32_t(geometry.indexCount), kPrimitiveTriangles,
                                       &vertices, &indices))
        return;
    std::memcpy(vertices, geometry.vertices, sizeof(GUIQuadGeometry::Vertex) * size_t(geometry.vertexCount));
    std::memcpy(indices, geometry.indices, sizeof(uint16_t) * size_t(geometry.indexCount));
    vbo->ReleaseChunk(uint32_t(geometry.vertexCount), uint32_t(geometry.indexCount));

    Material* material = draw.material != nullptr ? draw.material : guiMaterial;
    if (material == nullptr)
    {
        ErrorString("DrawGUITexture: material is null");
        return;
    }
    SharedMaterialData* data = material->AcquireSharedMaterialData();
    if (data == nullptr)
        return;
    const GUINames& names = Names();
    ShaderPropertySheet& sheet = data->properties;
    sheet.SetTexture(names.mainTex, &texture);
    sheet.SetFloat(names.manualSRGB, 0, GetActiveColorSpace() == 1 ? 1.0f : 0.0f);
    sheet.SetTextureScaleOffset(names.mainTex, MainTextureScale(texture), Vector2f(0, 0));
    const GUIRectProperties values = ComputeGUIRectProperties(snapped, draw.firstVector, draw.secondVector);
    sheet.SetVector(names.rect, values.rect, 0);
    sheet.SetVector(names.cornerRadii, values.cornerRadii, 0);
    sheet.SetVector(names.borderWidths, values.borderWidths, 0);
    data->Release();

    const int32_t passes = material->GetPassCount();
    if (draw.pass >= passes)
    {
        ErrorString(Format("Invalid pass number (%d) for Graphics.DrawTexture. Material=%s, npasses=%d", draw.pass, material->GetName(), passes).c_str());
        return;
    }
    ShaderStateContext* context = ShaderStateContext::GetGlobal();
    Shader* shader = material->GetShader();
    ShaderLabShader* form = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    if (context == nullptr || form == nullptr)
        return;
    MeshVertexFormat* format = s_GUIVertexFormat.GetVertexFormat();
    for (int32_t i = 0; i < passes; ++i)
    {
        if (draw.pass >= 0 && draw.pass != i)
            continue;
        const uint32_t channels = material->SetPass(i, *context, form->activeSubShader);
        if (channels != kNoPassApplied)
            vbo->DrawChunk(format != nullptr ? format->GetVertexDeclaration(device, channels & kGUIVertexChannels) : nullptr);
    }
}

void ResetGUITextureMaterial() { s_GUIMaterial = 0; }
