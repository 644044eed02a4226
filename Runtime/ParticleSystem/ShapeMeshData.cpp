// The shape module's mesh and sprite shapes on the main thread: what the references resolve to,
// the weighted element table emission picks from, and the mesh data, skinning pose, submesh
// colours and texture pixels held for one update.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/SpriteFrame/Sprite.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRenderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ShapeSkinnedMeshes.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Shaders/Base/PropertyIdsOfRun.h"

Slot<IParticleSkinnedMeshes> gParticleSkinnedMeshes("ParticleSkinnedMeshes");

namespace
{
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr size_t kMaxBuckets = 50;

// Nothing in this player marks objects for static batching.
bool IsStaticBatchingCandidate(const GameObject*) { return false; }

bool IsMeshLike(int32_t type)
{
    return type == kShapeMesh || type == kShapeMeshRenderer || type == kShapeSkinnedMeshRenderer || type == kShapeSprite || type == kShapeSpriteRenderer;
}

Sprite* SpriteOfRenderer(Object* renderer)
{
    return renderer != nullptr ? PPtr<Sprite>(static_cast<SpriteRenderer*>(renderer)->GetSpriteID()).Get() : nullptr;
}

// Float positions of three or more components: anything else is read as having none.
bool HasFloatChannel(const VertexData& data, int channel, int components)
{
    const ChannelInfo& c = data.GetChannel(channel);
    return data.HasChannel(channel) && c.format == kVertexFormatFloat && c.GetComponentCount() >= components;
}

// A submesh's indices (plus its base vertex) as 32-bit values; false when its range passes
// the index data.
bool ReadSubmeshIndices(const SharedMeshData& mesh, const SubMesh& sub, dynamic_array<uint32_t>& out)
{
    const uint64_t size = mesh.GetIndexSize();
    if (uint64_t(sub.firstByte) + uint64_t(sub.indexCount) * size > mesh.indexBuffer.size())
        return false;
    out.resize_uninitialized(sub.indexCount);
    const uint8_t* bytes = mesh.indexBuffer.data() + sub.firstByte;
    for (uint32_t k = 0; k < sub.indexCount; ++k)
    {
        uint32_t index = 0;
        if (size == 4)
            std::memcpy(&index, bytes + 4 * k, 4);
        else
        {
            uint16_t small;
            std::memcpy(&small, bytes + 2 * k, 2);
            index = small;
        }
        out[k] = index + sub.baseVertex;
    }
    return true;
}

uint32_t CountLineStripElements(const dynamic_array<uint32_t>& indices)
{
    uint32_t n = 0;
    for (size_t i = 0; i + 1 < indices.size(); ++i)
        n += indices[i] != indices[i + 1] ? 1u : 0u;
    return n;
}

void LogInvalidMesh(int32_t context)
{
    WarningStringObject("Mesh used in Particle System Shape Module is not valid, possibly due to missing read/write flag", context);
}
} // namespace

ShapeModule::~ShapeModule()
{
    ReleaseShapeData();
    meshUserNode.Unlink();
}

void ShapeModule::ResolveShapeReferences()
{
    meshBoundsCenter = meshBoundsExtents = Vector3f(0, 0, 0);
    auto takeBounds = [&](const AABB& box) {
        meshBoundsCenter = box.center;
        meshBoundsExtents = box.extent;
    };
    switch (type)
    {
        case kShapeMesh:
        {
            resolvedMesh = m_Mesh.Resolve();
            const Mesh* mesh = static_cast<const Mesh*>(resolvedMesh);
            if (mesh != nullptr && mesh->GetSubMeshCount() > 0)
                takeBounds(mesh->GetSharedMeshData().subMeshes[0].localAABB);
            break;
        }
        case kShapeMeshRenderer:
            if (Object* object = m_MeshRenderer.Resolve())
            {
                MeshRenderer& renderer = static_cast<MeshRenderer&>(*object);
                resolvedMesh = PPtr<Mesh>(renderer.GetSharedMesh()).Get();
                takeBounds(renderer.GetLocalAABB());
                if (IsStaticBatchingCandidate(renderer.GetGameObjectPtr()))
                    WarningStringObject(Format("GameObject %s can be used for static batching. If the mesh becomes part of a static batch, it cannot be used for "
                                               "particle mesh emission.",
                                               renderer.GetName())
                                            .c_str(),
                                        renderer.GetInstanceID());
            }
            else
                resolvedMesh = nullptr;
            break;
        case kShapeSkinnedMeshRenderer:
        {
            // The static-batching warning of skinned renderers never shows: nothing is marked.
            IParticleSkinnedMeshes* skinned = gParticleSkinnedMeshes.Get();
            const int32_t id = m_SkinnedMeshRenderer.instanceID;
            resolvedMesh = skinned != nullptr && id != 0 ? skinned->GetRendererMesh(id) : nullptr;
            if (resolvedMesh != nullptr)
                takeBounds(skinned->GetLocalBounds(id));
            break;
        }
        case kShapeSprite:
            if (Object* sprite = m_Sprite.Resolve())
                resolvedSprite = sprite;
            break;
        case kShapeSpriteRenderer:
            if (Sprite* sprite = SpriteOfRenderer(m_SpriteRenderer.Resolve()))
                resolvedSprite = sprite;
            break;
        default: break;
    }
    if (resolvedMesh != nullptr)
    {
        Mesh& mesh = static_cast<Mesh&>(*resolvedMesh);
        if (mesh.CanAccessFromScript() || mesh.GetKeepVertices())
        {
            mesh.AddUser(meshUserNode);
            CheckConsistency();
        }
        else
        {
            WarningString(Format("Mesh %s requires Read/Write Enabled to be set in the importer to work on the particle system shape module", mesh.GetName()).c_str());
            if (type == kShapeMesh)
                m_Mesh.instanceID = 0;
            else if (type == kShapeMeshRenderer)
                m_MeshRenderer.instanceID = 0;
            else
                m_SkinnedMeshRenderer.instanceID = 0;
            resolvedMesh = nullptr;
            meshBoundsCenter = meshBoundsExtents = Vector3f(0, 0, 0);
        }
    }
    BuildMeshElements();
}

void ShapeModule::CheckConsistency()
{
    if (resolvedMesh == nullptr)
        return;
    const int32_t last = int32_t(static_cast<const Mesh*>(resolvedMesh)->GetSubMeshCount()) - 1;
    m_MeshMaterialIndex = last < 0 ? 0 : std::clamp(m_MeshMaterialIndex, 0, last);
}

void ShapeModule::BuildMeshElements()
{
    SharedMeshData* source = nullptr;
    if (resolvedMesh != nullptr)
        source = static_cast<Mesh*>(resolvedMesh)->AcquireSharedMeshData();
    else if (resolvedSprite != nullptr)
        source = static_cast<Sprite*>(resolvedSprite)->GetRenderData().AcquireSharedMesh();
    auto clearTables = [&] {
        meshElements.clear();
        elementBuckets.clear();
        submeshColors.clear();
        totalElementWeight = 0.0f;
    };
    if (source == nullptr)
    {
        clearTables();
        return;
    }
    const int32_t context = (resolvedMesh != nullptr ? resolvedMesh : resolvedSprite)->GetInstanceID();
    auto fail = [&] {
        clearTables();
        resolvedMesh = resolvedSprite = nullptr;
        LogInvalidMesh(context);
        source->Release();
    };

    const SharedMeshData& mesh = *source;
    const uint32_t vertexCount = mesh.vertexData.GetVertexCount();
    dynamic_array<uint32_t> used(kMemTempAlloc);
    for (uint32_t s = 0; s < uint32_t(mesh.subMeshes.size()); ++s)
        if (!m_UseMeshMaterialIndex || int32_t(s) == m_MeshMaterialIndex)
            used.push_back(s);

    // First pass: the count of each used submesh. A submesh whose indices pass the index data
    // is skipped rather than read.
    dynamic_array<uint32_t> counts(kMemTempAlloc);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    size_t total = 0;
    for (uint32_t s : used)
    {
        const SubMesh& sub = mesh.subMeshes[s];
        uint32_t n = 0;
        if (sub.indexCount == 0)
            n = vertexCount > 0 ? vertexCount - 1 : 0;
        else if (sub.topology != kPrimitiveTriangles && sub.topology != kPrimitiveTriangleStrip && sub.topology != kPrimitiveLines &&
                 sub.topology != kPrimitiveLineStrip)
            return fail();
        else if (ReadSubmeshIndices(mesh, sub, indices))
            switch (sub.topology)
            {
                case kPrimitiveTriangles: n = sub.indexCount / 3; break;
                case kPrimitiveTriangleStrip: n = CountStripTriangles(indices.data(), uint32_t(indices.size())); break;
                case kPrimitiveLines: n = sub.indexCount / 2; break;
                default: n = CountLineStripElements(indices); break;
            }
        counts.push_back(n);
        total += n;
    }
    if (!HasFloatChannel(mesh.vertexData, kShaderChannelVertex, 3))
        return fail();

    // Second pass. An element naming a vertex past the vertex count is dropped.
    const StrideIterator<const Vector3f> positions = mesh.vertexData.MakeStrideIterator<const Vector3f>(kShaderChannelVertex);
    meshElements.resize_uninitialized(total);
    size_t written = 0;
    totalElementWeight = 0.0f;
    auto add = [&](uint32_t a, uint32_t b, uint32_t c, bool triangle, uint32_t usedIndex) {
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
            return;
        const float weight = triangle ? TriangleArea(positions[a], positions[b], positions[c]) : Magnitude(positions[b] - positions[a]);
        meshElements[written++] = MeshEmissionElement{weight, a, b, c, usedIndex};
        totalElementWeight += weight;
    };
    dynamic_array<uint32_t> list(kMemTempAlloc);
    for (uint32_t u = 0; u < uint32_t(used.size()); ++u)
    {
        if (counts[u] == 0)
            continue;
        const SubMesh& sub = mesh.subMeshes[used[u]];
        if (sub.indexCount == 0)
        {
            for (uint32_t i = 1; i < vertexCount; ++i)
                add(i - 1, i, i, false, u);
            verticesPerElement = 2;
            continue;
        }
        ReadSubmeshIndices(mesh, sub, indices);
        const uint32_t* x = indices.data();
        switch (sub.topology)
        {
            case kPrimitiveTriangles:
                for (uint32_t t = 0; t < counts[u]; ++t)
                    add(x[3 * t], x[3 * t + 1], x[3 * t + 2], true, u);
                verticesPerElement = 3;
                break;
            case kPrimitiveTriangleStrip:
                list.clear();
                AppendStripAsList(x, uint32_t(indices.size()), list);
                for (size_t t = 0; t + 2 < list.size(); t += 3)
                    add(list[t], list[t + 1], list[t + 2], true, u);
                verticesPerElement = 3;
                break;
            case kPrimitiveLines:
                for (uint32_t t = 0; t < counts[u]; ++t)
                    add(x[2 * t], x[2 * t + 1], x[2 * t + 1], false, u);
                verticesPerElement = 2;
                break;
            default:
                for (size_t i = 0; i + 1 < indices.size(); ++i)
                    if (x[i] != x[i + 1])
                        add(x[i], x[i + 1], x[i + 1], false, u);
                verticesPerElement = 2;
                break;
        }
    }
    meshElements.resize_uninitialized(written);

    submeshColors.resize_uninitialized(used.size());
    std::fill(submeshColors.begin(), submeshColors.end(), kWhite);

    if (placementMode != kPlacementVertex)
    {
        const size_t n = std::min(meshElements.size(), kMaxBuckets);
        elementBuckets.resize_uninitialized(n);
        size_t element = 0;
        float sum = 0.0f;
        for (size_t k = 0; k < n; ++k)
        {
            const float target = totalElementWeight / float(n) * float(k);
            while (element < meshElements.size() && sum + meshElements[element].weight <= target)
                sum += meshElements[element++].weight;
            elementBuckets[k] = MeshElementBucket{sum, uint32_t(element)};
        }
    }
    source->Release();
}

void ShapeModule::RefreshSubmeshColors()
{
    if (!m_UseMeshColors || submeshColors.empty() || resolvedMesh == nullptr)
        return;
    static PropertyIdsOfRun<FastPropertyName> colorId, tintColorId;
    const FastPropertyName kColor = colorId.Get([] { return ResolveFastPropertyName("_Color"); });
    const FastPropertyName kTintColor = tintColorId.Get([] { return ResolveFastPropertyName("_TintColor"); });
    Renderer* renderer = nullptr;
    if (type == kShapeMeshRenderer)
        renderer = static_cast<Renderer*>(m_MeshRenderer.Resolve());
    else if (type == kShapeSkinnedMeshRenderer)
    {
        // Skinned renderers are reached by instance ID; their materials are a renderer's.
        Object* object = DereferenceInstanceIDUntyped(m_SkinnedMeshRenderer.instanceID);
        if (object != nullptr && object->GetRuntimeType()->IsDerivedFrom(&TypeRecords::Renderer))
            renderer = static_cast<Renderer*>(object);
    }
    const Mesh& mesh = static_cast<const Mesh&>(*resolvedMesh);
    uint32_t i = 0;
    for (uint32_t j = 0; j < mesh.GetSubMeshCount() && i < submeshColors.size(); ++j)
    {
        if (m_UseMeshMaterialIndex && int32_t(j) != m_MeshMaterialIndex)
            continue;
        Material* material = renderer != nullptr && int32_t(j) < renderer->GetMaterialCount() ? renderer->GetMaterial(int32_t(j)) : nullptr;
        uint32_t color = kWhite;
        if (material != nullptr && material->HasProperty(kColor))
            color = ColorRGBA::FromColorRGBAf(material->GetColor(kColor)).GetUInt32();
        else if (material != nullptr && material->HasProperty(kTintColor))
            color = ColorRGBA::FromColorRGBAf(material->GetColor(kTintColor)).GetUInt32();
        submeshColors[i++] = color;
    }
}

void ShapeModule::PrepareShapeData(int32_t systemInstanceID, const Matrix4x4f& systemMatrix)
{
    if (IsMeshLike(type) && sharedMeshData == nullptr)
    {
        IParticleSkinnedMeshes* skinned = gParticleSkinnedMeshes.Get();
        bool valid = m_UseMeshMaterialIndex == cachedUseMaterialIndex && m_MeshMaterialIndex == cachedMaterialIndex && m_UseMeshColors == cachedUseMeshColors;
        switch (type)
        {
            case kShapeMesh: valid = valid && m_Mesh.Resolve() == resolvedMesh; break;
            case kShapeMeshRenderer:
            {
                Object* object = m_MeshRenderer.Resolve();
                valid = valid && object != nullptr && static_cast<MeshRenderer*>(object)->GetCachedMesh() == resolvedMesh;
                break;
            }
            case kShapeSkinnedMeshRenderer:
                valid = valid && skinned != nullptr && m_SkinnedMeshRenderer.instanceID != 0 &&
                        skinned->GetRendererMesh(m_SkinnedMeshRenderer.instanceID) == resolvedMesh;
                break;
            case kShapeSprite: valid = valid && m_Sprite.Resolve() == resolvedSprite; break;
            default: valid = valid && SpriteOfRenderer(m_SpriteRenderer.Resolve()) == resolvedSprite; break;
        }
        if (!valid)
        {
            resolvedMesh = resolvedSprite = nullptr;
            meshBoundsCenter = meshBoundsExtents = Vector3f(0, 0, 0);
            cachedUseMaterialIndex = m_UseMeshMaterialIndex;
            cachedMaterialIndex = m_MeshMaterialIndex;
            cachedUseMeshColors = m_UseMeshColors;
        }
        if (resolvedMesh == nullptr && resolvedSprite == nullptr)
            ResolveShapeReferences();
        if (resolvedMesh != nullptr)
        {
            sharedMeshData = static_cast<Mesh*>(resolvedMesh)->AcquireSharedMeshData();
            RefreshSubmeshColors();
        }
        else if (resolvedSprite != nullptr)
        {
            Sprite& sprite = static_cast<Sprite&>(*resolvedSprite);
            sprite.PrepareRenderData(false);
            sharedMeshData = sprite.GetRenderData().AcquireSharedMesh();
        }
        if (type == kShapeSkinnedMeshRenderer && skinned != nullptr && m_SkinnedMeshRenderer.instanceID != 0)
            skinSnapshot = skinned->CreateSkinningSnapshot(m_SkinnedMeshRenderer.instanceID, systemMatrix);
        if (totalElementWeight == 0.0f && placementMode != kPlacementVertex)
            WarningStringObject("Particle System is trying to spawn on a mesh with zero surface area", systemInstanceID);
    }

    Object* texture = m_Texture.Resolve();
    if (texture == resolvedTexture)
        return;
    resolvedTexture = texture;
    if (texture == nullptr)
    {
        SetTexturePixels(nullptr, 0, 0);
        return;
    }
    Texture2D& t = static_cast<Texture2D&>(*texture);
    if (!t.IsReadable())
        ErrorStringObject("Ensure Read/Write is enabled on the Particle System's Texture.", t.GetInstanceID());
    const int32_t width = std::max(t.GetDataWidth(), 0), height = std::max(t.GetDataHeight(), 0);
    texturePixels.resize_uninitialized(size_t(width) * size_t(height));
    texturePixelsWidth = width;
    texturePixelsHeight = height;
    if (!t.GetPixels32(0, texturePixels.data(), int64_t(texturePixels.size())))
        SetTexturePixels(nullptr, 0, 0);
}

void ShapeModule::ReleaseShapeData()
{
    if (sharedMeshData != nullptr)
        sharedMeshData->Release();
    sharedMeshData = nullptr;
    if (skinSnapshot != nullptr)
        if (IParticleSkinnedMeshes* skinned = gParticleSkinnedMeshes.Get())
            skinned->DestroySkinningSnapshot(skinSnapshot);
    skinSnapshot = nullptr;
}
