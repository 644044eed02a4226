#include "Runtime/ParticleSystem/Rendering/ParticleSkinnedMeshes.h"
#include <cstring>
#include <new>
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/ParticleSystem/ShapeSkinnedMeshes.h"

namespace
{
struct Snapshot : ParticleSkinningSnapshot
{
    SkinMeshInfo* info = nullptr;
    // The two-bone form with its indices as integers, as emission reads them.
    dynamic_array<uint8_t> twoBones{kMemParticles};
};

SkinnedMeshRenderer* RendererOf(int32_t id)
{
    Object* object = Object::IDToPointer(id);
    return object != nullptr && object->Is<SkinnedMeshRenderer>() ? static_cast<SkinnedMeshRenderer*>(object) : nullptr;
}

class ParticleSkinnedMeshes final : public IParticleSkinnedMeshes
{
public:
    Mesh* GetRendererMesh(int32_t id) override
    {
        SkinnedMeshRenderer* renderer = RendererOf(id);
        return renderer != nullptr ? GetRendererMeshReference(*renderer) : nullptr;
    }

    AABB GetLocalBounds(int32_t id) override
    {
        Mesh* mesh = GetRendererMesh(id);
        return mesh != nullptr ? mesh->GetLocalAABB() : AABB(Vector3f(), Vector3f());
    }

    ParticleSkinningSnapshot* CreateSkinningSnapshot(int32_t id, const Matrix4x4f& reference) override
    {
        SkinnedMeshRenderer* renderer = RendererOf(id);
        if (renderer == nullptr || GetRendererMeshReference(*renderer) == nullptr)
            return nullptr;
        Matrix4x4f root;
        InvertMatrixAffine(reference, root);
        Snapshot* s = new Snapshot();
        s->info = renderer->CreateSkinMeshInfo(root);
        const SkinMeshInfo& info = *s->info;
        s->boneCount = info.skinWeights != nullptr ? info.boneCount : 0;
        s->bonesPerVertex = info.bonesPerVertex;
        s->skinVertexCount = uint32_t(info.vertexCount);
        s->skin = info.skinWeights;
        s->bones = reinterpret_cast<const Matrix4x4f*>(info.skinMatrices);
        s->blendShapeWeightCount = info.blendShapeCount;
        if (info.bonesPerVertex == 2 && info.skinWeights != nullptr)
        {
            const float* in = static_cast<const float*>(info.skinWeights);
            s->twoBones.resize_uninitialized(size_t(info.vertexCount) * 16);
            for (int32_t v = 0; v < info.vertexCount; ++v)
            {
                const int32_t indices[2] = {int32_t(in[4 * v + 2]), int32_t(in[4 * v + 3])};
                std::memcpy(s->twoBones.data() + size_t(v) * 16, in + 4 * v, 8);
                std::memcpy(s->twoBones.data() + size_t(v) * 16 + 8, indices, 8);
            }
            s->skin = s->twoBones.data();
        }
        return s;
    }

    void DestroySkinningSnapshot(ParticleSkinningSnapshot* snapshot) override
    {
        Snapshot* s = static_cast<Snapshot*>(snapshot);
        if (s == nullptr)
            return;
        s->info->Release();
        delete s;
    }

    void ApplyBlendShapesX4(const ParticleSkinningSnapshot& snapshot, const uint32_t vertices[4], Vector3f positions[4], Vector3f normals[4]) override
    {
        const SkinMeshInfo& info = *static_cast<const Snapshot&>(snapshot).info;
        float p[12], n[12];
        int32_t v[4];
        for (int j = 0; j < 4; ++j)
        {
            v[j] = int32_t(vertices[j]);
            for (int c = 0; c < 3; ++c)
            {
                p[4 * c + j] = positions[j][c];
                n[4 * c + j] = normals != nullptr ? normals[j][c] : 0.0f;
            }
        }
        ApplyBlendShapes(info, v, p, normals != nullptr ? n : nullptr);
        for (int j = 0; j < 4; ++j)
        {
            positions[j] = Vector3f(p[j], p[4 + j], p[8 + j]);
            if (normals != nullptr)
                normals[j] = Vector3f(n[j], n[4 + j], n[8 + j]);
        }
    }
};

ParticleSkinnedMeshes gService;
} // namespace

void InstallParticleSkinnedMeshes() { gParticleSkinnedMeshes.Install(&gService); }
void UninstallParticleSkinnedMeshes() { gParticleSkinnedMeshes.Uninstall(&gService); }
