#pragma once
// The base of components a camera's GUI layer draws and hit-tests over its view. While
// enabled and active an element is listed with the GUI element registry.
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Transform/RectTransform.h"

struct ShaderStateContext;

class GUIElement : public Behaviour
{
    VX_DECLARE_OBJECT(GUIElement, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    GUIElement(MemLabelId label, CreationMode mode) : Behaviour(label, mode) {}

    // Both take the camera's pixel rectangle.
    virtual void RenderGUIElement(const Rectf& cameraRect, ShaderStateContext& passContext) = 0;
    virtual Rectf GetScreenRect(const Rectf& cameraRect) = 0;

    void AddToManager() override;
    void RemoveFromManager() override;
};
