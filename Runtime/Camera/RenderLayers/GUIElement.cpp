#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"

VX_IMPLEMENT_OBJECT(GUIElement, GUIElement, kTypeAbstract | kTypeNoFactory);

template <class TransferFunction>
void GUIElement::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_OBJECT_SERIALIZE(GUIElement)

void GUIElement::AddToManager() { QueueGUIElementChange(GetInstanceID(), true); }
void GUIElement::RemoveFromManager() { QueueGUIElementChange(GetInstanceID(), false); }
