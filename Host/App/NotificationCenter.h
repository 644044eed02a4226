#pragma once
// The default notification centre: listeners register for a name and receive the
// posting object and a user-info dictionary of named values.
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace host::app
{
typedef std::map<std::string, std::any> Dictionary;

struct Notification
{
    std::string name;
    const void* object = nullptr;
    // Null when the poster gave none.
    const Dictionary* userInfo = nullptr;
};

class NotificationCenter
{
public:
    typedef uint64_t ObserverId;
    typedef std::function<void(const Notification&)> Observer;

    // An empty name hears every notification.
    ObserverId AddObserver(const std::string& name, Observer observer);
    void RemoveObserver(ObserverId id);
    // Observers added or removed by an observer take effect from the next post.
    void Post(const std::string& name, const void* object, const Dictionary* userInfo = nullptr);
    void RemoveAllObservers() { m_Observers.clear(); }

private:
    struct Entry
    {
        ObserverId id;
        std::string name;
        Observer observer;
    };
    std::vector<Entry> m_Observers;
    ObserverId m_NextId = 1;
};

NotificationCenter& GetDefaultNotificationCenter();
} // namespace host::app
