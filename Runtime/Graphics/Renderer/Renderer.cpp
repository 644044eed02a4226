#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Graphics/Renderer/RendererAnimationBindings.h"
#include "Runtime/2D/SortingGroupManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/IRendererSceneClient.h"
#include "Runtime/Camera/ReflectionProbeAnchorManager.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererFieldTransfers.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/Streaming/TextureStreamingManager.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/HashMap.h"

VX_IMPLEMENT_OBJECT(Renderer, Renderer, kTypeAbstract, info.initCallback = &Renderer::InitializeClass;
                    info.postInitCallback = &Renderer::PostInitializeClass; info.cleanupCallback = &Renderer::CleanupClass);

namespace
{
constexpr uint32_t kIdentityTransformHideFlags = 125;
// The stack holds this many sheets before the list moves to a temporary allocation.
constexpr int32_t kStackSheetCount = 249;

int32_t s_IdentityTransformID = 0;
int32_t s_ParentHierarchySystem = -1;
typedef core::hash_map<int32_t, int32_t> RendererCountMap;
RendererCountMap* s_RenderersPerGameObject = nullptr; // game object ID -> its renderers in the scene


RendererScene* Scene() { return GetRendererScenePtr(); }

void ReleaseSheet(ShaderPropertySheet*& sheet)
{
    if (sheet != nullptr)
        sheet->Release();
    sheet = nullptr;
}

void HandleLayersChanged(void* receiver, int32_t, MessageData&)
{
    Renderer& renderer = *static_cast<Renderer*>(static_cast<Object*>(receiver));
    if (renderer.IsInScene() && Scene() != nullptr)
        Scene()->GetWritableNodes()[renderer.GetSceneHandle()].layer = uint32_t(renderer.GetLayer());
}

uint64_t SceneMaskOf(const Renderer& renderer)
{
    return GetSceneCullingMask(renderer.GetGameObjectPtr());
}

// Every renderer under a moved object takes its new scene's culling mask.
void WriteSceneMaskBelow(Transform& transform, uint64_t mask)
{
    if (GameObject* go = transform.GetGameObjectPtr())
        for (int i = 0; i < go->GetComponentCount(); ++i)
        {
            Vexal::Component* c = go->GetComponentPtrAtIndex(i);
            if (c == nullptr || !c->GetRuntimeType()->IsDerivedFrom(Renderer::GetTypeStatic()))
                continue;
            Renderer& r = *static_cast<Renderer*>(c);
            if (r.IsInScene() && Scene() != nullptr)
                Scene()->GetWritableNodes()[r.GetSceneHandle()].sceneMask = mask;
        }
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* child = transform.GetChild(int(i)))
            WriteSceneMaskBelow(*child, mask);
}

void OnGameObjectSceneChanged(GameObject* gameObject, int32_t sceneHandle)
{
    if (gameObject == nullptr)
        return;
    if (Transform* t = gameObject->QueryComponent<Transform>())
        WriteSceneMaskBelow(*t, GetSceneCullingMask(sceneHandle));
}

// A new parent may lie in another sorting group: every renderer's entries start again from none.
void OnParentHierarchyChanged(const TransformAccess* pairs, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* t = pairs[i].hierarchy->transforms[pairs[i].index];
        GameObject* go = t != nullptr ? t->GetGameObjectPtr() : nullptr;
        if (go == nullptr)
            continue;
        for (int c = 0; c < go->GetComponentCount(); ++c)
        {
            Vexal::Component* component = go->GetComponentPtrAtIndex(c);
            if (component != nullptr && component->GetRuntimeType()->IsDerivedFrom(Renderer::GetTypeStatic()))
                ClearRendererSortingGroups(*static_cast<Renderer*>(component));
        }
    }
}

void SetHierarchyInterest(GameObject& go, bool interested)
{
    Transform* t = go.QueryComponent<Transform>();
    if (t == nullptr || s_ParentHierarchySystem < 0)
        return;
    TransformAccess access = t->GetTransformAccess();
    GetTransformHierarchyChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, s_ParentHierarchySystem, interested);
}
} // namespace

class RendererSceneClient;
static RendererSceneClient* s_SceneClient = nullptr;

// What the renderer scene asks of the renderers it holds; every renderer in it is a Renderer.
class RendererSceneClient : public IRendererSceneClient
{
public:
    void SetSceneHandle(BaseRenderer& renderer, int32_t handle) override { static_cast<Renderer&>(renderer).m_SceneHandle = handle; }
    int32_t GetSceneHandle(const BaseRenderer& renderer) override { return static_cast<const Renderer&>(renderer).m_SceneHandle; }
    void RefreshRegistration(BaseRenderer& renderer) override { static_cast<Renderer&>(renderer).Refresh(); }
    uint64_t GetSceneMask(const BaseRenderer& renderer) override { return SceneMaskOf(static_cast<const Renderer&>(renderer)); }
    void BecameVisible(BaseRenderer& renderer) override { static_cast<Renderer&>(renderer).BecameVisible(); }
    void BecameInvisible(BaseRenderer& renderer) override { static_cast<Renderer&>(renderer).BecameInvisible(); }
};

// ---- class set-up ----

void Renderer::InitializeClass()
{
    GetMessageHandlerTable().RegisterHandler(GetTypeStatic(), kLayersChanged, &HandleLayersChanged, nullptr);
    GlobalCallbacks::Get().gameObjectSceneChanged.Register(&OnGameObjectSceneChanged);
    s_ParentHierarchySystem = GetTransformHierarchyChangeDispatch().RegisterSystem("Renderer::kSystemParentHierarchy", kHierarchyChangeParent,
                                                                                   &OnParentHierarchyChanged);
    s_RenderersPerGameObject = VX_NEW(RendererCountMap, kMemRenderer);
    s_SceneClient = VX_NEW(RendererSceneClient, kMemRenderer);
    gRendererSceneClient.Install(s_SceneClient);
    RegisterRendererAnimationBindings();
}

void Renderer::PostInitializeClass()
{
    GameObject* go = CreateObjectFromCode<GameObject>();
    go->SetName("InternalIdentityTransform");
    Transform* t = CreateObjectFromCode<Transform>();
    go->AddComponentInternal(t);
    go->SetHideFlags(kIdentityTransformHideFlags);
    s_IdentityTransformID = t->GetInstanceID();
}

void Renderer::CleanupClass()
{
    UnregisterRendererAnimationBindings();
    s_IdentityTransformID = 0;
    GetTransformHierarchyChangeDispatch().UnregisterSystem(s_ParentHierarchySystem);
    GlobalCallbacks::Get().gameObjectSceneChanged.Unregister(&OnGameObjectSceneChanged);
    gRendererSceneClient.Uninstall(s_SceneClient);
    VX_DELETE(s_SceneClient, kMemRenderer);
    s_SceneClient = nullptr;
    VX_DELETE(s_RenderersPerGameObject, kMemRenderer);
    s_RenderersPerGameObject = nullptr;
}

Transform* Renderer::GetInternalIdentityTransform()
{
    Object* object = s_IdentityTransformID != 0 ? Object::IDToPointer(s_IdentityTransformID) : nullptr;
    return static_cast<Transform*>(object);
}

// ---- construction ----

Renderer::Renderer(uint32_t rendererType, MemLabelId label, CreationMode mode)
    : Vexal::Component(label, mode), BaseRenderer(rendererType), m_Materials(label), m_PerMaterialProperties(label)
{
    m_TransformInfo.worldMatrix = Matrix4x4f::identity;
    m_TransformInfo.prevWorldMatrix = Matrix4x4f::identity;
    m_TransformInfo.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    m_TransformInfo.transformType = 0;
    m_TransformInfo.frameStamp = kRendererFrameStampNone;
    // Per-object motion vectors, blended reflection and light probes.
    m_RendererData.flags = (m_RendererData.flags & ~(kRendererMotionVectorMask | kRendererReflectionProbeMask | kRendererLightProbeMask)) |
                           (1u << kRendererMotionVectorShift) | (1u << kRendererReflectionProbeShift) | (1u << kRendererLightProbeShift);
}

Renderer::~Renderer()
{
    // A renderer deleted without deactivation must not stay behind in the scene.
    if (RendererScene* scene = Scene())
    {
        if (m_SceneHandle != -1)
            scene->RemoveRenderer(m_SceneHandle);
        scene->CancelPendingAdd(*this);
    }
    ReleaseCustomProperties();
}

void Renderer::CleanupBeforeDestroy()
{
    Super::CleanupBeforeDestroy();
    if (m_LODGroup != nullptr)
        m_LODGroup->RemoveRenderer(this);
    m_LODGroup = nullptr;
}

void Renderer::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    const bool wasInScene = IsInScene();
    Refresh();
    // An anchor that changed while in the scene moves over once; a fresh entry registered it already.
    if (wasInScene && IsInScene() && m_PreviousProbeAnchor != m_ProbeAnchor)
        if (ReflectionProbeAnchorManager* anchors = ReflectionProbeAnchorManager::Get())
        {
            anchors->RemoveAnchor(m_PreviousProbeAnchor);
            anchors->AddAnchor(m_ProbeAnchor);
        }
    m_PreviousProbeAnchor = m_ProbeAnchor;
}

void Renderer::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_RendererData.staticBatchSubMeshCount > m_Materials.size())
        m_RendererData.staticBatchSubMeshCount = uint16_t(m_Materials.size());
}

void Renderer::ResetOnAdd() { SetMaterialCount(1); }

void Renderer::SupportedMessagesChanged(uint32_t)
{
    if (SceneNode* node = GetSceneNode())
        WriteSceneNodeFlags(*node);
}

void Renderer::Deactivate(DeactivateMode)
{
    if (IsInScene())
        RemoveFromScene();
    else if (RendererScene* scene = Scene())
        scene->CancelPendingAdd(*this);
}

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    UpdateSceneRegistration();
}

void Renderer::SetSceneActive(bool active)
{
    m_SceneActive = active;
    UpdateSceneRegistration();
}

// ---- visibility ----

void Renderer::BecameVisible()
{
    m_RendererData.flags |= kRendererVisible;
    InvokeEvent(0);
    MessageData data;
    SendMessageAny(kBecameVisible, data);
}

void Renderer::BecameInvisible()
{
    m_RendererData.flags &= ~kRendererVisible;
    MessageData data;
    SendMessageAny(kBecameInvisible, data);
    InvokeEvent(1);
}

void Renderer::AddedToScene()
{
    if (ReflectionProbeAnchorManager* anchors = ReflectionProbeAnchorManager::Get())
        anchors->AddAnchor(m_ProbeAnchor);
}

void Renderer::RemovedFromScene()
{
    if (ReflectionProbeAnchorManager* anchors = ReflectionProbeAnchorManager::Get())
        anchors->RemoveAnchor(m_ProbeAnchor);
}

int32_t Renderer::GetLayer() const { return GetGameObjectPtr() != nullptr ? int32_t(GetGameObject().GetLayer()) : 0; }

TransformAccess Renderer::GetTransformAccessUnsynced() const
{
    GameObject* go = GetGameObjectPtr();
    Transform* t = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    return t != nullptr ? t->GetTransformAccessUnsynced() : TransformAccess{nullptr, -1};
}

// ---- scene registration ----

bool Renderer::ShouldBeInScene() { return m_Enabled && m_SceneActive && GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy(); }

void Renderer::UpdateSceneRegistration()
{
    const bool should = ShouldBeInScene();
    if (should && !IsInScene())
        AddToScene();
    else if (!should && IsInScene())
        RemoveFromScene();
}

namespace
{
// The single LOD group manager's data come first in every camera's LOD data.
void WriteLODMembership(SceneNode& node, uint32_t record, uint8_t levels)
{
    node.lodDataIndex = 0;
    node.lodMask = record != 0 ? levels : 0;
    node.flags = (node.flags & ~kSceneNodeLODGroupMask) | (record & kSceneNodeLODGroupMask);
}
} // namespace

void Renderer::SetLODMembership(uint32_t record, uint8_t levels, LODGroupData* group)
{
    m_LODRecord = record;
    m_LODLevels = levels;
    m_LODGroup = record != 0 ? group : nullptr;
    if (SceneNode* node = GetSceneNode())
        WriteLODMembership(*node, record, levels);
}

SceneNode* Renderer::GetSceneNode()
{
    RendererScene* scene = Scene();
    return scene != nullptr && IsInScene() ? &scene->GetWritableNodes()[m_SceneHandle] : nullptr;
}

void Renderer::WriteSceneNodeFlags(SceneNode& node)
{
    const bool willRender = kOnWillRenderObject.HasOption(kEngineMessageSupportedMask) && kOnWillRenderObject.messageIndex >= 0 &&
                            kOnWillRenderObject.messageIndex < 32 && (GetGameObject().GetSupportedMessages() >> kOnWillRenderObject.messageIndex & 1u) != 0;
    node.flags = willRender ? node.flags | kSceneNodeWillRenderObject : node.flags & ~kSceneNodeWillRenderObject;
    node.SetCastShadows(GetCastShadows());
    node.dynamicOccludee = (m_RendererData.flags & kRendererDynamicOccludee) != 0 ? 1 : 0;
}

void Renderer::AddToScene()
{
    RendererScene* scene = Scene();
    if (scene == nullptr || s_RenderersPerGameObject == nullptr)
        return; // no scene, or the class is not set up (tools that only read and write data)
    m_SceneHandle = scene->AddRenderer(*this);
    if (m_SceneHandle == -1)
        return; // culling: the scene refreshes this renderer once it may change again
    SceneNode& node = scene->GetWritableNodes()[m_SceneHandle];
    WriteSceneNodeFlags(node);
    WriteLODMembership(node, m_LODRecord, m_LODLevels);
    m_TransformInfo.frameStamp = kRendererFrameStampNone;
    GetRendererUpdateTable().SetRendererInterested(*this);
    GetRendererUpdateTable().UpdateRendererNow(*this, scene);
    int32_t& count = (*s_RenderersPerGameObject)[GetGameObject().GetInstanceID()];
    if (++count == 1)
        SetHierarchyInterest(GetGameObject(), true);
    AddedToScene();
    scene->GetWritableNodes()[m_SceneHandle].sceneMask = SceneMaskOf(*this);
    if (TextureStreamingManager* streaming = GetTextureStreamingManager())
        streaming->AddRenderer(*this);
}

void Renderer::RemoveFromScene()
{
    if (TextureStreamingManager* streaming = GetTextureStreamingManager())
        streaming->RemoveRenderer(*this);
    if (RendererUpdateTable* table = GetRendererUpdateTableIfExists())
        table->ClearRendererInterested(*this);
    const int32_t handle = m_SceneHandle;
    if (RendererScene* scene = Scene())
        scene->RemoveRenderer(handle);
    m_SceneHandle = -1;
    if (IsVisible() && handle != -1)
        BecameInvisible();
    if (GameObject* go = GetGameObjectPtr(); go != nullptr && s_RenderersPerGameObject != nullptr)
    {
        auto it = s_RenderersPerGameObject->find(go->GetInstanceID());
        if (it != s_RenderersPerGameObject->end() && --it->second <= 0)
        {
            SetHierarchyInterest(*go, false);
            s_RenderersPerGameObject->erase(it);
        }
    }
    RemovedFromScene();
}

void Renderer::Refresh()
{
    UpdateSceneRegistration();
    UpdateSortingKey();
    if (SceneNode* node = GetSceneNode())
    {
        node->SetCastShadows(GetCastShadows());
        node->dynamicOccludee = (m_RendererData.flags & kRendererDynamicOccludee) != 0 ? 1 : 0;
    }
}

// ---- materials and custom properties ----

void Renderer::SetMaterialCount(int32_t count)
{
    if (count < 0 || size_t(count) == m_Materials.size())
        return;
    m_Materials.resize_initialized(size_t(count), MaterialPPtr{});
    if (!m_PerMaterialProperties.empty() && m_PerMaterialProperties.size() != size_t(count))
    {
        for (size_t i = size_t(count); i < m_PerMaterialProperties.size(); ++i)
            ReleaseSheet(m_PerMaterialProperties[i]);
        m_PerMaterialProperties.resize_initialized(size_t(count), nullptr);
    }
    if (m_RendererData.staticBatchSubMeshCount > count)
        m_RendererData.staticBatchSubMeshCount = uint16_t(count);
    if (IsInScene())
        GetRendererUpdateTable().MarkRendererChanged(*this);
}

Material* Renderer::GetMaterial(int32_t index)
{
    if (index < 0)
        return nullptr;
    Material* shared = index < GetMaterialCount() ? static_cast<Material*>(m_Materials[index].Resolve()) : nullptr;
    Material* instance = Material::GetInstanceForRenderer(shared, *this);
    if (instance == nullptr || (instance == shared && index < GetMaterialCount()))
        return instance;
    if (index >= GetMaterialCount())
        SetMaterialCount(index + 1);
    m_Materials[index].instanceID = instance->GetInstanceID();
    return instance;
}

ShaderPropertySheet& Renderer::GetOrCreateCustomProperties()
{
    if (m_CustomProperties == nullptr)
        m_CustomProperties = VX_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    else if (m_CustomProperties->GetRefCount() > 1)
    {
        // Render nodes still read the shared sheet: the renderer writes into its own copy.
        ShaderPropertySheet* copy = VX_NEW(ShaderPropertySheet, kMemShader, *m_CustomProperties, kMemShader);
        m_CustomProperties->Release();
        m_CustomProperties = copy;
    }
    return *m_CustomProperties;
}

ShaderPropertySheet* Renderer::GetOrCreatePerMaterialProperties(int32_t index)
{
    if (index < 0 || index >= GetMaterialCount())
        return nullptr;
    if (m_PerMaterialProperties.size() != m_Materials.size())
        m_PerMaterialProperties.resize_initialized(m_Materials.size(), nullptr);
    ShaderPropertySheet*& sheet = m_PerMaterialProperties[index];
    if (sheet == nullptr)
        sheet = VX_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    return sheet;
}

void Renderer::ClearCustomProperties() { ReleaseSheet(m_CustomProperties); }

void Renderer::ReleaseCustomProperties()
{
    ClearCustomProperties();
    for (ShaderPropertySheet*& sheet : m_PerMaterialProperties)
        ReleaseSheet(sheet);
}

// ---- bounds and transforms ----

void Renderer::BoundsChanged()
{
    if (IsInScene())
        GetRendererUpdateTable().MarkRendererChanged(*this);
}

void Renderer::ClearStaticBatchInfo() { SetStaticBatchInfo(0, 0); }

void Renderer::SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount)
{
    m_RendererData.staticBatchFirstSubMesh = firstSubMesh;
    m_RendererData.staticBatchSubMeshCount = subMeshCount;
    BoundsChanged();
}

void Renderer::UpdateTransformInfo()
{
    if (RendererScene* scene = Scene())
        GetRendererUpdateTable().UpdateRendererNow(*this, scene);
    else
        GetRendererUpdateTable().UpdateRendererNow(*this, nullptr);
}

AABB Renderer::GetWorldAABB()
{
    UpdateTransformInfo();
    return m_TransformInfo.worldAABB;
}

AABB Renderer::GetLocalAABB()
{
    UpdateTransformInfo();
    return m_TransformInfo.localAABB;
}

const Matrix4x4f& Renderer::GetWorldMatrix()
{
    UpdateTransformInfo();
    return m_TransformInfo.worldMatrix;
}

Transform& Renderer::GetTransformForRendering() const
{
    if (!IsStaticBatched())
        return *GetGameObject().QueryComponent<Transform>();
    Object* root = m_StaticBatchRoot != 0 ? Object::IDToPointer(m_StaticBatchRoot) : nullptr;
    if (root != nullptr && root->GetRuntimeType()->IsDerivedFrom(Transform::GetTypeStatic()))
        return *static_cast<Transform*>(root);
    return *GetInternalIdentityTransform();
}

Matrix4x4f Renderer::GetRenderingMatrix() const { return GetTransformForRendering().GetLocalToWorldMatrix(); }

// ---- sorting ----

uint32_t Renderer::GetSortingLayerID() const { return GetTagManager().GetSortingLayerUniqueIDFromValue(m_SortingLayer); }

void Renderer::SetSortingOrder(int16_t order)
{
    if (order == m_SortingOrder)
        return;
    m_SortingOrder = order;
    UpdateSortingKey();
}

void Renderer::SetSortingLayer(int16_t value)
{
    if (value == m_SortingLayer)
        return;
    m_SortingLayer = value;
    UpdateSortingKey();
}

void Renderer::UpdateSortingKey()
{
    m_RendererData.sortingKey = (uint32_t(int32_t(m_SortingLayer) + 32768) << 16) | uint32_t(int32_t(m_SortingOrder) + 32768);
    if (BaseRenderer::GetSortingGroupID(0) != kNoSortingGroupID)
        UpdateRendererSortingGroup(*this);
}

void Renderer::SetProbeAnchor(int32_t transformID)
{
    if (transformID == m_ProbeAnchor)
        return;
    if (IsInScene())
        if (ReflectionProbeAnchorManager* anchors = ReflectionProbeAnchorManager::Get())
        {
            anchors->RemoveAnchor(m_ProbeAnchor);
            anchors->AddAnchor(transformID);
        }
    m_ProbeAnchor = transformID;
    m_PreviousProbeAnchor = transformID;
}

// ---- render nodes ----

void Renderer::FillCommonNodeData(RenderNode& node, const AddRenderNodeArgs& args, bool mainThread)
{
    FlattenBasicData(*this, node, args.lodFade, args.layer);
    if (!m_PerMaterialProperties.empty())
    {
        const int32_t count = GetMaterialCount();
        ShaderPropertySheet* stackSheets[kStackSheetCount];
        ShaderPropertySheet** sheets =
            count <= kStackSheetCount ? stackSheets : static_cast<ShaderPropertySheet**>(VX_MALLOC(kMemTempAlloc, sizeof(ShaderPropertySheet*) * size_t(count)));
        for (int32_t i = 0; i < count; ++i)
        {
            ShaderPropertySheet* own = size_t(i) < m_PerMaterialProperties.size() ? m_PerMaterialProperties[i] : nullptr;
            sheets[i] = own != nullptr ? own : m_CustomProperties;
        }
        FlattenCustomProps(sheets, count, *args.cursor, node);
        if (sheets != stackSheets)
            VX_FREE(kMemTempAlloc, sheets);
    }
    else
        FlattenCustomProps(&m_CustomProperties, 1, *args.cursor, node);
    node.lodMask = m_LODGroup != nullptr ? m_LODLevels : 0;
    node.rendererInstanceID = GetInstanceID();
    // Without the preparation's light probes only the anchor and reflection-probe part is filled.
    FlattenProbeData(m_ProbeAnchor, m_LightProbeTetrahedronHint, -1, args.lightProbeContext, node);
    if (mainThread)
        FlattenSharedMaterialData(*this, *args.cursor, node);
    else
        FlattenSharedMaterialDataThreaded(*this, *args.cursor, node);
    ClearNodeDrawData(node);
}

int32_t Renderer::AddAsRenderNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args)
{
    FillCommonNodeData(queue.nodes[args.nodeIndex], args, true);
    return int32_t(args.nodeIndex);
}

// ---- stored form ----

template <class TransferFunction>
void Renderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    uint32_t& flags = m_RendererData.flags;
    auto bits = [&flags](uint32_t shift, uint32_t width) { return uint8_t((flags >> shift) & ((1u << width) - 1)); };
    uint8_t castShadows = bits(kRendererCastShadowsShift, 2);
    uint8_t receiveShadows = bits(8, 1);
    uint8_t dynamicOccludee = bits(18, 1);
    uint8_t motionVectors = bits(kRendererMotionVectorShift, 2);
    uint8_t lightProbeUsage = bits(kRendererLightProbeShift, 3);
    uint8_t reflectionProbeUsage = bits(kRendererReflectionProbeShift, 2);
    transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask);
    transfer.Transfer(castShadows, "m_CastShadows");
    transfer.Transfer(receiveShadows, "m_ReceiveShadows", TransferMetaFlags(0x100));
    transfer.Transfer(dynamicOccludee, "m_DynamicOccludee", TransferMetaFlags(0x100));
    transfer.Transfer(motionVectors, "m_MotionVectors");
    transfer.Transfer(lightProbeUsage, "m_LightProbeUsage");
    transfer.Transfer(reflectionProbeUsage, "m_ReflectionProbeUsage");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        auto store = [&flags](uint32_t shift, uint32_t width, uint8_t value) {
            const uint32_t mask = ((1u << width) - 1) << shift;
            flags = (flags & ~mask) | ((uint32_t(value) << shift) & mask);
        };
        store(kRendererCastShadowsShift, 2, castShadows);
        store(8, 1, receiveShadows);
        store(18, 1, dynamicOccludee);
        store(kRendererMotionVectorShift, 2, motionVectors);
        store(kRendererLightProbeShift, 3, lightProbeUsage);
        store(kRendererReflectionProbeShift, 2, reflectionProbeUsage);
    }
    constexpr TransferMetaFlags kLightmapFlags = TransferMetaFlags(0x800001);
    transfer.Transfer(m_RendererData.renderingLayerMask, "m_RenderingLayerMask");
    transfer.Transfer(m_RendererData.rendererPriority, "m_RendererPriority");
    transfer.Transfer(m_RendererData.lightmapIndex, "m_LightmapIndex", kLightmapFlags);
    transfer.Transfer(m_RendererData.dynamicLightmapIndex, "m_LightmapIndexDynamic", kLightmapFlags);
    transfer.Transfer(m_RendererData.lightmapST, "m_LightmapTilingOffset", kLightmapFlags);
    transfer.Transfer(m_RendererData.dynamicLightmapST, "m_LightmapTilingOffsetDynamic", kLightmapFlags);
    TransferRendererMaterials(transfer, m_Materials);
    transfer.Align();
    StaticBatchInfo batch{m_RendererData.staticBatchFirstSubMesh, m_RendererData.staticBatchSubMeshCount};
    TransferStaticBatchInfo(transfer, batch);
    m_RendererData.staticBatchFirstSubMesh = batch.firstSubMesh;
    m_RendererData.staticBatchSubMeshCount = batch.subMeshCount;
    PPtr<Transform> root(m_StaticBatchRoot);
    transfer.Transfer(root, "m_StaticBatchRoot", kHideInEditorMask);
    m_StaticBatchRoot = root.GetInstanceID();
    if constexpr (TransferFunction::IsReading())
        m_PreviousProbeAnchor = m_ProbeAnchor;
    PPtr<Transform> anchor(m_ProbeAnchor);
    transfer.Transfer(anchor, "m_ProbeAnchor");
    m_ProbeAnchor = anchor.GetInstanceID();
    PPtr<GameObject> volume(m_LightProbeVolumeOverride);
    transfer.Transfer(volume, "m_LightProbeVolumeOverride");
    m_LightProbeVolumeOverride = volume.GetInstanceID();
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kLightmapFlags);
    transfer.Transfer(m_SortingLayer, "m_SortingLayer", kHideInEditorMask);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", kHideInEditorMask);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Renderer)
