#include "Managed/Packages/UI/EventSystem/BaseRaycaster.h"
#include "Managed/Packages/UI/EventSystem/EventData.h"

namespace VexalEngine::EventSystems
{
void BaseRaycaster::OnEnable()
{
    UIBehaviour::OnEnable();
    RaycasterRegistry::AddRaycaster(this);
}

void BaseRaycaster::OnDisable()
{
    RaycasterRegistry::RemoveRaycasters(this);
    UIBehaviour::OnDisable();
}

vexrt::String* BaseRaycaster::ToString()
{
    const std::string text = "Name: " + TextOf(get_gameObject()) + "\neventCamera: " + TextOf(get_eventCamera()) +
                             "\nsortOrderPriority: " + std::to_string(get_sortOrderPriority()) + "\nrenderOrderPriority: " + std::to_string(get_renderOrderPriority());
    return vexrt::NewStringUTF8(text.c_str());
}

RaycasterList* RaycasterRegistry::GetRaycasters()
{
    if (!s_Raycasters)
        s_Raycasters = RaycasterList::Create();
    return s_Raycasters;
}

int32_t RaycasterRegistry::Find(BaseRaycaster* raycaster)
{
    RaycasterList* list = GetRaycasters();
    for (int32_t i = 0; i < list->get_Count(); ++i)
        if (Same(list->get_Item(i), raycaster))
            return i;
    return -1;
}

void RaycasterRegistry::AddRaycaster(BaseRaycaster* baseRaycaster)
{
    if (Find(baseRaycaster) < 0)
        GetRaycasters()->Add(baseRaycaster);
}

void RaycasterRegistry::RemoveRaycasters(BaseRaycaster* baseRaycaster)
{
    const int32_t at = Find(baseRaycaster);
    if (at >= 0)
        GetRaycasters()->RemoveAt(at);
}
} // namespace VexalEngine::EventSystems

VX_RAYCASTER_SHARED_INSTANCES(VX_DESCRIBE_INSTANCE)
