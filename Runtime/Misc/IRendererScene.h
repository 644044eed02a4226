#pragma once
// The renderer scene as the player reaches it: the per-frame upkeep of every renderer and the
// reset after a level load.
// The renderer module installs it; without it there are no renderers to keep.
#include "Runtime/Utilities/Slot.h"

class IRendererScene
{
public:
    virtual ~IRendererScene() = default;

    // Sends the became-invisible notifications of renderers no camera saw.
    virtual void NotifyInvisible() = 0;
    // Removes the renderers added for this frame only.
    virtual void ClearIntermediateRenderers() = 0;
    // Runs the update functions of every renderer type and the probe updates after them.
    virtual void UpdateAllRenderers() = 0;
    // A new level starts every renderer kind's per-level state afresh.
    virtual void ResetAfterLevelLoad() = 0;
};

extern Slot<IRendererScene> gRendererScene;
