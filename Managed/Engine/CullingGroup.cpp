#include "Managed/Engine/CullingGroup.h"
#include <cstring>

namespace VexalEngine
{

void CullingGroup::Finalize()
{
    struct Base
    {
        CullingGroup* self;
        ~Base() { self->vexrt::Object::Finalize(); }
    } base{this};
    // Only the main thread may dispose; the native side reports the leak and frees the group.
    if (m_Ptr)
        icalls::CullingGroup_FinalizerFailure(this);
}

void CullingGroup::SendEvents(CullingGroup* group, void* eventsPtr, int32_t count)
{
    if (!group)
        vexrt::RaiseNullReference();
    if (!group->stateChangedHandler || count <= 0)
        return;
    const char* records = static_cast<const char*>(eventsPtr);
    for (int32_t i = 0; i < count; ++i)
    {
        // A handler may empty the field: read it again before every call.
        CullingGroupStateChanged* handler = group->stateChangedHandler;
        if (!handler)
            vexrt::RaiseNullReference();
        CullingGroupEvent record;
        std::memcpy(&record, records + size_t(i) * sizeof(CullingGroupEvent), sizeof record);
        handler->Invoke(record);
    }
}

} // namespace VexalEngine
