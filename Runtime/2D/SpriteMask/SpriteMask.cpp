#include "Runtime/2D/SpriteMask/SpriteMask.h"
#include <algorithm>
#include <new>
#include "Runtime/2D/SortingGroupManager.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxRenderStates.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Graphics/Renderer/LineRendererSupport.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRendererNodes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/RenderNodePageAllocator.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Utilities/Word.h"

VX_IMPLEMENT_OBJECT(SpriteMask, SpriteMask, kTypeFlagsNone, info.initCallback = &SpriteMask::InitializeClass; info.cleanupCallback = &SpriteMask::CleanupClass);

namespace
{
constexpr uint64_t kNoGroupHigh = uint64_t(0xFFFFF000u) << 32;
constexpr uint64_t kInitialSortingEntry = kNoGroupHigh | 0x80008000u;
constexpr uint32_t kMaskMaterialHideFlags = 61;

int32_t s_MaskMaterial = 0;
// A device that draws nothing makes the mask material when a mask first asks for it.
bool s_MaskMaterialPutOff = false;

struct SpriteMaskNodeData
{
    MeshBuffers* buffers; // one reference
    SharedMeshData* mesh; // one reference
    uint8_t back;
};
static_assert(sizeof(SpriteMaskNodeData) == 24, "the mask node data takes 24 bytes of the node pages");

Sprite* ResolveSprite(const PPtr<Sprite>& reference)
{
    Object* object = Object::IDToPointer(reference.GetInstanceID());
    return object != nullptr && object->GetRuntimeType()->IsDerivedFrom(Sprite::GetTypeStatic()) ? static_cast<Sprite*>(object) : nullptr;
}

GfxStencilState MaskStencilDescription(bool back)
{
    GfxStencilState state;
    state.enabled = 1;
    state.readMask = 0xFF;
    state.writeMask = 0xFF;
    for (uint8_t* face : {state.front, state.back})
    {
        face[0] = 8;            // always
        face[1] = back ? 3 : 4; // pass: saturating increment (back) or decrement (front)
        face[2] = 0;            // fail: keep
        face[3] = 0;            // depth fail: keep
    }
    return state;
}

void DrawSpriteMaskNode(const RenderNode& node, int32_t subMesh, void* pass)
{
    const SpriteMaskNodeData* data = static_cast<const SpriteMaskNodeData*>(node.nodeData);
    GfxDevice* device = GetUncheckedGfxDevice();
    if (data == nullptr || device == nullptr)
        return;
    MeshDrawBuffers geometry;
    GfxDrawArgs range;
    const uint32_t channels = pass != nullptr ? static_cast<const MeshNodePass*>(pass)->channels : 0;
    if (!FillSpriteDrawBuffers(*device, data->mesh, data->buffers, channels, geometry, range))
        return;
    SetSubMeshCustomProperties(*device, node, subMesh);
    device->SetStencilState(SpriteMask::GetStencilState(data->back != 0), 0);
    const int32_t indexFormat = geometry.indexBuffer != nullptr ? geometry.indexBuffer->indexFormat : int32_t(kGfxIndexFormat16);
    device->DrawBuffers(geometry.indexBuffer, indexFormat, geometry.streams, geometry.strides, int32_t(geometry.streamCount), &range, 1, geometry.declaration);
}

void CleanupSpriteMaskNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.nodes[nodeIndex];
    if (SpriteMaskNodeData* data = static_cast<SpriteMaskNodeData*>(node.nodeData))
        ReleaseSpriteNodeReferences(data->buffers, data->mesh);
    node.nodeData = nullptr;
}

void TransformChangedJob(void* userData, unsigned, const TransformAccess* pairs, const uint64_t*, unsigned count)
{
    FollowSpriteTransforms<SpriteMask>(userData, pairs, count, 0);
}

struct SpriteMaskNodes
{
    static void PrepareMainThread(RenderNodePrepareJob& job)
    {
        RenderNodeQueue& queue = *job.header->queue;
        for (; job.position < job.end; ++job.position)
        {
            const SceneNode& node = job.CurrentSceneNode();
            if (job.CurrentRendererType() != kRendererSpriteMask)
                return;
            SpriteMask& mask = static_cast<SpriteMask&>(static_cast<Renderer&>(*node.renderer));
            if (mask.GetSprite() == nullptr || !mask.GetSprite()->PrepareRenderData(true))
                continue;
            for (bool back : {true, false})
            {
                // Two nodes for one visible entry: the queue grows when the entry's slot is all it has.
                if (size_t(job.nextNode) >= queue.nodes.size())
                    queue.nodes.resize_uninitialized(size_t(job.nextNode) + 1);
                const AddRenderNodeArgs args = MakeAddRenderNodeArgs(job, node);
                RenderNode& out = queue.nodes[args.nodeIndex];
                mask.FillNodeCommonData(out, args);
                mask.FillNode(out, args, back);
                ++job.nextNode;
            }
        }
    }
    // Masks need the main thread (the sprite's upload): every one is deferred.
    static void PrepareJob(RenderNodePrepareJob& job)
    {
        for (; job.position < job.end; ++job.position)
        {
            if (job.CurrentRendererType() != kRendererSpriteMask)
                return;
            job.DeferToMainThread();
        }
    }
};

const ModuleSpec kSpriteMaskModuleSpec{nullptr, 0};
bool s_ModuleLoaded = false;
} // namespace

VX_REGISTER_MODULE(SpriteMask)
{
    RegisterModule(
        registry, &kSpriteMaskModuleSpec, [] {}, [] { s_ModuleLoaded = true; }, [] { s_ModuleLoaded = false; });
}

// ---- class set-up ----

void SpriteMask::InitializeClass()
{
    GetRendererUpdateTable().RegisterTransformChangeSystem(kRendererSpriteMask, 0, &TransformChangedJob, &LineTransformState::PrepareBatch,
                                                           &LineTransformState::PrepareOne, &LineTransformState::FinishBatch);
    CallbackArray& graphics = GlobalCallbacks::Get().afterGraphicsInitialized;
    if (!graphics.IsRegistered(&SpriteMask::InitializeGraphics))
        graphics.Register(&SpriteMask::InitializeGraphics);
    RegisterPrepareRenderNodesCallbacks(kRendererSpriteMask, &SpriteMaskNodes::PrepareMainThread, &SpriteMaskNodes::PrepareJob);
}

void SpriteMask::CleanupClass()
{
    GlobalCallbacks::Get().afterGraphicsInitialized.Unregister(&SpriteMask::InitializeGraphics);
    ClearPrepareRenderNodesCallbacks(kRendererSpriteMask);
    if (RendererUpdateTable* updates = GetRendererUpdateTableIfExists())
        updates->UnregisterTransformChangeSystem(kRendererSpriteMask);
    s_MaskMaterial = 0;
    s_MaskMaterialPutOff = false;
}

namespace
{
void MakeMaskMaterial()
{
    s_MaskMaterialPutOff = false;
    if (Object::IDToPointer(s_MaskMaterial) != nullptr)
        return;
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Sprites/Mask") : nullptr;
    if (shader == nullptr)
        shader = GetErrorShader();
    if (shader == nullptr)
        return;
    Material* material = Material::CreateMaterial(shader, kMaskMaterialHideFlags);
    if (material == nullptr)
        return;
    material->SetName(shader->GetName());
    s_MaskMaterial = material->GetInstanceID();
}
} // namespace

void SpriteMask::InitializeGraphics()
{
    if (GfxDeviceDrawsNothing() && Object::IDToPointer(s_MaskMaterial) == nullptr)
    {
        s_MaskMaterialPutOff = true;
        return;
    }
    MakeMaskMaterial();
}

int32_t SpriteMask::GetMaskMaterial()
{
    if (s_MaskMaterialPutOff)
        MakeMaskMaterial();
    return s_MaskMaterial;
}

const DeviceStencilState* SpriteMask::GetStencilState(bool back)
{
    // The device keeps one object per description: asking again finds it on the current device.
    GfxDevice* device = GetUncheckedGfxDevice();
    return device != nullptr ? device->CreateStencilState(MaskStencilDescription(back)) : nullptr;
}

// ---- life ----

SpriteMask::SpriteMask(MemLabelId label, CreationMode mode) : Renderer(kRendererSpriteMask, label, mode)
{
    m_SortingData[0] = m_SortingData[1] = kInitialSortingEntry;
}

SpriteMask::~SpriteMask() { UnlinkFromSprite(); }

void SpriteMask::CleanupBeforeDestroy()
{
    UnlinkFromSprite();
    Super::CleanupBeforeDestroy();
}

void SpriteMask::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    if ((mode & 0x20) == 0)
    {
        UpdateMaterialProperties();
        RefreshSprite(true);
    }
}

void SpriteMask::CheckConsistency()
{
    Super::CheckConsistency();
    m_MaskAlphaCutoff = std::clamp(m_MaskAlphaCutoff, 0.0f, 1.0f);
    EnforceRange();
}

void SpriteMask::ResetToDefaults()
{
    m_SpriteRef = PPtr<Sprite>();
    m_MaskAlphaCutoff = 0.2f;
    UnlinkFromSprite();
}

void SpriteMask::ResetOnAdd()
{
    Super::ResetOnAdd();
    SetMaterialCount(1);
    SetMaterialInstanceID(GetMaskMaterial(), 0);
    if (m_IsCustomRangeActive)
    {
        m_IsCustomRangeActive = false;
        UpdateSortingKey();
    }
    uint32_t defaultLayer = 0;
    if (TagManager* tags = GetTagManagerPtr())
        defaultLayer = tags->GetSortingLayerIDFromName("Default");
    for (int32_t index : {int32_t(kFront), int32_t(kBack)})
    {
        SetSortingLayerID(index, int32_t(defaultLayer));
        SetSortingOrder(index, 0);
    }
    m_SpriteSortPoint = 0;
}

// ---- sorting ----

void SpriteMask::EnforceRange()
{
    if (m_BackSortingLayer > m_FrontSortingLayer)
        m_BackSortingLayer = m_FrontSortingLayer;
    if (m_BackSortingLayer == m_FrontSortingLayer && m_BackSortingOrder > m_FrontSortingOrder)
        m_BackSortingOrder = m_FrontSortingOrder;
}

void SpriteMask::SetSortingLayerID(int32_t index, int32_t uniqueID)
{
    TagManager* tags = GetTagManagerPtr();
    if (tags == nullptr || !tags->IsValidSortingLayerID(uint32_t(uniqueID)))
    {
        ErrorStringObject(Format("Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list). UniqueID : %d Node : %d",
                                 uniqueID, index)
                              .c_str(),
                          GetInstanceID());
        return;
    }
    const int16_t value = int16_t(tags->GetSortingLayerValueFromUniqueID(uint32_t(uniqueID)));
    if (index == kFront)
    {
        m_FrontSortingLayerID = uniqueID;
        m_FrontSortingLayer = value;
    }
    else
    {
        m_BackSortingLayerID = uniqueID;
        m_BackSortingLayer = value;
    }
    EnforceRange();
    UpdateSortingKey();
}

void SpriteMask::SetSortingOrder(int32_t index, int32_t order)
{
    int16_t& slot = index == kFront ? m_FrontSortingOrder : m_BackSortingOrder;
    if (slot == int16_t(order))
        return;
    slot = int16_t(order);
    EnforceRange();
    UpdateSortingKey();
}

void SpriteMask::SetCustomRangeActive(bool active)
{
    m_IsCustomRangeActive = active;
    UpdateSortingKey();
}

void SpriteMask::UpdateSortingKey()
{
    Super::UpdateSortingKey();
    EnforceRange();
    const uint32_t front = m_IsCustomRangeActive ? SpriteMaskSortKey(m_FrontSortingLayer, m_FrontSortingOrder) : 0xFFFFFFFFu;
    const uint32_t back = m_IsCustomRangeActive ? SpriteMaskSortKey(m_BackSortingLayer, m_BackSortingOrder) : 0u;
    m_SortingData[kFront] = (m_SortingData[kFront] & ~uint64_t(0xFFFFFFFFu)) | front;
    m_SortingData[kBack] = (m_SortingData[kBack] & ~uint64_t(0xFFFFFFFFu)) | back;
    if (GetSortingGroupID(kBack) != 0xFFFFFu || GetSortingGroupID(kFront) != 0xFFFFFu)
        UpdateRendererSortingGroup(*this);
}

void SpriteMask::SetSortingGroupID(uint32_t id, int32_t entry)
{
    uint64_t& word = m_SortingData[Index(entry)];
    word = (word & ~(uint64_t(0xFFFFFu) << 44)) | (uint64_t(id & 0xFFFFFu) << 44);
}

void SpriteMask::SetSortingGroupOrder(uint32_t order, int32_t entry)
{
    uint64_t& word = m_SortingData[Index(entry)];
    word = (word & ~(uint64_t(0xFFFu) << 32)) | (uint64_t(order & 0xFFFu) << 32);
}

// ---- the sprite ----

void SpriteMask::SetSprite(int32_t instanceID)
{
    m_SpriteRef.SetInstanceID(instanceID);
    OnSpriteChanged();
}

void SpriteMask::OnSpriteChanged()
{
    UpdateMaterialProperties();
    RefreshSprite(true);
}

void SpriteMask::RefreshSprite(bool updateBounds)
{
    Sprite* sprite = ResolveSprite(m_SpriteRef);
    if (sprite == GetCachedSprite())
        return;
    LinkToSprite(sprite);
    if (updateBounds)
    {
        SetLocalAABB(GetSpriteBounds());
        BoundsChanged();
    }
}

AABB SpriteMask::GetSpriteBounds() const
{
    const Sprite* sprite = ResolveSprite(m_SpriteRef);
    return sprite != nullptr ? sprite->GetBounds(false, false, false) : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void SpriteMask::UpdateMaterialProperties()
{
    const Sprite* sprite = ResolveSprite(m_SpriteRef);
    if (sprite == nullptr)
        return;
    ShaderPropertySheet& sheet = GetOrCreateCustomProperties();
    sheet.Reserve(2);
    const Texture2D* texture = sprite->GetRenderData().GetTextureObject();
    sheet.SetTextureFromId(ResolveFastPropertyName("_MainTex"), texture != nullptr ? texture->GetTextureID() : TextureID(), kTexDim2D, 0);
    sheet.SetFloat(ResolveFastPropertyName("_Cutoff"), 0, m_MaskAlphaCutoff);
    sheet.ComputeHash();
}

// ---- render nodes ----

void SpriteMask::FillNode(RenderNode& node, const AddRenderNodeArgs& args, bool back)
{
    const uint64_t entry = m_SortingData[back ? kBack : kFront];
    node.rendererData.sortingKey = uint32_t(entry);
    node.rendererData.sortingGroupWord = uint32_t(entry >> 32);
    node.drawCallback = &DrawSpriteMaskNode;
    node.cleanupCallback = &CleanupSpriteMaskNode;
    node.batchDrawCallback = nullptr;
    node.nodeData = nullptr;
    Sprite* sprite = GetCachedSprite();
    // Without a sprite or room for its record the node draws nothing but still gives its common data back.
    void* memory = sprite != nullptr ? RenderNodePageAllocator::Allocate(*args.cursor, sizeof(SpriteMaskNodeData)) : nullptr;
    if (memory == nullptr)
        return;
    const SpriteRenderData& rd = sprite->GetRenderData();
    node.nodeData = new (memory) SpriteMaskNodeData{rd.AcquireBuffers(), rd.AcquireSharedMesh(), uint8_t(back ? 1 : 0)};
    if (m_SpriteSortPoint == 1)
        SetNodeBoundsAroundPivot(node, *sprite, false, false);
}

int32_t SpriteMask::AddAsRenderNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args)
{
    if (GetCachedSprite() == nullptr)
        return -1;
    RenderNode& node = queue.nodes[args.nodeIndex];
    FillCommonNodeData(node, args, true);
    FillNode(node, args, false);
    return int32_t(args.nodeIndex);
}

// ---- stored form ----

template <class TransferFunction>
void SpriteMask::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SpriteRef, "m_Sprite");
    transfer.Transfer(m_MaskAlphaCutoff, "m_MaskAlphaCutoff");
    transfer.Transfer(m_FrontSortingLayerID, "m_FrontSortingLayerID", TransferMetaFlags(0x800001));
    transfer.Transfer(m_BackSortingLayerID, "m_BackSortingLayerID", TransferMetaFlags(0x800001));
    transfer.Transfer(m_FrontSortingLayer, "m_FrontSortingLayer", TransferMetaFlags(1));
    transfer.Transfer(m_BackSortingLayer, "m_BackSortingLayer", TransferMetaFlags(1));
    transfer.Transfer(m_FrontSortingOrder, "m_FrontSortingOrder", TransferMetaFlags(1));
    transfer.Transfer(m_BackSortingOrder, "m_BackSortingOrder", TransferMetaFlags(1));
    transfer.Transfer(m_IsCustomRangeActive, "m_IsCustomRangeActive", TransferMetaFlags(0x800000));
    transfer.Align();
    transfer.Transfer(m_SpriteSortPoint, "m_SpriteSortPoint", TransferMetaFlags(0x800000));
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(SpriteMask)
