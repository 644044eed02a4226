#pragma once
// A persistent reference to an engine object: only the instance ID is stored, so the
// reference survives loading and unloading; the target is found or loaded on use.
#include <cstdint>
#include "Runtime/BaseClasses/Object.h"

// Untyped dereference: the map first, then the persistent manager. Main thread only.
inline Object* DereferenceInstanceIDUntyped(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* found = FindObjectInMap(instanceID))
        return found;
    return LoadObjectByInstanceID(instanceID);
}

template <class T>
class PPtr
{
public:
    PPtr() : m_InstanceID(0) {}
    explicit PPtr(int32_t instanceID) : m_InstanceID(instanceID) {}
    PPtr(const T* object) : m_InstanceID(object ? object->GetInstanceID() : 0) {}

    PPtr& operator=(int32_t instanceID)
    {
        m_InstanceID = instanceID;
        return *this;
    }
    PPtr& operator=(const T* object)
    {
        m_InstanceID = object ? object->GetInstanceID() : 0;
        return *this;
    }

    int32_t GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int32_t instanceID) { m_InstanceID = instanceID; }

    Object* Dereference() const { return DereferenceInstanceIDUntyped(m_InstanceID); }

    // Null when the target is missing or of another class.
    T* Get() const
    {
        Object* object = Dereference();
        if (object == nullptr || !object->GetRuntimeType()->IsDerivedFrom(T::GetTypeStatic()))
            return nullptr;
        return static_cast<T*>(object);
    }
    operator T*() const { return Get(); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }

    bool IsNull() const { return m_InstanceID == 0; }
    friend bool operator==(const PPtr& a, const PPtr& b) { return a.m_InstanceID == b.m_InstanceID; }
    friend bool operator!=(const PPtr& a, const PPtr& b) { return a.m_InstanceID != b.m_InstanceID; }
    friend bool operator<(const PPtr& a, const PPtr& b) { return a.m_InstanceID < b.m_InstanceID; }

private:
    int32_t m_InstanceID;
};
