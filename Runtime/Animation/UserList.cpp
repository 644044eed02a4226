#include "Runtime/Animation/UserList.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Object.h"

void UserList::AddUser(UserList& other)
{
    m_Links.push_back(Link{&other, int32_t(other.m_Links.size())});
    other.m_Links.push_back(Link{this, int32_t(m_Links.size() - 1)});
}

// Swaps the last link into the hole and tells that link's partner where it went.
void UserList::RemoveAt(size_t index)
{
    const size_t last = m_Links.size() - 1;
    if (index != last)
    {
        m_Links[index] = m_Links[last];
        m_Links[index].other->m_Links[m_Links[index].otherIndex].otherIndex = int32_t(index);
    }
    m_Links.resize_uninitialized(last);
}

void UserList::Clear()
{
    while (!m_Links.empty())
    {
        const Link link = m_Links.back();
        link.other->RemoveAt(size_t(link.otherIndex));
        RemoveAt(m_Links.size() - 1);
    }
}

bool UserList::IsLinkedTo(const UserList& other) const
{
    for (const Link& link : m_Links)
        if (link.other == &other)
            return true;
    return false;
}

void UserList::SendMessage(const EngineMessage& message)
{
    SendMessage(message, MessageData());
}

void UserList::SendMessage(const EngineMessage& message, const MessageData& data)
{
    // Receivers may unlink or relink while they hear it: send to the partners of now.
    dynamic_array<UserList*> partners(kMemTempAlloc);
    for (const Link& link : m_Links)
        partners.push_back(link.other);
    for (UserList* partner : partners)
    {
        if (!IsLinkedTo(*partner))
            continue;
        if (partner->m_Callback)
            partner->m_Callback(*partner, message);
        else if (partner->m_Owner)
        {
            MessageData copy = data;
            SendMessageAny(*partner->m_Owner, message, copy);
        }
    }
}
