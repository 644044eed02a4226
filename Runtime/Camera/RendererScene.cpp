#include "Runtime/Camera/RendererScene.h"
#include <algorithm>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/IRendererSceneClient.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"

Slot<IRendererSceneClient> gRendererSceneClient("IRendererSceneClient");

namespace
{
RendererScene* s_Scene = nullptr;

void AfterCulling(const void* scene, IndexList* lists, SceneCullingParameters*)
{
    static_cast<RendererScene*>(const_cast<void*>(scene))->NotifyVisible(lists);
}
} // namespace

RendererScene::RendererScene() { GlobalCallbacks::Get().afterCulling.Register(&AfterCulling, this); }

RendererScene::~RendererScene()
{
    ClearIntermediateRenderers();
    GlobalCallbacks::Get().afterCulling.Unregister(&AfterCulling, this);
}

void RendererScene::SetPreventAddRemove(bool prevent)
{
    const int32_t step = prevent ? 1 : -1;
    m_LockCount += step;
    if (prevent)
        m_Intermediate.Lock();
    else
        m_Intermediate.Unlock();
}

int32_t RendererScene::AddRenderer(BaseRenderer& renderer)
{
    if (!IsLocked())
        return AddRendererInternal(&renderer, uint32_t(renderer.GetLayer()));

    PendingSceneAdd* entry = nullptr;
    for (size_t i = m_PendingAdds.size(); i-- > 0;)
        if (m_PendingAdds[i].renderer == &renderer)
        {
            entry = &m_PendingAdds[i];
            break;
        }
    if (entry == nullptr)
        entry = &m_PendingAdds.emplace_back(PendingSceneAdd{&renderer, 1});
    entry->renderer = &renderer;
    entry->addFirst = 1;
    // Its old node leaves first, so the new one is not moved by that removal.
    for (int32_t handle : m_PendingRemovals)
        if (m_Nodes[handle].renderer == &renderer)
            entry->addFirst = 0;
    return -1;
}

int32_t RendererScene::AddRendererInternal(BaseRenderer* renderer, uint32_t layer)
{
    SceneNode node;
    node.renderer = renderer;
    node.layer = layer;
    if (renderer != nullptr)
        if (IRendererSceneClient* client = gRendererSceneClient.Get())
            node.sceneMask = client->GetSceneMask(*renderer);
    m_Nodes.push_back(node);
    m_Bounds.push_back(AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    m_Visibility.push_back(0);
    return int32_t(m_Nodes.size()) - 1;
}

BaseRenderer* RendererScene::RemoveRenderer(int32_t handle)
{
    if (handle < 0 || handle >= GetRendererCount())
    {
        ErrorString("Invalid SceneHandle");
        return nullptr;
    }
    BaseRenderer* renderer = m_Nodes[handle].renderer;
    if (IsLocked())
    {
        for (PendingSceneAdd& add : m_PendingAdds)
            if (add.renderer != nullptr && add.renderer == renderer)
            {
                add.renderer = nullptr;
                break;
            }
        m_Nodes[handle].flags |= kSceneNodeRemovedWhileLocked;
        if (std::find(m_PendingRemovals.begin(), m_PendingRemovals.end(), handle) == m_PendingRemovals.end())
            m_PendingRemovals.push_back(handle);
        return renderer;
    }
    RemoveAt(handle);
    return renderer;
}

void RendererScene::RemoveAt(int32_t handle)
{
    if (handle < GetStaticRendererCount())
    {
        m_Visibility[handle] = 0;
        m_Nodes[handle].renderer = nullptr;
        return;
    }
    const int32_t last = GetRendererCount() - 1;
    if (handle != last && m_Nodes[last].renderer != nullptr)
    {
        m_Nodes[handle] = m_Nodes[last];
        m_Bounds[handle] = m_Bounds[last];
        m_Visibility[handle] = m_Visibility[last];
        if (IRendererSceneClient* client = gRendererSceneClient.Get())
            client->SetSceneHandle(*m_Nodes[handle].renderer, handle);
    }
    m_Nodes.pop_back();
    m_Bounds.pop_back();
    m_Visibility.pop_back();
}

void RendererScene::CancelPendingAdd(BaseRenderer& renderer)
{
    for (PendingSceneAdd& add : m_PendingAdds)
        if (add.renderer == &renderer)
            add.renderer = nullptr;
}

void RendererScene::RefreshPending(bool addFirst)
{
    IRendererSceneClient* client = gRendererSceneClient.Get();
    if (client == nullptr)
        return;
    // Unlocked, a refresh changes the scene directly and never this list.
    for (const PendingSceneAdd& add : m_PendingAdds)
        if ((add.addFirst != 0) == addFirst && add.renderer != nullptr)
            client->RefreshRegistration(*add.renderer);
}

void RendererScene::ApplyPendingAddRemove()
{
    RefreshPending(true);
    if (!m_PendingRemovals.empty())
    {
        std::sort(m_PendingRemovals.begin(), m_PendingRemovals.end());
        // Highest first: each removal moves only the last node, never a handle still queued.
        for (size_t i = m_PendingRemovals.size(); i-- > 0;)
            RemoveAt(m_PendingRemovals[i]);
        m_PendingRemovals.clear();
        m_PendingRemovals.shrink_to_fit();
    }
    RefreshPending(false);
    m_PendingAdds.clear();
    m_PendingAdds.shrink_to_fit();
}

void RendererScene::SyncBeforeCamera()
{
    ApplyPendingAddRemove();
    if (m_RebuildStatic)
    {
        m_RebuildStatic = false;
        // Without occlusion data the rebuild only drops the empty static slots.
        for (int32_t i = 0; i < GetRendererCount();)
        {
            m_Nodes[i].staticObjectIndex = -1;
            if (m_Nodes[i].renderer == nullptr)
                RemoveAt(i); // the last node moved in: look at this slot again
            else
                ++i;
        }
    }
}

void RendererScene::SyncAfterCamera() { ApplyPendingAddRemove(); }

void RendererScene::NotifyVisible(const IndexList* visibleLists)
{
    const int32_t staticCount = GetStaticRendererCount();
    const IndexList& staticList = visibleLists[kStaticRenderers];
    for (int32_t i = 0; i < staticList.size; ++i)
        m_Visibility[staticList[i]] |= kVisibleThisFrame;
    const IndexList& dynamicList = visibleLists[kDynamicRenderers];
    for (int32_t i = 0; i < dynamicList.size; ++i)
        m_Visibility[staticCount + dynamicList[i]] |= kVisibleThisFrame;

    IRendererSceneClient* client = gRendererSceneClient.Get();
    SetPreventAddRemove(true);
    for (size_t i = 0; i < m_Visibility.size(); ++i)
    {
        if (m_Visibility[i] != kVisibleThisFrame)
            continue;
        if (client != nullptr && m_Nodes[i].renderer != nullptr)
            client->BecameVisible(*m_Nodes[i].renderer);
        m_Visibility[i] |= kBecameVisibleSent;
    }
    SetPreventAddRemove(false);
}

void RendererScene::NotifyInvisible()
{
    IRendererSceneClient* client = gRendererSceneClient.Get();
    SetPreventAddRemove(true);
    for (size_t i = 0; i < m_Visibility.size(); ++i)
    {
        if (m_Visibility[i] == kVisibleLastFrame && client != nullptr && m_Nodes[i].renderer != nullptr)
            client->BecameInvisible(*m_Nodes[i].renderer);
        m_Visibility[i] = uint8_t((m_Visibility[i] & kVisibleThisFrame) << 1);
    }
    SetPreventAddRemove(false);
    ApplyPendingAddRemove();
}

void RendererScene::ClearIntermediateRenderers() { m_Intermediate.Truncate(0); }

// Each renderer kind brings the world data of its moved renderers up to date.
void RendererScene::ResetAfterLevelLoad() { GetRendererUpdateTable().CallResetCallbacks(this); }

void RendererScene::UpdateAllRenderers()
{
    RendererUpdateTable* table = GetRendererUpdateTableIfExists();
    if (table == nullptr)
        return;
    if (RenderManager* manager = GetRenderManagerPtr(); manager != nullptr && manager->GetCameraCount() > 0)
        table->AdvanceRenderFrame();
    table->UpdateAllRendererKinds(this);
}

void RendererScene::FillCullData(SceneCullingParameters& parameters) const
{
    const int32_t staticCount = GetStaticRendererCount();
    parameters.renderers[kStaticRenderers] = RendererCullData{GetBounds(), GetNodes(), staticCount};
    parameters.renderers[kDynamicRenderers] = RendererCullData{GetDynamicBounds(), GetDynamicNodes(), GetDynamicRendererCount()};
    parameters.renderers[kSceneIntermediateRenderers] =
        RendererCullData{m_Intermediate.GetBounds(), m_Intermediate.GetEntries(), int32_t(m_Intermediate.size())};
}

RendererScene* GetRendererScenePtr() { return s_Scene; }

void UpdateRendererTypesForScene()
{
    if (RendererUpdateTable* updates = GetRendererUpdateTableIfExists())
        if (s_Scene != nullptr)
            updates->UpdateAllRendererKinds(s_Scene);
}
RendererScene& GetRendererScene() { return *s_Scene; }

void CreateRendererScene()
{
    if (s_Scene == nullptr)
        s_Scene = VX_NEW(RendererScene, kMemRenderer);
}

void DestroyRendererScene()
{
    VX_DELETE(s_Scene, kMemRenderer);
    s_Scene = nullptr;
}
