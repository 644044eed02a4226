#include "Managed/Engine/Canvas/Canvas.h"
#include <atomic>

namespace VexalEngine
{
void Canvas::Publish(WillRenderCanvases* listener, bool add)
{
    // Subscriptions from several threads must not lose one another.
    std::atomic_ref<WillRenderCanvases*> slot(willRenderCanvases);
    WillRenderCanvases* seen = slot.load();
    for (;;)
    {
        WillRenderCanvases* next = add ? WillRenderCanvases::Combine(seen, listener) : WillRenderCanvases::Remove(seen, listener);
        if (slot.compare_exchange_weak(seen, next))
            return;
    }
}

void Canvas::SendWillRenderCanvases()
{
    if (WillRenderCanvases* listeners = willRenderCanvases)
        listeners->Invoke();
}
} // namespace VexalEngine
