#include "Host/App/NotificationCenter.h"
#include <algorithm>

namespace host::app
{
NotificationCenter::ObserverId NotificationCenter::AddObserver(const std::string& name, Observer observer)
{
    const ObserverId id = m_NextId++;
    m_Observers.push_back({id, name, std::move(observer)});
    return id;
}

void NotificationCenter::RemoveObserver(ObserverId id)
{
    m_Observers.erase(std::remove_if(m_Observers.begin(), m_Observers.end(), [id](const Entry& e) { return e.id == id; }), m_Observers.end());
}

void NotificationCenter::Post(const std::string& name, const void* object, const Dictionary* userInfo)
{
    const Notification note{name, object, userInfo};
    std::vector<Entry> observers = m_Observers;
    for (const Entry& entry : observers)
        if (entry.name.empty() || entry.name == name)
            entry.observer(note);
}

NotificationCenter& GetDefaultNotificationCenter()
{
    static NotificationCenter center;
    return center;
}
} // namespace host::app
