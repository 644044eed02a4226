// The base of every drawable UI element; what it draws and how it rebuilds come with the
// graphic components themselves. The graphic registry and the raycasters know graphics by it.
#pragma once
#include "Managed/Packages/UI/EventSystem/UIBehaviour.h"

namespace VexalEngine::UI
{
#define VX_MEMBERS_Graphic(F, S, M, X)
class Graphic : public EventSystems::UIBehaviour
{
    VX_CLASS(Graphic, EventSystems::UIBehaviour, "VexalEngine.UI", "Graphic", EventSystems::kUIImage, vexrt::TypeAttr::Public | vexrt::TypeAttr::Abstract)
};
} // namespace VexalEngine::UI
