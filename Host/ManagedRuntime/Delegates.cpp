#include "Host/ManagedRuntime/Delegates.h"

namespace vexrt
{

namespace
{
// The single delegates of d in call order, into out (which has room for InvocationCount()).
uint32_t Flatten(Delegate* d, Delegate** out)
{
    if (!d->m_InvocationList)
    {
        out[0] = d;
        return 1;
    }
    uint32_t n = d->m_InvocationList->Length();
    for (uint32_t i = 0; i < n; ++i)
        out[i] = d->m_InvocationList->Elements()[i];
    return n;
}

bool SameSingle(const Delegate* a, const Delegate* b)
{
    return a->m_Target == b->m_Target && a->m_Function == b->m_Function && a->GetClass() == b->GetClass();
}

Delegate* FromCalls(Delegate* prototype, ArrayOf<Delegate*>* calls, uint32_t count)
{
    if (count == 0)
        return nullptr;
    if (count == 1)
        return (*calls)[0];
    auto* list = ArrayOf<Delegate*>::New(int32_t(count));
    for (uint32_t i = 0; i < count; ++i)
        list->Elements()[i] = calls->Elements()[i];
    auto* d = static_cast<Delegate*>(CloneObject(prototype));
    d->m_InvocationList = list;
    return d;
}
} // namespace

Delegate* Delegate::InvocationAt(int32_t index)
{
    if (!m_InvocationList)
    {
        if (index != 0)
            RaiseIndexOutOfRange();
        return this;
    }
    return (*m_InvocationList)[index];
}

Delegate* Delegate::Combine(Delegate* a, Delegate* b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    if (a->GetClass() != b->GetClass())
        Raise<ArgumentException>("Delegates must be of the same type.");
    uint32_t na = uint32_t(a->InvocationCount()), nb = uint32_t(b->InvocationCount());
    // The list is managed memory: a collection while building it sees every element.
    auto* calls = ArrayOf<Delegate*>::New(int32_t(na + nb));
    Flatten(a, calls->Elements());
    Flatten(b, calls->Elements() + na);
    Delegate* first = calls->Elements()[0];
    return FromCalls(first, calls, na + nb);
}

Delegate* Delegate::Remove(Delegate* a, Delegate* b)
{
    if (!a || !b)
        return a;
    uint32_t na = uint32_t(a->InvocationCount()), nb = uint32_t(b->InvocationCount());
    if (nb > na)
        return a;
    auto* source = ArrayOf<Delegate*>::New(int32_t(na));
    auto* removed = ArrayOf<Delegate*>::New(int32_t(nb));
    Flatten(a, source->Elements());
    Flatten(b, removed->Elements());
    for (uint32_t start = na - nb + 1; start-- > 0;)
    {
        bool match = true;
        for (uint32_t i = 0; i < nb && match; ++i)
            match = SameSingle(source->Elements()[start + i], removed->Elements()[i]);
        if (!match)
            continue;
        for (uint32_t i = start; i + nb < na; ++i)
            source->Elements()[i] = source->Elements()[i + nb];
        return FromCalls(source->Elements()[0], source, na - nb);
    }
    return a;
}

bool Delegate::Equals(const Delegate* a, const Delegate* b)
{
    if (!a || !b)
        return a == b;
    if (a->InvocationCount() != b->InvocationCount())
        return false;
    if (!a->m_InvocationList)
        return SameSingle(a, b);
    for (uint32_t i = 0; i < a->m_InvocationList->Length(); ++i)
        if (!SameSingle(a->m_InvocationList->Elements()[i], b->m_InvocationList->Elements()[i]))
            return false;
    return true;
}

} // namespace vexrt
