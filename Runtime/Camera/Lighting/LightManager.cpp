#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace
{
LightManager* s_LightManager = nullptr;
constexpr uint32_t kLightTransformChanges = kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale;

Transform* TransformOf(Light& light)
{
    GameObject* go = light.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
}

void SetInterest(Light& light, int32_t system, bool interested)
{
    if (Transform* t = TransformOf(light))
    {
        const TransformAccess a = t->GetTransformAccess();
        GetTransformChangeDispatch().SetSystemInterested(*a.hierarchy, a.index, system, interested);
    }
}
} // namespace

LightManager::LightManager() : m_Listeners(kMemDynamicArray)
{
    m_Head.prev = m_Head.next = &m_Head;
    m_ChangeSystem = GetTransformChangeDispatch().RegisterSystem("LightManager::kSystemTRS", kLightTransformChanges);
}

LightManager::~LightManager()
{
    while (m_Head.next != &m_Head)
    {
        ListElement* e = m_Head.next;
        m_Head.next = e->next;
        e->prev = e->next = nullptr;
    }
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchIfExists())
        dispatch->UnregisterSystem(m_ChangeSystem);
}

Light& LightManager::LightOf(ListElement& element) { return static_cast<Light&>(element); }

void LightManager::AddLight(Light& light)
{
    ListElement& e = light;
    if (&e == &m_Head)
        return;
    if (e.IsInList())
    {
        e.prev->next = e.next;
        e.next->prev = e.prev;
    }
    e.prev = m_Head.prev;
    e.next = &m_Head;
    m_Head.prev->next = &e;
    m_Head.prev = &e;
    SetInterest(light, m_ChangeSystem, true);
    for (LightManagerListener* l : m_Listeners)
        l->OnLightAdded(light);
}

void LightManager::RemoveLight(Light& light)
{
    ListElement& e = light;
    if (e.IsInList())
    {
        e.prev->next = e.next;
        e.next->prev = e.prev;
        e.prev = e.next = nullptr;
    }
    SetInterest(light, m_ChangeSystem, false);
    for (LightManagerListener* l : m_Listeners)
        l->OnLightRemoved(light);
}

bool LightManager::IsLightTransformUpToDate(Light& light) const
{
    if (!static_cast<ListElement&>(light).IsInList())
        return false;
    Transform* t = TransformOf(light);
    if (t == nullptr)
        return true;
    const TransformAccess a = t->GetTransformAccess();
    return (a.hierarchy->systemChanged[a.index] >> m_ChangeSystem & 1) == 0;
}

void LightManager::UpdateChangedLights()
{
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    GetTransformChangeDispatch().GetAndClearChangedTransforms(m_ChangeSystem, changed);
    for (const TransformAccess& a : changed)
    {
        Transform* t = a.hierarchy->transforms[a.index];
        GameObject* go = t != nullptr ? t->GetGameObjectPtr() : nullptr;
        if (Light* light = go != nullptr ? go->QueryComponent<Light>() : nullptr)
            light->TransformChanged();
    }
}

void LightManager::NotifyLightChanged(Light& light)
{
    for (LightManagerListener* l : m_Listeners)
        l->OnLightChanged(light);
}

void LightManager::RemoveListener(LightManagerListener& listener)
{
    for (size_t i = 0; i < m_Listeners.size(); ++i)
        if (m_Listeners[i] == &listener)
        {
            m_Listeners.erase(m_Listeners.begin() + i);
            return;
        }
}

int32_t LightManager::GetLightCount() const
{
    int32_t n = 0;
    for (const ListElement* e = m_Head.next; e != &m_Head; e = e->next)
        ++n;
    return n;
}

LightManager& GetLightManager()
{
    if (s_LightManager == nullptr)
        InitializeLightManager();
    return *s_LightManager;
}
LightManager* GetLightManagerPtr() { return s_LightManager; }

void InitializeLightManager()
{
    if (s_LightManager == nullptr)
        s_LightManager = VX_NEW(LightManager, kMemRenderer);
}

void CleanupLightManager()
{
    VX_DELETE(s_LightManager, kMemRenderer);
    s_LightManager = nullptr;
}
