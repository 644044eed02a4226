#include "Managed/Engine/Canvas/Canvas.h"
#include "Managed/Engine/AtomicEvent.h"

namespace VexalEngine
{
void Canvas::Publish(WillRenderCanvases* listener, bool add) { ChangeListenersAtomically(willRenderCanvases, listener, add); }

void Canvas::SendWillRenderCanvases()
{
    if (WillRenderCanvases* listeners = willRenderCanvases)
        listeners->Invoke();
}
} // namespace VexalEngine

VX_CANVAS_SHARED_INSTANCES(VX_DESCRIBE_INSTANCE)
