#pragma once
// The renderer that draws the particle system of its game object: the drawing settings the
// geometry jobs copy, the cache of usable meshes, bounds kept in step with the system's, and the
// frame data each pass's geometry preparation fills for the render nodes.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/ParticleSystem/Rendering/ParticleRenderData.h"
#include "Runtime/Utilities/DynamicArray.h"

class ComputeBuffer;
class MeshRenderingData;
class ParticleBuffer;
class ParticleSystem;
struct ParticleRenderContext;

class ParticleSystemRenderer : public Renderer, public ParticleRendererSettings
{
    VX_DECLARE_OBJECT(ParticleSystemRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    ParticleSystemRenderer(MemLabelId label, CreationMode mode);
    ~ParticleSystemRenderer() override;

    static void InitializeClass();
    static void CleanupClass();

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void ResetOnAdd() override;
    void BecameVisible() override;
    void BecameInvisible() override;
    void SetSceneActive(bool active) override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args) override;
    // The node at args.nodeIndex filled from the frame data; `mainThread` picks the flattening.
    int32_t FillNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args, bool mainThread);

    void ResetSettings();
    // A new particle material decides the vertex layout anew.
    void SetParticleMaterialInstanceID(int32_t instanceID, int32_t index);
    void RequestBoundsUpdate();
    void UpdateCachedMeshes();
    void OnMeshDeleted(const Mesh* mesh);
    int32_t GetMeshCount() const;
    void UpdateMaskInteractionProperty();
    // The particle system's bounds and the world matrix give the renderer's bounds.
    void UpdateBoundsFromSystem(const Matrix4x4f& world, uint32_t transformType, int32_t renderFrame, void* sceneBounds);

    // Rebuilds the active stream list, stride and vertex format when the hash says stale.
    void UpdateVertexLayout();
    // Mesh particles are drawn instanced when the renderer asks for it, the device instances and
    // the first material's shader has a procedural-instancing pass.
    bool CanUseGPUInstancing();
    bool IsLayoutInstanced() const { return m_InstancedLayout; }
    // The instanced half of the mesh list: instances per mesh, the record layout and the
    // instance buffer (kept while large enough), the sheet shift; fills the frame's draw record.
    void SetupInstanceData(ParticleMeshList& list, const ParticleBuffer& particles, const ParticleSystem& system, const ParticleRenderData& data,
                           ParticleRendererSettings& settings);
    ComputeBuffer* GetInstanceBuffer() const { return m_InstanceBuffer; }
    GfxComputeBuffer* GetInstanceTarget() { return &m_InstanceTarget; }
    // Every visible renderer of a pass gets its geometry written by one job.
    static void PrepareGeometryJobs(BaseRenderer* const* renderers, int32_t count, const ParticleRenderContext& context);

    ParticleSystem* GetParticleSystem() const;
    const ParticleRenderFrameData& GetFrameData() const { return m_FrameData; }
    ParticleRenderFrameData& GetWritableFrameData() { return m_FrameData; }
    const dynamic_array<uint32_t>& GetStripIndices(int i) const { return m_MeshStripIndices[i]; }
    PPtr<Mesh> m_Mesh[4];
    int32_t m_MaskInteraction = 0;

private:
    void ReleaseInstanceData();

    MeshUserNode m_MeshUserNodes[4];
    ComputeBuffer* m_InstanceBuffer = nullptr;
    GfxComputeBuffer m_InstanceTarget;
    MeshRenderingData* m_InstancedMeshes[4] = {};
    bool m_InstancedLayout = false;
    dynamic_array<uint32_t> m_MeshStripIndices[4];
    ParticleRenderFrameData m_FrameData;
};

// Triangle-list copy of a 16-bit strip: degenerate positions dropped, odd ones turned.
void ConvertParticleMeshStrip(const uint16_t* strip, size_t count, dynamic_array<uint32_t>& out);
// The streams a legacy stream mask stands for, ended by End.
void StreamsFromLegacyMask(int32_t mask, uint8_t* list);
