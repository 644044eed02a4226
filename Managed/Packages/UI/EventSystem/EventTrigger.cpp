#include "Managed/Packages/UI/EventSystem/EventTrigger.h"

namespace VexalEngine::EventSystems
{
void EventTrigger::Execute(EventTriggerType id, BaseEventData* eventData)
{
    TriggerEntryList* entries = get_triggers();
    // Entries a callback appends are not visited in this call.
    const int32_t count = entries->get_Count();
    for (int32_t i = 0; i < count; ++i)
    {
        TriggerEntry* entry = (*entries)[i];
        if (entry->eventID == id && entry->callback)
            entry->callback->Invoke(eventData);
    }
}
} // namespace VexalEngine::EventSystems
