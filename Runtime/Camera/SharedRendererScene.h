#pragma once
// The snapshot a camera's drawing works from once culling is done: the render node queue
// built from the visible renderers, and a second queue for the command buffers the camera
// runs at its events. Counted, because render-loop scratch objects keep it alive on the
// render thread after the camera render has returned; the release that reaches 0, on
// whichever thread, destroys it.
#include <cstdint>
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Utilities/SharedObject.h"

class SharedRendererScene : public ThreadSharedObject<SharedRendererScene>
{
public:
    explicit SharedRendererScene(MemLabelId label);
    ~SharedRendererScene() override;

    RenderNodeQueue renderNodeQueue;
    RenderNodeQueue commandBufferNodeQueue;
};
