#pragma once
// The list of active lights, in the order they became active, and the lazy refresh of the
// render data of lights whose transforms moved: one stale light brings every moved light up to
// date in one batch. Main thread only.
#include <cstdint>
#include "Runtime/Utilities/DynamicArray.h"

class Light;

// A light's link in the active-light list; both pointers null while it is not listed.
struct ListElement
{
    ListElement* prev = nullptr;
    ListElement* next = nullptr;
    bool IsInList() const { return prev != nullptr; }
};

class LightManagerListener
{
public:
    virtual ~LightManagerListener() = default;
    virtual void OnLightAdded(Light& light) = 0;
    virtual void OnLightRemoved(Light& light) = 0;
    virtual void OnLightChanged(Light& light) = 0;
};

class LightManager
{
public:
    LightManager();
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    // Adding a listed light moves it to the end.
    void AddLight(Light& light);
    void RemoveLight(Light& light);
    bool IsLightTransformUpToDate(Light& light) const;
    void UpdateChangedLights();
    void NotifyLightChanged(Light& light);

    void AddListener(LightManagerListener& listener) { m_Listeners.push_back(&listener); }
    void RemoveListener(LightManagerListener& listener);

    // Visits the listed lights in order.
    template <class F>
    void ForEach(F&& f) const
    {
        for (ListElement* e = m_Head.next; e != &m_Head;)
        {
            ListElement* next = e->next;
            f(LightOf(*e));
            e = next;
        }
    }
    int32_t GetLightCount() const;
    int32_t GetChangeSystem() const { return m_ChangeSystem; }

private:
    static Light& LightOf(ListElement& element);
    ListElement m_Head;
    dynamic_array<LightManagerListener*> m_Listeners;
    int32_t m_ChangeSystem = -1;
};

LightManager& GetLightManager();
LightManager* GetLightManagerPtr();
void InitializeLightManager();
void CleanupLightManager();
