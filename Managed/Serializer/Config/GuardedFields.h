// The settings objects' shared-field discipline: reference fields read and written with full
// barriers, and a monitor held for a scope.
#pragma once
#include <atomic>
#include "Host/ManagedRuntime/CoreLib/Threading.h"

namespace Parvex::Serialization
{
template <class T>
T* LoadGuarded(T* const& field) { return std::atomic_ref<T* const>(field).load(); }
template <class T>
void StoreGuarded(T*& field, T* value) { std::atomic_ref<T*>(field).store(value); }
// A lazy default: stored only while the field is still unset, so a concurrent store wins.
template <class T>
T* StoreGuardedIfUnset(T*& field, T* value)
{
    T* expected = nullptr;
    return std::atomic_ref<T*>(field).compare_exchange_strong(expected, value) ? value : expected;
}

struct MonitorScope
{
    explicit MonitorScope(vexrt::Object* o) : lock(o) { vexrt::Monitor::Enter(lock); }
    ~MonitorScope() { vexrt::Monitor::Exit(lock); }
    MonitorScope(const MonitorScope&) = delete;
    MonitorScope& operator=(const MonitorScope&) = delete;
    vexrt::Object* lock;
};
} // namespace Parvex::Serialization
