#include "Runtime/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/Rendering/ParticleLights.h"
#include "Runtime/ParticleSystem/Rendering/ParticleSkinnedMeshes.h"
#include "Runtime/ParticleSystem/Rendering/ParticleRenderNodes.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Graphics/Renderer/LineRendererSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRendererHook.h"
#include "Runtime/Serialize/TransferFunctions/ConvertingBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Utilities/Word.h"

VX_IMPLEMENT_OBJECT(ParticleSystemRenderer, ParticleSystemRenderer, kTypeFlagsNone, info.initCallback = &ParticleSystemRenderer::InitializeClass;
                    info.cleanupCallback = &ParticleSystemRenderer::CleanupClass);

namespace
{
// The settings' editor flag of the stored type tree.
constexpr uint32_t kParticleSettingMetaFlag = 0x800000;
constexpr uint8_t kDefaultStreams[] = {0, 1, 3, 4, kParticleStreamEnd};

// The streams each bit of the legacy mask stood for.
const uint8_t kLegacyMaskStreams[14][2] = {{0, 255}, {1, 255}, {2, 255}, {3, 255}, {4, 5}, {5, 8}, {10, 11}, {14, 12}, {16, 15}, {19, 31}, {21, 22}, {34, 255}, {38, 255}, {25, 27}};

FastPropertyName gMaskInteractionEnabled;

ParticleSystemRenderer* RendererOf(ParticleSystem& system)
{
    GameObject* go = system.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<ParticleSystemRenderer>() : nullptr;
}

// What the particle system asks of its renderer.
class ParticleRendererService final : public IParticleSystemRenderer
{
public:
    bool HasRenderer(ParticleSystem& system) override { return RendererOf(system) != nullptr; }
    bool IsInScene(ParticleSystem& system) override
    {
        ParticleSystemRenderer* renderer = RendererOf(system);
        return renderer != nullptr && renderer->IsInScene();
    }
    bool IsVisible(ParticleSystem& system) override
    {
        ParticleSystemRenderer* renderer = RendererOf(system);
        return renderer != nullptr && renderer->IsVisible();
    }
    void SetSceneActive(ParticleSystem& system, bool active) override
    {
        if (ParticleSystemRenderer* renderer = RendererOf(system))
            renderer->SetSceneActive(active);
    }
    void UpdateTransforms() override
    {
        if (RendererUpdateTable* updates = GetRendererUpdateTableIfExists())
            updates->UpdateRendererKind(kRendererParticleSystem, GetRendererScenePtr());
    }
    bool GetBoundsSettings(ParticleSystem& system, ParticleRendererBoundsSettings& out) override
    {
        const ParticleSystemRenderer* renderer = RendererOf(system);
        if (renderer == nullptr)
            return false;
        out.renderMode = EffectiveRenderMode(renderer->m_RenderMode);
        out.velocityScale = renderer->m_VelocityScale;
        out.lengthScale = renderer->m_LengthScale;
        out.pivot = renderer->m_Pivot;
        out.hasMeshBounds = renderer->m_CachedMeshes[0] != nullptr && renderer->m_MeshBoundsMin.x <= renderer->m_MeshBoundsMax.x;
        if (out.hasMeshBounds)
            for (int a = 0; a < 3; ++a)
                out.meshExtent[a] = std::max(std::fabs(renderer->m_MeshBoundsMin[a]), std::fabs(renderer->m_MeshBoundsMax[a]));
        return true;
    }
};
ParticleRendererService gService;

void TransformJob(void* userData, unsigned, const TransformAccess* pairs, const uint64_t* masks, unsigned count)
{
    const RendererUpdateJobHeader& header = *static_cast<RendererUpdateJobHeader*>(userData);
    const uint64_t interest = ParticleSystem::GetTRSInterestMask();
    for (unsigned i = 0; i < count; ++i)
        if (ParticleSystemRenderer* renderer = FindChangedRenderer<ParticleSystemRenderer>(pairs[i]))
        {
            const uint64_t fired = masks != nullptr ? masks[i] : ~uint64_t(0);
            if (ParticleSystem* system = renderer->GetParticleSystem(); system != nullptr && (fired & interest) != 0 && system->GetTransformSource() == 0)
            {
                // A running update job reads the state; the system takes the move next frame.
                if (system->IsJobScheduled())
                    system->GetRuntimeState().transformRefreshPending = true;
                else
                    system->UpdateTransformState(pairs[i]);
            }
            Matrix4x4f world;
            GetLocalToWorldMatrix(*pairs[i].hierarchy, pairs[i].index, world);
            renderer->UpdateBoundsFromSystem(world, CalculateTransformType(*pairs[i].hierarchy, pairs[i].index), header.renderFrame, header.target);
        }
}

void OnMeshDeletedMessage(void* receiver, int32_t, MessageData& data)
{
    static_cast<ParticleSystemRenderer*>(receiver)->OnMeshDeleted(static_cast<const Mesh*>(data.objectValue));
}

AABB TransformBox(const Matrix4x4f& m, const Vector3f& centre, const Vector3f& half)
{
    Vector3f extent;
    for (int r = 0; r < 3; ++r)
        (&extent.x)[r] = std::fabs(m.Get(r, 0)) * half.x + std::fabs(m.Get(r, 1)) * half.y + std::fabs(m.Get(r, 2)) * half.z;
    return AABB(m.MultiplyPoint3(centre), extent);
}
} // namespace

void ConvertParticleMeshStrip(const uint16_t* s, size_t count, dynamic_array<uint32_t>& out)
{
    out.clear();
    if (count < 3)
        return;
    size_t triangles = 0;
    for (size_t j = 0; j + 2 < count; ++j)
        triangles += s[j] != s[j + 1] && s[j] != s[j + 2] && s[j + 1] != s[j + 2];
    out.reserve(3 * triangles);
    for (size_t j = 0; j + 2 < count; ++j)
    {
        if (s[j] == s[j + 1] || s[j] == s[j + 2] || s[j + 1] == s[j + 2])
            continue;
        const bool odd = (j & 1) != 0;
        out.push_back(odd ? s[j + 1] : s[j]);
        out.push_back(odd ? s[j] : s[j + 1]);
        out.push_back(s[j + 2]);
    }
}

void StreamsFromLegacyMask(int32_t mask, uint8_t* list)
{
    size_t n = 0;
    for (int bit = 0; bit < 14; ++bit)
        if (mask & (1 << bit))
            for (uint8_t stream : kLegacyMaskStreams[bit])
                if (stream != 255 && n < size_t(kMaxParticleVertexStreams))
                    list[n++] = stream;
    std::memset(list + n, 0, kParticleStreamListBytes - n);
    list[n] = kParticleStreamEnd;
}

void ParticleSystemRenderer::InitializeClass()
{
    GetMessageHandlerTable().RegisterHandler(GetTypeStatic(), kDidModifyMeshDelete, &OnMeshDeletedMessage, &TypeRecords::Mesh);
    GetRendererUpdateTable().RegisterTransformChangeSystem(kRendererParticleSystem, ParticleSystem::GetTRSInterestMask(), &TransformJob, &LineTransformState::PrepareBatch,
                                                           &LineTransformState::PrepareOne, &LineTransformState::FinishBatch);
    gParticleSystemRenderer.Install(&gService);
    InstallParticleLights();
    InstallParticleSkinnedMeshes();
    RegisterParticleRenderNodes();
}

void ParticleSystemRenderer::CleanupClass()
{
    UnregisterParticleRenderNodes();
    gParticleSystemRenderer.Uninstall(&gService);
    UninstallParticleLights();
    UninstallParticleSkinnedMeshes();
    if (RendererUpdateTable* updates = GetRendererUpdateTableIfExists())
        updates->UnregisterTransformChangeSystem(kRendererParticleSystem);
}

// ---- life ----

ParticleSystemRenderer::ParticleSystemRenderer(MemLabelId label, CreationMode mode)
    : Renderer(kRendererParticleSystem, label, mode), ParticleRendererSettings(),
      m_MeshStripIndices{dynamic_array<uint32_t>(kMemDynamicArray), dynamic_array<uint32_t>(kMemDynamicArray), dynamic_array<uint32_t>(kMemDynamicArray),
                         dynamic_array<uint32_t>(kMemDynamicArray)}
{
    for (MeshUserNode& node : m_MeshUserNodes)
        node.object = this;
    ResetSettings();
    // Particles start without shadows and probes.
    m_RendererData.flags &= ~(kRendererCastShadowsMask | kRendererReceiveShadows | kRendererReflectionProbeMask | kRendererLightProbeMask);
}

ParticleSystemRenderer::~ParticleSystemRenderer()
{
    for (MeshUserNode& node : m_MeshUserNodes)
        node.Unlink();
    ReleaseInstanceData();
}

void ParticleSystemRenderer::ResetSettings()
{
    ParticleRendererSettings& s = *this;
    s = ParticleRendererSettings();
    m_MaxParticleSize = 0.5f;
    m_LengthScale = 2.0f;
    m_NormalDirection = 1.0f;
    m_EnableGPUInstancing = m_ApplyActiveColorSpace = m_AllowRoll = true;
    std::memcpy(m_VertexStreams, kDefaultStreams, sizeof(kDefaultStreams));
    const float inf = std::numeric_limits<float>::infinity();
    m_MeshBoundsMin = Vector3f(inf, inf, inf);
    m_MeshBoundsMax = Vector3f(-inf, -inf, -inf);
    for (PPtr<Mesh>& mesh : m_Mesh)
        mesh = PPtr<Mesh>();
    m_MaskInteraction = 0;
}

void ParticleSystemRenderer::ResetToDefaults()
{
    Super::ResetToDefaults();
    ResetSettings();
}

void ParticleSystemRenderer::ResetOnAdd()
{
    Super::ResetOnAdd();
    ResetSettings();
}

void ParticleSystemRenderer::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    // Slot 0 draws the particles, slot 1 the trails.
    if (GetMaterialCount() <= 1)
        SetMaterialCount(2);
    UpdateCachedMeshes();
    UpdateMaskInteractionProperty();
}

void ParticleSystemRenderer::UpdateMaskInteractionProperty()
{
    if (!gMaskInteractionEnabled.IsValid())
        gMaskInteractionEnabled = ResolveFastPropertyName("_MaskInteractionEnabled");
    ShaderPropertySheet& sheet = GetOrCreateCustomProperties();
    sheet.Reserve(1);
    sheet.SetFloat(gMaskInteractionEnabled, 0, m_MaskInteraction != 0 ? 1.0f : 0.0f);
    sheet.ComputeHash();
}

void ParticleSystemRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    m_MinParticleSize = m_MinParticleSize > 0.0f ? m_MinParticleSize : 0.0f;
    m_MaxParticleSize = m_MinParticleSize < m_MaxParticleSize ? m_MaxParticleSize : m_MinParticleSize;
    auto clamp01 = [](float& v) { v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };
    clamp01(m_NormalDirection);
    clamp01(m_Flip.x);
    clamp01(m_Flip.y);
    clamp01(m_Flip.z);
}

void ParticleSystemRenderer::CleanupBeforeDestroy()
{
    for (MeshUserNode& node : m_MeshUserNodes)
        node.Unlink();
    ReleaseInstanceData();
    Super::CleanupBeforeDestroy();
}

ParticleSystem* ParticleSystemRenderer::GetParticleSystem() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<ParticleSystem>() : nullptr;
}

// ---- meshes ----

void ParticleSystemRenderer::UpdateCachedMeshes()
{
    const float inf = std::numeric_limits<float>::infinity();
    m_MeshBoundsMin = Vector3f(inf, inf, inf);
    m_MeshBoundsMax = Vector3f(-inf, -inf, -inf);
    int k = 0;
    for (int i = 0; i < 4; ++i)
    {
        m_CachedMeshes[i] = nullptr;
        Mesh* mesh = m_Mesh[i];
        auto skip = [&] {
            m_MeshUserNodes[i].Unlink();
            m_MeshStripIndices[i].clear();
        };
        if (mesh == nullptr)
        {
            skip();
            continue;
        }
        if (!mesh->CanAccessFromScript() && !mesh->GetKeepVertices())
        {
            WarningStringObject(Format("No mesh data available for mesh %s on particle system %s. Make sure Read/Write Enabled is set in the importer to work on "
                                       "the particle system renderer",
                                       mesh->GetName(), GetName())
                                    .c_str(),
                                GetInstanceID());
            m_Mesh[i] = PPtr<Mesh>();
            skip();
            continue;
        }
        if (mesh->GetSubMeshCount() != 1)
        {
            ErrorStringObject("Particle system meshes will only work with exactly one (1) sub mesh", GetInstanceID());
            skip();
            continue;
        }
        m_CachedMeshes[k] = mesh;
        const SubMesh& sub = mesh->GetSubMesh(0);
        if (sub.topology == kPrimitiveTriangleStrip && mesh->GetIndexFormat() == kIndexFormat16)
        {
            const dynamic_array<uint8_t>& bytes = mesh->GetIndexBuffer();
            const size_t first = sub.firstByte / 2, available = bytes.size() / 2;
            const size_t n = first < available ? std::min<size_t>(sub.indexCount, available - first) : 0;
            ConvertParticleMeshStrip(reinterpret_cast<const uint16_t*>(bytes.data()) + first, n, m_MeshStripIndices[k]);
        }
        bool listed = false;
        for (const MeshUserNode& node : m_MeshUserNodes)
            listed |= node.IsLinked() && m_CachedMeshes[&node - m_MeshUserNodes] == mesh && &node != &m_MeshUserNodes[k];
        if (!listed)
        {
            m_MeshUserNodes[i].Unlink();
            m_MeshUserNodes[k].Unlink();
            mesh->AddUser(m_MeshUserNodes[k]);
        }
        const AABB& bounds = mesh->GetLocalAABB();
        const Vector3f lo = bounds.center - bounds.extent, hi = bounds.center + bounds.extent;
        m_MeshBoundsMin = Vector3f(std::min(m_MeshBoundsMin.x, lo.x), std::min(m_MeshBoundsMin.y, lo.y), std::min(m_MeshBoundsMin.z, lo.z));
        m_MeshBoundsMax = Vector3f(std::max(m_MeshBoundsMax.x, hi.x), std::max(m_MeshBoundsMax.y, hi.y), std::max(m_MeshBoundsMax.z, hi.z));
        ++k;
    }
}

void ParticleSystemRenderer::OnMeshDeleted(const Mesh* mesh)
{
    for (int i = 0; i < 4; ++i)
        if (m_CachedMeshes[i] == mesh)
        {
            m_CachedMeshes[i] = nullptr;
            m_MeshUserNodes[i].Unlink();
        }
}

int32_t ParticleSystemRenderer::GetMeshCount() const
{
    int32_t count = 0;
    for (const PPtr<Mesh>& mesh : m_Mesh)
        count += static_cast<Mesh*>(mesh) != nullptr;
    return count;
}

// ---- visibility and bounds ----

void ParticleSystemRenderer::BecameVisible()
{
    Super::BecameVisible();
    if (ParticleSystem* system = GetParticleSystem())
        system->RendererBecameVisible();
}

void ParticleSystemRenderer::BecameInvisible()
{
    Super::BecameInvisible();
    if (ParticleSystem* system = GetParticleSystem())
        system->RendererBecameInvisible();
}

void ParticleSystemRenderer::SetSceneActive(bool active)
{
    if (ParticleSystem* system = GetParticleSystem())
        system->SetTransformInterests(active && GetGameObjectPtr() != nullptr && GetGameObjectPtr()->IsActiveInHierarchy());
    if (active)
        RequestBoundsUpdate();
    Super::SetSceneActive(active);
}

void ParticleSystemRenderer::SetParticleMaterialInstanceID(int32_t instanceID, int32_t index)
{
    SetMaterialInstanceID(instanceID, index);
    if (index == 0)
        m_ActiveStreamsHash = 0;
}

void ParticleSystemRenderer::RequestBoundsUpdate()
{
    if (GetSceneHandle() != -1)
        GetRendererUpdateTable().MarkRendererChanged(*this);
}

void ParticleSystemRenderer::UpdateBoundsFromSystem(const Matrix4x4f& world, uint32_t transformType, int32_t renderFrame, void* sceneBounds)
{
    TransformInfo& info = m_TransformInfo;
    ParticleSystem* system = GetParticleSystem();
    if (system == nullptr)
    {
        info.worldAABB = AABB(world.GetPosition(), Vector3f(0, 0, 0));
        info.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    }
    else
    {
        const ParticleSystemRuntimeState& r = system->GetRuntimeState();
        const Vector3f mid = (r.boundsMin + r.boundsMax) * 0.5f;
        // Empty bounds (no particle yet) give a point, not a negative box.
        const Vector3f d = (r.boundsMax - r.boundsMin) * 0.5f;
        const Vector3f half(std::max(d.x, 0.0f), std::max(d.y, 0.0f), std::max(d.z, 0.0f));
        if (system->GetState().moveWithTransform == 1)
        {
            info.worldAABB = AABB(mid, half);
            info.localAABB = TransformBox(r.worldToLocal, mid, half);
        }
        else
        {
            Matrix4x4f l = r.localToWorld;
            if (m_RenderAlignment == kParticleAlignView)
            {
                // Camera-facing particles take the largest scale on every axis.
                const Vector3f s = r.emitterScale;
                const float largest = std::max(s.x, std::max(s.y, s.z));
                for (int c = 0; c < 3; ++c)
                    if ((&s.x)[c] > 1e-9f)
                        for (int row = 0; row < 3; ++row)
                            l.Get(row, c) *= largest / (&s.x)[c];
            }
            info.worldAABB = TransformBox(l, mid, half);
            info.localAABB = AABB(mid, half);
        }
    }
    if (sceneBounds != nullptr && GetSceneHandle() != -1)
        static_cast<AABB*>(sceneBounds)[GetSceneHandle()] = info.worldAABB;
    StoreRendererMatrices(info, world, transformType, renderFrame);
}

// ---- stored form ----

template <class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    const uint16_t modeBefore = m_RenderMode;
    const bool instancingBefore = m_EnableGPUInstancing;
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_SortMode, "m_SortMode");
    transfer.Transfer(m_MinParticleSize, "m_MinParticleSize");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_LengthScale, "m_LengthScale");
    transfer.Transfer(m_SortingFudge, "m_SortingFudge");
    transfer.Transfer(m_NormalDirection, "m_NormalDirection");
    transfer.Transfer(m_ShadowBias, "m_ShadowBias");
    transfer.Transfer(m_RenderAlignment, "m_RenderAlignment", kParticleSettingMetaFlag);
    transfer.Transfer(m_Pivot, "m_Pivot", kTransferUsingFlowMappingStyle);
    transfer.Transfer(m_Flip, "m_Flip", kTransferUsingFlowMappingStyle);
    transfer.Transfer(m_UseCustomVertexStreams, "m_UseCustomVertexStreams", kParticleSettingMetaFlag);
    transfer.Transfer(m_EnableGPUInstancing, "m_EnableGPUInstancing", kParticleSettingMetaFlag);
    transfer.Transfer(m_ApplyActiveColorSpace, "m_ApplyActiveColorSpace", kParticleSettingMetaFlag);
    transfer.Transfer(m_AllowRoll, "m_AllowRoll", kParticleSettingMetaFlag);
    transfer.Align();

    // Readers that find no list keep the entries it holds.
    dynamic_array<uint8_t> streams(kMemTempAlloc);
    streams.assign(m_VertexStreams, m_VertexStreams + ParticleStreamListLength(m_VertexStreams));
    transfer.Transfer(streams, "m_VertexStreams");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        // A longer stored list keeps its first 45 entries: the field holds no more.
        const size_t n = std::min(streams.size(), size_t(kMaxParticleVertexStreams));
        std::memset(m_VertexStreams, 0, sizeof(m_VertexStreams));
        if (n > 0)
            std::memcpy(m_VertexStreams, streams.data(), n);
        m_VertexStreams[n] = kParticleStreamEnd;
        m_ActiveStreamsHash = 0;
    }
    transfer.Transfer(m_Mesh[0], "m_Mesh");
    transfer.Transfer(m_Mesh[1], "m_Mesh1");
    transfer.Transfer(m_Mesh[2], "m_Mesh2");
    transfer.Transfer(m_Mesh[3], "m_Mesh3");
    if constexpr (std::is_same_v<TransferFunction, ConvertingBinaryRead>)
    {
        if (transfer.IsVersionSmallerOrEqual(5))
            m_ApplyActiveColorSpace = false;
        if (transfer.IsVersionSmallerOrEqual(4))
            m_EnableGPUInstancing = false;
        if (transfer.IsVersionSmallerOrEqual(3) && m_RenderMode == kParticleRenderMesh)
            m_RenderAlignment = kParticleAlignLocal;
        if (transfer.IsVersionSmallerOrEqual(3) && m_RenderMode == kParticleRenderStretched)
            m_Pivot = m_Pivot * 0.5f;
        if (transfer.IsVersionSmallerOrEqual(2))
        {
            int32_t mask = 27;
            transfer.Transfer(mask, "m_VertexStreamMask");
            StreamsFromLegacyMask(mask, m_VertexStreams);
            if (transfer.IsVersionSmallerOrEqual(1) && mask != 27)
                m_UseCustomVertexStreams = true;
        }
    }
    transfer.Transfer(m_MaskInteraction, "m_MaskInteraction");
    if (m_RenderMode != modeBefore || m_EnableGPUInstancing != instancingBefore)
        m_ActiveStreamsHash = 0;
}

IMPLEMENT_OBJECT_SERIALIZE(ParticleSystemRenderer)
