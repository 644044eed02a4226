#include "Modules/TextRendering/TextMesh.h"
#include <cstring>
#include "Modules/TextRendering/CachedTextMesh.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

static RuntimeTypeInfo s_TextMeshTypeRecord;
VX_IMPLEMENT_OBJECT_WITH_RECORD(TextMesh, TextRendering::TextMesh, s_TextMeshTypeRecord, "TextMesh", TextRendering::kTextMeshClassID, kTypeFlagsNone, );

namespace TextRendering
{
namespace
{
// Hidden and never saved: the mesh is rebuilt from the component whenever it is needed.
constexpr uint32_t kTextMeshMeshHideFlags = 61;

UTF16String ToUTF16(const core::string& text)
{
    size_t bytes = text.size();
    if (bytes >= kMaxTextMeshBytes)
    {
        ErrorString(Format("String too long for TextMesh (length %zu). Cutting off characters.", bytes).c_str());
        bytes = kMaxTextMeshBytes - 1;
    }
    UTF16String out;
    out.AssignFromUTF8(text.c_str(), bytes);
    return out;
}
} // namespace

void FillTextMeshGeometry(Mesh& mesh, const CachedTextMesh& entry, const Matrix4x4f& matrix)
{
    const uint32_t channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    const uint32_t vertexCount = uint32_t(entry.vertices.size());
    const uint32_t quads = vertexCount / 4;
    mesh.Clear(false);
    dynamic_array<SubMesh>& subMeshes = mesh.GetSubMeshesForWriting();
    dynamic_array<uint8_t>& indexBytes = mesh.GetIndexBufferForWriting();
    subMeshes.clear();
    indexBytes.clear();
    if (uint64_t(quads) * 4 > uint64_t(kMaxStaticTextVertices))
    {
        // 16-bit indices cannot reach past 64K vertices: the mesh stays empty rather than wrong.
        ErrorString("Text mesh generation is limited to 64K vertices!");
        subMeshes.resize_initialized(1);
        mesh.SetChannelsDirty(channels, true);
        mesh.UploadMeshData(false);
        return;
    }
    mesh.ResizeVertices(vertexCount, channels);
    VertexData& data = mesh.GetVertexDataForWriting();
    uint32_t positionStride = 0, colorStride = 0, uvStride = 0;
    uint8_t* position = VertexData::GetChannelPointer(data.GetChannels(), data.GetStreams(), data.GetDataPtr(), kShaderChannelVertex, 0, &positionStride);
    uint8_t* color = VertexData::GetChannelPointer(data.GetChannels(), data.GetStreams(), data.GetDataPtr(), kShaderChannelColor, 0, &colorStride);
    uint8_t* uv = VertexData::GetChannelPointer(data.GetChannels(), data.GetStreams(), data.GetDataPtr(), kShaderChannelTexCoord0, 0, &uvStride);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        const TextRenderingPrivate::GlyphVertex& in = entry.vertices[v];
        const Vector3f p = matrix.MultiplyPoint3(in.position);
        std::memcpy(position + size_t(v) * positionStride, &p, sizeof(p));
        std::memcpy(color + size_t(v) * colorStride, &in.color, sizeof(in.color));
        std::memcpy(uv + size_t(v) * uvStride, &in.uv, sizeof(in.uv));
    }

    indexBytes.resize_uninitialized(size_t(quads) * 6 * sizeof(uint16_t));
    FillQuadIndices(reinterpret_cast<uint16_t*>(indexBytes.data()), int32_t(quads));
    uint32_t before = 0;
    for (int32_t count : entry.materialQuadCounts)
    {
        SubMesh sub;
        sub.firstByte = before * 12;
        sub.indexCount = uint32_t(count) * 6;
        sub.topology = kPrimitiveTriangles;
        sub.firstVertex = before * 4;
        sub.vertexCount = uint32_t(count) * 4;
        subMeshes.push_back(sub);
        before += uint32_t(count);
    }
    if (subMeshes.empty())
        subMeshes.resize_initialized(1);
    mesh.SetChannelsDirty(channels, true);
    mesh.UploadMeshData(false);
    for (uint32_t i = 0; i < mesh.GetSubMeshCount(); ++i)
        mesh.RecalculateSubMeshBounds(i);
    const TextRenderingPrivate::PassBounds box = entry.bounds;
    AABB local(Vector3f(box.x + box.width * 0.5f, box.y + box.height * 0.5f, 0), Vector3f(box.width * 0.5f, box.height * 0.5f, 0));
    AABB world;
    TransformAABB(local, matrix, world);
    mesh.SetLocalAABB(world);
}

TextMesh::~TextMesh() = default;

void TextMesh::CleanupBeforeDestroy()
{
    if (Mesh* mesh = m_Mesh.Get())
    {
        mesh->CleanupBeforeDestroy();
        DeleteObjectInternal(mesh);
    }
    m_Mesh = 0;
    Super::CleanupBeforeDestroy();
}

void TextMesh::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    if (GetGameObjectPtr() != nullptr)
        ApplyToMesh();
}

void TextMesh::ApplyToMesh()
{
    Mesh* mesh = m_Mesh.Get();
    if (mesh == nullptr)
    {
        mesh = CreateObjectFromCode<Mesh>();
        mesh->SetHideFlags(kTextMeshMeshHideFlags);
        m_Mesh = mesh;
    }
    Font* font = m_Font.Get();
    if (font == nullptr)
        font = GetDefaultFont();
    const UTF16String text = ToUTF16(m_Text);
    TextMeshRequest request;
    request.anchor = m_Anchor;
    request.alignment = m_Alignment;
    request.parseTags = m_RichText;
    request.pixelSnap = false;
    request.color = m_Color;
    request.size = m_FontSize;
    request.wrapWidth = 0;
    request.tabSize = m_TabSize;
    request.lineSpacing = m_LineSpacing;
    request.pixelScale = 1.0f;
    request.style = m_FontStyle;
    request.keepFrames = 5;
    CachedTextMesh* entry = font != nullptr ? GetTextMesh(text, font->GetImpl(), request) : nullptr;
    if (entry == nullptr)
    {
        mesh->Clear(false);
        return;
    }
    Vector2f o = entry->GetTextOrigin(Rectf{0, 0, -entry->bounds.width, 2 * entry->bounds.height});
    if (m_Alignment == 1)
        o.x += entry->bounds.width * 0.5f;
    else if (m_Alignment == 2)
        o.x += entry->bounds.width;
    const float s = m_CharacterSize * font->GetImpl()->m_PixelScale;
    Matrix4x4f matrix;
    matrix.MakeIdentity();
    matrix.Translate(Vector3f(o.x * s, o.y * s, m_OffsetZ));
    matrix.ScaleColumns(Vector3f(s, -s, s));
    FillTextMeshGeometry(*mesh, *entry, matrix);
    if (GameObject* go = GetGameObjectPtr())
        if (MeshRenderer* renderer = go->QueryComponent<MeshRenderer>())
            renderer->SetSharedMesh(mesh->GetInstanceID());
}

template <class TransferFunction>
void TextMesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Text, "m_Text");
    transfer.Align();
    transfer.Transfer(m_OffsetZ, "m_OffsetZ");
    transfer.Transfer(m_CharacterSize, "m_CharacterSize");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_RichText, "m_RichText");
    transfer.Align();
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Color, "m_Color");
}
IMPLEMENT_OBJECT_SERIALIZE(TextMesh)

void RefreshTextMeshes()
{
    ClearTextMeshCache();
    dynamic_array<Object*> meshes(kMemTempAlloc);
    FindObjectsOfType(TextMesh::GetTypeStatic(), meshes, false);
    for (Object* object : meshes)
        static_cast<TextMesh*>(object)->ApplyToMesh();
}
} // namespace TextRendering
