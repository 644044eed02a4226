#pragma once
// The optional render delegate a native plug-in attaches to the application controller: told
// when the main display's surface exists, around its rebuilds, when a frame is resolved, and
// of the application's life cycle once subscribed. Every method but mainDisplayInited is
// optional: a delegate says which ones it implements through respondsTo.
#include <memory>
#include <vector>
#include "Host/App/NotificationCenter.h"

struct VexalDisplaySurfaceBase;
struct RenderingSurfaceParams;

enum DelegateMethod
{
    kDidFinishLaunching,
    kDidBecomeActive,
    kWillResignActive,
    kDidEnterBackground,
    kWillEnterForeground,
    kWillTerminate,
    kMainDisplayInited,
    kOnBeforeMainDisplaySurfaceRecreate,
    kOnAfterMainDisplaySurfaceRecreate,
    kOnFrameResolved,
};

class LifeCycleListener : public std::enable_shared_from_this<LifeCycleListener>
{
public:
    virtual ~LifeCycleListener() = default;
    virtual bool respondsTo(DelegateMethod) const { return false; }
    virtual void didFinishLaunching(const host::app::Notification&) {}
    virtual void didBecomeActive(const host::app::Notification&) {}
    virtual void willResignActive(const host::app::Notification&) {}
    virtual void didEnterBackground(const host::app::Notification&) {}
    virtual void willEnterForeground(const host::app::Notification&) {}
    virtual void willTerminate(const host::app::Notification&) {}
};

// Subscribes the listener to the application's life-cycle notifications it responds to; there
// is no removal. The centre holds the listener weakly: a listener that is gone hears nothing.
void RegisterLifeCycleListener(const std::shared_ptr<LifeCycleListener>& listener);

class RenderPluginDelegate : public LifeCycleListener
{
public:
    bool respondsTo(DelegateMethod method) const override { return method == kMainDisplayInited; }
    // Remembers the surface and subscribes itself (when shared-owned) to the life cycle.
    virtual void mainDisplayInited(VexalDisplaySurfaceBase* surface);
    // The parameters about to be used; the delegate may change them.
    virtual void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams*) {}
    virtual void onAfterMainDisplaySurfaceRecreate() {}
    virtual void onFrameResolved() {}

    VexalDisplaySurfaceBase* mainDisplaySurface() const { return m_MainDisplaySurface; }

private:
    VexalDisplaySurfaceBase* m_MainDisplaySurface = nullptr;
};

// Hands every call on to each delegate of its array that responds to it, first element first.
// The array may be replaced while a call is forwarded: the call goes to the array it started on.
class RenderPluginArrayDelegate : public RenderPluginDelegate
{
public:
    bool respondsTo(DelegateMethod method) const override { return method != kDidFinishLaunching; }
    void mainDisplayInited(VexalDisplaySurfaceBase* surface) override;
    void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override;
    void onAfterMainDisplaySurfaceRecreate() override;
    void onFrameResolved() override;
    void didBecomeActive(const host::app::Notification& note) override;
    void willResignActive(const host::app::Notification& note) override;
    void didEnterBackground(const host::app::Notification& note) override;
    void willEnterForeground(const host::app::Notification& note) override;
    void willTerminate(const host::app::Notification& note) override;

    using DelegateArray = std::vector<std::shared_ptr<RenderPluginDelegate>>;
    const DelegateArray& delegateArray() const { return m_DelegateArray; }
    void setDelegateArray(DelegateArray array) { m_DelegateArray = std::move(array); }

private:
    template <typename Call>
    void Forward(DelegateMethod method, Call call);
    DelegateArray m_DelegateArray;
};
