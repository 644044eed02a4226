#include <cstdio>
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformChildrenEpoch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
const char* NameOf(const Transform* t)
{
    if (t == nullptr)
        return "";
    GameObject* go = t->GetGameObjectPtr();
    return go ? go->GetName() : "";
}

bool IsDestroying(const Transform* t)
{
    return t != nullptr && t->GetGameObjectPtr() != nullptr && t->GetGameObjectPtr()->IsDestroying();
}

bool IsChangingActivation(const Transform* t)
{
    constexpr uint32_t kChanging = ActivatingChildren | ActivatingComponents | DeactivatingChildren | DeactivatingComponents;
    return t != nullptr && t->GetGameObjectPtr() != nullptr && (t->GetGameObjectPtr()->GetActivationState() & kChanging) != 0;
}

void SendToGameObject(Transform* t, const EngineMessage& message)
{
    if (t == nullptr || t->GetGameObjectPtr() == nullptr)
        return;
    MessageData data;
    t->GetGameObjectPtr()->SendMessageAny(message, data);
}

void Broadcast(Transform& t, const EngineMessage& message)
{
    MessageData data;
    t.BroadcastMessageAny(message, data);
}

void RemoveChild(Transform* father, Transform* child)
{
    gTransformChildrenEpoch.Advance();
    if (father == nullptr)
        return;
    Transform::TransformComList& children = father->GetChildrenInternal();
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i] == child)
        {
            children.erase(children.begin() + i);
            return;
        }
}

// Slot of the last transform of t's subtree, following last children.
int32_t LastSlotByChildren(Transform& t)
{
    Transform* at = &t;
    while (at->GetChildrenCount() > 0)
        at = at->GetChildrenInternal().back();
    return at->GetHierarchyIndexUnsynced();
}

void ReportChildrenChanged(Transform* t)
{
    if (t == nullptr || t->GetHierarchyUnsynced() == nullptr)
        return;
    GetTransformHierarchyChangeDispatch().DispatchSelfAndParents(*t->GetHierarchyUnsynced(), t->GetHierarchyIndexUnsynced(), kHierarchyChangeChildren);
}

int s_FindDepth = 0;
struct FindDepthScope
{
    FindDepthScope() { ++s_FindDepth; }
    ~FindDepthScope() { --s_FindDepth; }
};
}

bool Transform::SetParent(Transform* newParent, uint32_t options)
{
    GetTransformAccess();
    if (newParent != nullptr)
        newParent->GetTransformAccess();
    if (newParent == m_Father)
        return true;

    char message[1024];
    if (IsDestroying(this))
    {
        std::snprintf(message, sizeof(message), "Cannot set the parent of the GameObject '%s' while it is being destroyed.", NameOf(this));
        ErrorString(message);
        return false;
    }
    if (IsDestroying(newParent))
    {
        std::snprintf(message, sizeof(message), "Cannot set the parent of the GameObject '%s' while its new parent '%s' is being destroyed", NameOf(this), NameOf(newParent));
        ErrorString(message);
        return false;
    }
    if (IsChangingActivation(m_Father) || IsChangingActivation(newParent))
    {
        std::snprintf(message, sizeof(message), "Cannot set the parent of the GameObject '%s' while activating or deactivating the parent GameObject '%s'.", NameOf(this),
                      NameOf(m_Father ? m_Father : newParent));
        ErrorString(message);
        return false;
    }
    for (Transform* t = newParent; t != nullptr; t = t->m_Father)
        if (t == this)
            return false;

    Broadcast(*this, kBeforeTransformParentChanged);

    const bool keepWorld = (options & kWorldPositionStays) != 0;
    Vector3f worldPosition;
    Quaternionf worldRotation;
    Matrix3x3f worldScale;
    UI::RectTransform* rect = Is<UI::RectTransform>() ? static_cast<UI::RectTransform*>(this) : nullptr;
    Vector3f rectPosition;
    Vector2f rectSize;
    if (keepWorld)
    {
        GetPositionAndRotation(worldPosition, worldRotation);
        worldScale = GetWorldScaleMatrix();
        if (rect)
            rect->CaptureWorldPositionAndSize(rectPosition, rectSize);
    }

    RuntimeScene* oldScene = GetScene();
    Transform* oldFather = m_Father;
    RemoveChild(oldFather, this);

    TransformHierarchy* hs = m_Hierarchy;
    const int32_t s = int32_t(m_HierarchyIndex);
    const uint32_t n = hs->deepChildCount[s];
    int32_t b = -1;
    if (newParent != nullptr)
    {
        if (oldFather == nullptr || oldFather->m_Hierarchy != newParent->m_Hierarchy)
            newParent->EnsureHierarchyCapacity(n);
        b = LastSlotByChildren(*newParent);
        newParent->m_Children.push_back(this);
    }
    m_Father = newParent;
    gTransformChildrenEpoch.Advance();

    uint32_t kind = kHierarchyChangeParent;
    const uint64_t typeSystems = GetTypeBasedChangeSystems();
    const uint32_t typeHierarchySystems = GetTypeBasedHierarchySystems();
    const int32_t last = GetLastSubtreeSlot(*hs, s);
    if (oldFather != nullptr && newParent != nullptr && oldFather->m_Hierarchy == newParent->m_Hierarchy)
    {
        UnlinkSubtree(*hs, s, last);
        AdjustDeepChildCounts(*hs, oldFather->GetHierarchyIndexUnsynced(), -int32_t(n));
        LinkSubtreeAfter(*hs, b, s, last);
        AdjustDeepChildCounts(*hs, newParent->GetHierarchyIndexUnsynced(), int32_t(n));
        UpdateHierarchyLinks(*hs, s);
    }
    else if (oldFather != nullptr && newParent != nullptr)
    {
        TransformHierarchy& hn = *newParent->m_Hierarchy;
        SubtreeSlots copied = CopySubtreeIntoHierarchy(*hs, s, hn, 0, typeSystems, typeHierarchySystems, kCopySubtreeNormal);
        UnlinkSubtree(*hs, s, last);
        AdjustDeepChildCounts(*hs, oldFather->GetHierarchyIndexUnsynced(), -int32_t(n));
        ReleaseSubtreeSlots(*hs, s, last);
        LinkSubtreeAfter(hn, b, copied.first, copied.last);
        AdjustDeepChildCounts(hn, newParent->GetHierarchyIndexUnsynced(), int32_t(n));
        UpdateHierarchyLinks(hn, copied.first);
        kind |= kHierarchyChangeStorageMoved;
    }
    else if (oldFather != nullptr)
    {
        TransformHierarchy* fresh = AllocateTransformHierarchy(n, GetMemoryLabel());
        CopySubtreeToNewHierarchy(*hs, s, *fresh, 0, typeSystems, typeHierarchySystems, kCopySubtreeNormal);
        UnlinkSubtree(*hs, s, last);
        ReleaseSubtreeSlots(*hs, s, last);
        AdjustDeepChildCounts(*hs, oldFather->GetHierarchyIndexUnsynced(), -int32_t(n));
        UpdateHierarchyLinks(*fresh, 0);
        kind |= kHierarchyChangeStorageMoved;
    }
    else
    {
        TransformHierarchy& hn = *newParent->m_Hierarchy;
        SubtreeSlots copied = CopySubtreeIntoHierarchy(*hs, 0, hn, 0, typeSystems, typeHierarchySystems, kCopySubtreeNormal);
        LinkSubtreeAfter(hn, b, copied.first, copied.last);
        AdjustDeepChildCounts(hn, newParent->GetHierarchyIndexUnsynced(), int32_t(n));
        UpdateHierarchyLinks(hn, copied.first);
        FreeTransformHierarchy(hs);
        kind |= kHierarchyChangeStorageMoved;
    }

    uint64_t parentChangeSystems = GetTransformChangeDispatch().GetSystemsInterestedIn(kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale | kTransformChangeParent);
    MarkTransformChanged(*m_Hierarchy, int32_t(m_HierarchyIndex), parentChangeSystems, parentChangeSystems);
    QueueHierarchyForChangeDispatch();
    if (keepWorld)
    {
        SetWorldPoseKeepingScaleMatrix(*m_Hierarchy, int32_t(m_HierarchyIndex), worldPosition, worldRotation, worldScale);
        if (rect)
            rect->RestoreWorldPositionAndSize(rectPosition, rectSize, true);
        QueueHierarchyForChangeDispatch();
    }

    TransformHierarchyChangeDispatch& hierarchyDispatch = GetTransformHierarchyChangeDispatch();
    hierarchyDispatch.DispatchSelfAndAllChildren(*m_Hierarchy, int32_t(m_HierarchyIndex), kind);
    ReportChildrenChanged(oldFather);
    ReportChildrenChanged(newParent);

    if (GameObject* go = GetGameObjectPtr())
        go->ReevaluateActivation();

    Broadcast(*this, kTransformParentChanged);
    SendToGameObject(oldFather, kTransformChildrenChanged);
    SendToGameObject(newParent, kTransformChildrenChanged);

    if (ITransformSceneHooks* hooks = GetITransformSceneHooks())
    {
        if (oldFather == nullptr)
            hooks->RemoveRootFromScene(*this);
        else if (newParent == nullptr && oldScene != nullptr && !IsPersistent())
            hooks->AddRootToScene(*oldScene, *this);
        RuntimeScene* newScene = GetScene();
        if (newScene != oldScene && GetGameObjectPtr() != nullptr)
            hooks->NotifyGameObjectSceneChange(*GetGameObjectPtr(), newScene, oldScene);
    }
    return true;
}

void Transform::SetSiblingIndex(int index, bool notify)
{
    GetTransformAccess();
    if (m_Father == nullptr)
        return;
    TransformComList& siblings = m_Father->m_Children;
    const uint32_t count = uint32_t(siblings.size());
    if (uint32_t(index) < count && siblings[index] == this)
        return;
    RemoveChild(m_Father, this);
    uint32_t at = uint32_t(index) < count - 1 ? uint32_t(index) : count - 1;
    siblings.insert(siblings.begin() + at, this);
    gTransformChildrenEpoch.Advance();

    if (m_Hierarchy != nullptr)
    {
        TransformHierarchy& h = *m_Hierarchy;
        int32_t s = int32_t(m_HierarchyIndex);
        int32_t last = GetLastSubtreeSlot(h, s);
        int32_t predecessor = at == 0 ? m_Father->GetHierarchyIndexUnsynced() : LastSlotByChildren(*siblings[at - 1]);
        UnlinkSubtree(h, s, last);
        LinkSubtreeAfter(h, predecessor, s, last);
    }
    if (notify)
    {
        ReportChildrenChanged(m_Father);
        if (m_Hierarchy != nullptr)
        {
            uint64_t systems = GetTransformChangeDispatch().GetSystemsInterestedIn(kTransformChangeSiblingOrder);
            MarkTransformChanged(*m_Hierarchy, int32_t(m_HierarchyIndex), systems, systems);
            QueueHierarchyForChangeDispatch();
        }
        SendToGameObject(m_Father, kTransformChildrenChanged);
    }
}

int Transform::GetSiblingIndex() const
{
    if (m_Father == nullptr)
        return 0;
    const TransformComList& siblings = m_Father->m_Children;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i] == this)
            return int(i);
    return int(siblings.size());
}

void Transform::PrepareForDestroy(int mode)
{
    SyncTransformHierarchyFence(m_Hierarchy);
    if (m_Hierarchy != nullptr)
    {
        TransformHierarchy& h = *m_Hierarchy;
        int32_t s = int32_t(m_HierarchyIndex);
        GetTransformHierarchyChangeDispatch().DispatchSelfAndAllChildren(h, s, kHierarchyChangeDestroyed);
        int32_t j = s;
        for (uint32_t n = h.deepChildCount[s]; n > 0; --n, j = h.nextIndices[j])
            if (h.accessHandles[j] != -1)
            {
                GetReleasedTransformAccessHandles().push_back(h.accessHandles[j]);
                h.accessHandles[j] = -1;
            }
    }
    if (m_Father != nullptr)
    {
        Transform* father = m_Father;
        RemoveChild(father, this);
        if (m_Hierarchy != nullptr)
        {
            TransformHierarchy& h = *m_Hierarchy;
            int32_t s = int32_t(m_HierarchyIndex);
            uint32_t n = h.deepChildCount[s];
            int32_t last = GetLastSubtreeSlot(h, s);
            ClearHierarchyOfSubtree(h, s);
            UnlinkSubtree(h, s, last);
            ReleaseSubtreeSlots(h, s, last);
            AdjustDeepChildCounts(h, father->GetHierarchyIndexUnsynced(), -int32_t(n));
            ReportChildrenChanged(father);
        }
        SendToGameObject(father, kTransformChildrenChanged);
    }
    else if (m_Hierarchy != nullptr)
    {
        TransformHierarchy* h = m_Hierarchy;
        ClearHierarchyOfSubtree(*h, 0);
        FreeTransformHierarchy(h);
    }
}

void Transform::BroadcastMessageAny(const EngineMessage& message, MessageData& data)
{
    if (GameObject* go = GetGameObjectPtr())
        go->SendMessageAny(message, data);
    for (size_t i = 0; i < m_Children.size(); ++i)
        m_Children[i]->BroadcastMessageAny(message, data);
}

Transform& Transform::GetRoot()
{
    if (m_Hierarchy != nullptr)
    {
        SyncTransformHierarchyFence(m_Hierarchy);
        return *m_Hierarchy->transforms[0];
    }
    Transform* t = this;
    while (t->m_Father != nullptr)
        t = t->m_Father;
    return *t;
}

RuntimeScene* Transform::GetScene()
{
    if (m_SceneRootNode.IsInList())
        return m_Scene;
    Transform& root = GetRoot();
    return root.m_SceneRootNode.IsInList() ? root.m_Scene : nullptr;
}

Transform* Transform::GetChild(int index)
{
    if (index < 0 || size_t(index) >= m_Children.size())
        return nullptr;
    return m_Children[index];
}

Transform** Transform::Find(const Transform* child)
{
    for (Transform** it = m_Children.begin(); it != m_Children.end(); ++it)
        if (*it == child)
            return it;
    return m_Children.end();
}

bool Transform::IsChildOf(const Transform& other) const
{
    for (const Transform* t = this; t != nullptr; t = t->m_Father)
        if (t == &other)
            return true;
    return false;
}

int Transform::GetHierarchyDepth() const
{
    int depth = 0;
    for (const Transform* t = m_Father; t != nullptr; t = t->m_Father)
        ++depth;
    return depth;
}

core::string Transform::GetPathFrom(const Transform* ancestor) const
{
    core::string path(kMemString);
    path.reserve(512);
    if (ancestor == this)
        return path;
    dynamic_array<const Transform*> chain(kMemTempAlloc);
    for (const Transform* t = this; t != nullptr && t != ancestor; t = t->m_Father)
        chain.push_back(t);
    for (size_t i = chain.size(); i-- > 0;)
    {
        path += chain[i]->GetName();
        if (i > 0)
            path += "/";
    }
    return path;
}

Transform* Transform::FindRelativeTransformWithPath(Transform* start, const char* path, bool activeOnly)
{
    FindDepthScope depth;
    if (s_FindDepth > 2000 || start == nullptr)
        return nullptr;
    if (path[0] == '\0')
        return start;
    if (path[0] == '.' && path[1] == '.' && path[2] == '\0')
        return start->m_Father;
    if (path[0] == '.' && path[1] == '.' && path[2] == '/')
        return start->m_Father ? FindRelativeTransformWithPath(start->m_Father, path + 3, false) : nullptr;
    if (path[0] == '/')
        return FindTransformFromRoots(path);

    const char* slash = std::strchr(path, '/');
    size_t length = slash ? size_t(slash - path) : std::strlen(path);
    for (Transform* child : start->m_Children)
    {
        if (activeOnly && !(child->GetGameObjectPtr() && child->GetGameObjectPtr()->IsActiveInHierarchy()))
            continue;
        const char* name = child->GetName();
        if (std::strlen(name) != length || std::strncmp(name, path, length) != 0)
            continue;
        if (slash == nullptr)
            return child;
        if (Transform* found = FindRelativeTransformWithPath(child, slash + 1, false))
            return found;
    }
    return nullptr;
}

Transform* Transform::FindTransformFromRoots(const char* path)
{
    bool anchored = path[0] == '/';
    const char* rest = anchored ? path + 1 : path;
    if (rest[0] == '\0')
        return nullptr;
    ActiveGameObjectLists& lists = GetActiveGameObjectLists();
    const GameObjectListNode* heads[2] = {&lists.tagged, &lists.untagged};
    for (const GameObjectListNode* head : heads)
        for (GameObjectListNode* node = head->begin(); node != head->end(); node = node->GetNext())
        {
            GameObject* go = node->GetOwner();
            const char* name = go->GetName();
            size_t length = std::strlen(name);
            if (std::strncmp(rest, name, length) != 0)
                continue;
            Transform* t = static_cast<Transform*>(go->QueryComponentByType(Transform::GetTypeStatic()));
            if (t == nullptr || (anchored && t->m_Father != nullptr))
                continue;
            const char* below = rest + length;
            if (*below == '/')
                ++below;
            if (*below == '\0')
                return t;
            if (Transform* found = FindRelativeTransformWithPath(t, below, true))
                return found;
        }
    return nullptr;
}
