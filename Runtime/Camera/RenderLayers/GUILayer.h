#pragma once
// The camera component that draws the scene's GUI elements over the camera's view and finds
// the element under a screen point. The elements live in one registry for the process: a set
// of instance IDs in ascending order, changed through a pending list that each draw applies.
#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Utilities/DynamicArray.h"

class GUIElement;
struct ShaderStateContext;

class GUILayer : public Behaviour
{
    VX_DECLARE_OBJECT(GUILayer, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    GUILayer(MemLabelId label, CreationMode mode) : Behaviour(label, mode) {}

    static void InitializeClass();
    static void CleanupClass();

    void AddToManager() override {}
    void RemoveFromManager() override {}

    // Draws the elements whose layer is in the mask, nearest last.
    void Render(uint32_t layerMask, ShaderStateContext& passContext, const Rectf& cameraRect);
    // The element under the point of the layer's camera's screen, or null.
    GUIElement* HitTest(const Vector2f& screenPoint);
};

// The registry's pending list: an add of a listed ID or a remove of an unlisted one does nothing
// once applied. Nothing is queued while no registry exists.
void QueueGUIElementChange(int32_t instanceID, bool add);
// The set as it stands, pending changes left pending.
const dynamic_array<int32_t>* GetGUIElementIDs();
