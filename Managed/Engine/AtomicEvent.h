// Adding and removing a listener of a static event by compare-and-swap on its delegate field, so
// subscriptions from several threads never lose one another.
#pragma once
#include <atomic>

namespace VexalEngine
{
template <class D>
void ChangeListenersAtomically(D*& field, D* listener, bool add)
{
    std::atomic_ref<D*> slot(field);
    D* seen = slot.load();
    for (;;)
    {
        D* next = add ? D::Combine(seen, listener) : D::Remove(seen, listener);
        if (slot.compare_exchange_weak(seen, next))
            return;
    }
}
} // namespace VexalEngine
