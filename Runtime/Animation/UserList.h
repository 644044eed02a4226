#pragma once
// Links between objects that depend on each other: each side's list records the other,
// so either side can tell its partners of a change or unlink itself from all of them.
#include <cstdint>
#include "Runtime/Utilities/DynamicArray.h"

class Object;
struct EngineMessage;
struct MessageData;

class UserList
{
public:
    // A list whose owner hears messages through `callback` instead of the message table: a
    // single node that joins other lists.
    typedef void Callback(UserList& list, const EngineMessage& message);

    explicit UserList(Object* owner, Callback* callback = nullptr) : m_Owner(owner), m_Callback(callback), m_Links(kMemDynamicArray) {}
    ~UserList() { Clear(); }
    UserList(const UserList&) = delete;
    UserList& operator=(const UserList&) = delete;

    Object* GetOwner() const { return m_Owner; }
    size_t Size() const { return m_Links.size(); }
    void Reserve(size_t count) { m_Links.reserve(count); }

    // Adds a link on both sides.
    void AddUser(UserList& other);
    // Removes every link, on both sides.
    void Clear();
    bool IsLinkedTo(const UserList& other) const;
    // Sends the engine message to every linked owner; a partner that goes away or unlinks
    // during the sending is not reached.
    void SendMessage(const EngineMessage& message);
    void SendMessage(const EngineMessage& message, const MessageData& data);

private:
    struct Link
    {
        UserList* other;
        int32_t otherIndex;
    };
    void RemoveAt(size_t index);

    Object* m_Owner;
    Callback* m_Callback;
    dynamic_array<Link> m_Links;
};
