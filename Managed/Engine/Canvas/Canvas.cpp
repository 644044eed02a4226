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
