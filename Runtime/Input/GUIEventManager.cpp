#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Utilities/LazyStatic.h"

namespace
{
LazyStaticObject<GUIEventManager> s_GUIEventManager(kMemInput, "Managers", "GUIEventManager");

bool IsNeverQueued(int64_t type)
{
    switch (type)
    {
        case 9:
        case 10:
        case 11:
        case 15:
        case 16:
        case 20:
        case 21:
            return true;
        default:
            return false;
    }
}
}

GUIEventManager& GetGUIEventManager() { return *s_GUIEventManager.Get(); }

void GUIEventManager::QueueEvent(const InputEvent& event)
{
    if (!IsNeverQueued(event.rawType))
        m_Events.push_back(event);
}

bool GUIEventManager::PopEvent(InputEvent& target)
{
    if (m_Events.empty())
        return false;
    target = m_Events.front();
    m_Events.pop_front();
    return true;
}

void GUIEventManager::RemoveEventAt(int index)
{
    m_Events.erase(m_Events.begin() + index);
}

const InputEvent* GUIEventManager::FindLastEventOfDisplay(int display) const
{
    for (auto it = m_Events.rbegin(); it != m_Events.rend(); ++it)
        if (it->displayIndex == display)
            return &*it;
    return nullptr;
}
