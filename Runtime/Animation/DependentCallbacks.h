#pragma once
// Callbacks that an asset runs when it changes or goes away: each record belongs to whoever
// registered it and unlinks itself when it dies.
#include <cstdint>
#include "Runtime/Utilities/DynamicArray.h"

class DependentCallbackList;

struct DependentCallback
{
    typedef void Function(void* userData, int32_t reason);

    DependentCallback() = default;
    DependentCallback(DependentCallbackList& list, void* userData, Function* function);
    ~DependentCallback() { Reset(); }
    DependentCallback(const DependentCallback&) = delete;
    DependentCallback& operator=(const DependentCallback&) = delete;

    // Unlinks from the list, if any.
    void Reset();

    DependentCallbackList* list = nullptr;
    void* userData = nullptr;
    Function* function = nullptr;
};

class DependentCallbackList
{
public:
    // The reason callbacks hear when the asset's data is cleared or the asset goes away.
    static constexpr int32_t kCleared = 1;

    DependentCallbackList() : m_Entries(kMemAnimation) {}
    ~DependentCallbackList();
    DependentCallbackList(const DependentCallbackList&) = delete;
    DependentCallbackList& operator=(const DependentCallbackList&) = delete;

    void Register(DependentCallback& record);
    // Removes the first entry for the record, keeping the order of the rest.
    void Unregister(DependentCallback& record);
    size_t Size() const { return m_Entries.size(); }
    // Callbacks may register or unregister while they run.
    void NotifyDependents(int32_t reason);
    // Empties the list, calls each former entry with kCleared and leaves it unlinked.
    void NotifyAndClearDependents();

private:
    dynamic_array<DependentCallback*> m_Entries;
};
