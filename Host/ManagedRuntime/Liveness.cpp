#include "Host/ManagedRuntime/Runtime.h"
#include <unordered_set>
#include "Host/ManagedRuntime/RuntimeInternal.h"

namespace vexrt
{
using namespace internal;

struct LivenessState
{
    Class* filter;
    int maxCount;
    LivenessCallback callback;
    void* userData;
    WorldCallback onWorldStarted;
    std::unordered_set<const Object*, std::hash<const Object*>, std::equal_to<const Object*>, MallocAllocator<const Object*>> visited;
    Vector<Object*> pending;
    Vector<Object*> batch;
};

namespace
{
bool IsReferenceType(const Class* c)
{
    return c && !c->IsValueType();
}

void Flush(LivenessState* s)
{
    if (!s->batch.empty())
        s->callback(s->batch.data(), int(s->batch.size()), s->userData);
    s->batch.clear();
}

void Push(LivenessState* s, Object* o)
{
    if (o && s->visited.insert(o).second)
        s->pending.push_back(o);
}

// The references inside a value of class c stored at base (a struct field or array element).
void ScanValue(LivenessState* s, const Class* c, const char* base)
{
    if (!c || (c->kind & kKindBlittable))
        return;
    for (uint32_t i = 0; i < c->fieldCount; ++i)
    {
        const FieldInfo& f = c->fields[i];
        if (f.flags & FieldAttr::Static)
            continue;
        const char* at = base + f.offset - sizeof(Object);
        if (IsReferenceType(f.type.klass))
            Push(s, *reinterpret_cast<Object* const*>(at));
        else
            ScanValue(s, f.type.klass, at);
    }
}

void ScanObject(LivenessState* s, Object* o)
{
    const Class* klass = o->GetClass();
    if (klass->IsArray())
    {
        auto* a = static_cast<Array*>(o);
        const Class* e = klass->elementClass;
        const char* data = static_cast<const char*>(a->Data());
        for (uint32_t i = 0; i < a->Length(); ++i)
        {
            if (IsReferenceType(e))
                Push(s, reinterpret_cast<Object* const*>(data)[i]);
            else
                ScanValue(s, e, data + size_t(i) * klass->elementSize);
        }
        return;
    }
    if (klass->IsValueType())
    {
        ScanValue(s, klass, static_cast<const char*>(Unbox(o)));
        return;
    }
    for (const Class* c = klass; c; c = c->parent)
        for (uint32_t i = 0; i < c->fieldCount; ++i)
        {
            const FieldInfo& f = c->fields[i];
            if (f.flags & FieldAttr::Static)
                continue;
            const char* at = reinterpret_cast<const char*>(o) + f.offset;
            if (IsReferenceType(f.type.klass))
                Push(s, *reinterpret_cast<Object* const*>(at));
            else
                ScanValue(s, f.type.klass, at);
        }
}

void Drain(LivenessState* s)
{
    while (!s->pending.empty())
    {
        Object* o = s->pending.back();
        s->pending.pop_back();
        if (IsSubclassOf(o->GetClass(), s->filter))
        {
            s->batch.push_back(o);
            if (int(s->batch.size()) >= s->maxCount)
                Flush(s);
        }
        ScanObject(s, o);
    }
}

void VisitStatics(Class* c, void* user)
{
    auto* s = static_cast<LivenessState*>(user);
    for (uint32_t i = 0; i < c->fieldCount; ++i)
    {
        const FieldInfo& f = c->fields[i];
        if (!(f.flags & FieldAttr::Static) || !f.staticAddress)
            continue;
        if (IsReferenceType(f.type.klass))
            Push(s, *static_cast<Object* const*>(f.staticAddress));
        else
            ScanValue(s, f.type.klass, static_cast<const char*>(f.staticAddress));
    }
}
} // namespace

LivenessState* LivenessBegin(Class* filter, int maxCount, LivenessCallback callback, void* userData, WorldCallback onWorldStopped,
                             WorldCallback onWorldStarted)
{
    EnsureCollector();
    auto* s = new (PermanentAlloc(sizeof(LivenessState))) LivenessState();
    s->filter = filter;
    s->maxCount = maxCount > 0 ? maxCount : 1;
    s->callback = callback;
    s->userData = userData;
    s->onWorldStarted = onWorldStarted;
    s->batch.reserve(size_t(s->maxCount));
    // The walk reads fields while other threads are held still; it allocates only malloc memory.
    GC_stop_world_external();
    if (onWorldStopped)
        onWorldStopped();
    return s;
}

void LivenessFromRoot(Object* root, LivenessState* s)
{
    Push(s, root);
    Drain(s);
}

void LivenessFromStatics(LivenessState* s)
{
    ForEachClass(&VisitStatics, s);
    Drain(s);
}

void LivenessEnd(LivenessState* s)
{
    Flush(s);
    GC_start_world_external();
    if (s->onWorldStarted)
        s->onWorldStarted();
    s->~LivenessState();
    std::free(s);
}

} // namespace vexrt
