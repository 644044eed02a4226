#include "Classes/RenderPluginDelegate.h"
#include "Host/App/Application.h"
#include "Host/App/LifeCycleNotifications.h"
#include "Host/App/Screens.h"

using host::app::Notification;

namespace
{
struct LifeCycleRow
{
    const char* const* notification;
    DelegateMethod method;
    void (LifeCycleListener::*call)(const Notification&);
};

// The platform's notification and the listener method it calls, in subscription order.
const LifeCycleRow kLifeCycle[] = {
    {&host::app::kApplicationDidFinishLaunchingNotification, kDidFinishLaunching, &LifeCycleListener::didFinishLaunching},
    {&host::app::kApplicationDidBecomeActiveNotification, kDidBecomeActive, &LifeCycleListener::didBecomeActive},
    {&host::app::kApplicationWillResignActiveNotification, kWillResignActive, &LifeCycleListener::willResignActive},
    {&host::app::kApplicationDidEnterBackgroundNotification, kDidEnterBackground, &LifeCycleListener::didEnterBackground},
    {&host::app::kApplicationWillEnterForegroundNotification, kWillEnterForeground, &LifeCycleListener::willEnterForeground},
    {&host::app::kApplicationWillTerminateNotification, kWillTerminate, &LifeCycleListener::willTerminate},
};
} // namespace

void RegisterLifeCycleListener(const std::shared_ptr<LifeCycleListener>& listener)
{
    if (!listener)
        return;
    for (const LifeCycleRow& row : kLifeCycle)
    {
        if (!listener->respondsTo(row.method))
            continue;
        std::weak_ptr<LifeCycleListener> weak = listener;
        host::app::GetDefaultNotificationCenter().AddObserver(*row.notification, [weak, call = row.call](const Notification& note) {
            if (std::shared_ptr<LifeCycleListener> alive = weak.lock())
                ((*alive).*call)(note);
        });
    }
}

void RenderPluginDelegate::mainDisplayInited(VexalDisplaySurfaceBase* surface)
{
    m_MainDisplaySurface = surface;
    RegisterLifeCycleListener(weak_from_this().lock());
}

template <typename Call>
void RenderPluginArrayDelegate::Forward(DelegateMethod method, Call call)
{
    // A delegate may set a new array while it is called.
    const DelegateArray snapshot = m_DelegateArray;
    for (const std::shared_ptr<RenderPluginDelegate>& element : snapshot)
        if (element && element->respondsTo(method))
            call(*element);
}

void RenderPluginArrayDelegate::mainDisplayInited(VexalDisplaySurfaceBase* surface)
{
    RenderPluginDelegate::mainDisplayInited(surface);
    Forward(kMainDisplayInited, [surface](RenderPluginDelegate& d) { d.mainDisplayInited(surface); });
}

void RenderPluginArrayDelegate::onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params)
{
    Forward(kOnBeforeMainDisplaySurfaceRecreate, [params](RenderPluginDelegate& d) { d.onBeforeMainDisplaySurfaceRecreate(params); });
}

void RenderPluginArrayDelegate::onAfterMainDisplaySurfaceRecreate()
{
    Forward(kOnAfterMainDisplaySurfaceRecreate, [](RenderPluginDelegate& d) { d.onAfterMainDisplaySurfaceRecreate(); });
}

void RenderPluginArrayDelegate::onFrameResolved()
{
    Forward(kOnFrameResolved, [](RenderPluginDelegate& d) { d.onFrameResolved(); });
}

#define VX_FORWARD_LIFE_CYCLE(name, method) \
    void RenderPluginArrayDelegate::name(const Notification& note) \
    { \
        Forward(method, [&note](RenderPluginDelegate& d) { d.name(note); }); \
    }
VX_FORWARD_LIFE_CYCLE(didBecomeActive, kDidBecomeActive)
VX_FORWARD_LIFE_CYCLE(willResignActive, kWillResignActive)
VX_FORWARD_LIFE_CYCLE(didEnterBackground, kDidEnterBackground)
VX_FORWARD_LIFE_CYCLE(willEnterForeground, kWillEnterForeground)
VX_FORWARD_LIFE_CYCLE(willTerminate, kWillTerminate)
#undef VX_FORWARD_LIFE_CYCLE
