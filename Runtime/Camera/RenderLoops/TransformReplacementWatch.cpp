#include "Runtime/Camera/RenderLoops/TransformReplacementWatch.h"
#include <cstdio>
#include "Runtime/Transform/Transform.h"

TransformReplacementWatch::TransformReplacementWatch(const char* nameFormat, TransformHierarchyChangeDispatch::Callback* callback)
{
    for (int32_t i = 0; i < 2; ++i)
    {
        char name[96];
        std::snprintf(name, sizeof(name), nameFormat, i);
        m_Systems[i] = GetTransformHierarchyChangeDispatch().RegisterSystem(name, kHierarchyChangeTransformReplaced, callback);
    }
}

TransformReplacementWatch::~TransformReplacementWatch()
{
    for (int32_t& system : m_Systems)
        if (system >= 0)
            GetTransformHierarchyChangeDispatch().UnregisterSystem(system);
}

void TransformReplacementWatch::Follow(Transform*& stored, Transform* next, int32_t systemIndex) const
{
    if (stored == next)
        return;
    const int32_t system = GetSystem(systemIndex);
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    if (stored != nullptr && system >= 0)
    {
        const TransformAccess a = stored->GetTransformAccess();
        dispatch.SetSystemInterested(*a.hierarchy, a.index, system, false);
    }
    if (next != nullptr && system >= 0)
    {
        const TransformAccess a = next->GetTransformAccess();
        dispatch.SetSystemInterested(*a.hierarchy, a.index, system, true);
    }
    stored = next;
}
