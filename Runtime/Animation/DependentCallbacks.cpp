#include "Runtime/Animation/DependentCallbacks.h"

DependentCallback::DependentCallback(DependentCallbackList& owner, void* data, Function* callback) : userData(data), function(callback)
{
    owner.Register(*this);
}

void DependentCallback::Reset()
{
    if (list)
        list->Unregister(*this);
    list = nullptr;
}

DependentCallbackList::~DependentCallbackList()
{
    // Nobody is called; the records just stop pointing here.
    for (DependentCallback* record : m_Entries)
        record->list = nullptr;
}

void DependentCallbackList::Register(DependentCallback& record)
{
    if (record.list)
        record.list->Unregister(record);
    record.list = this;
    m_Entries.push_back(&record);
}

void DependentCallbackList::Unregister(DependentCallback& record)
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i] == &record)
        {
            m_Entries.erase(m_Entries.begin() + i);
            record.list = nullptr;
            return;
        }
}

void DependentCallbackList::NotifyDependents(int32_t reason)
{
    dynamic_array<DependentCallback*> copy(m_Entries, kMemTempAlloc);
    for (DependentCallback* record : copy)
        if (record->function)
            record->function(record->userData, reason);
}

void DependentCallbackList::NotifyAndClearDependents()
{
    dynamic_array<DependentCallback*> copy(m_Entries, kMemTempAlloc);
    m_Entries.clear_dealloc();
    for (DependentCallback* record : copy)
        record->list = nullptr;
    for (DependentCallback* record : copy)
        if (record->function)
            record->function(record->userData, kCleared);
}
