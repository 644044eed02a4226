#include "PlatformDependent/iPhonePlayer/iPhoneTouches.h"
#include <algorithm>
#include <cstdio>
#include <set>
#include "Classes/ShellEngine.h"
#include "Classes/UI/VexalView.h"
#include "Classes/VexalAppController.h"
#include "Classes/iPhone_Sensors/iPhoneMotion.h"
#include "Classes/iPhone_Sensors/iPhoneJoysticks.h"
#include "Host/App/Application.h"
#include "Host/App/Views.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/iPhoneNewInput.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/InputPlatform.h"
#include "Runtime/Logging/LogAssert.h"

using host::app::Point;
using host::app::View;
using host::input::TouchRef;

namespace iphone
{

namespace
{
enum : uint32_t
{
    kMaxTouches = 128
};
enum : int32_t
{
    kBegan = 0,
    kMoved = 1,
    kStationary = 2,
    kEnded = 3,
    kCanceled = 4,
    kIndirect = 1,
    kStylus = 2,
};

struct TouchSlot
{
    Touch touch;
    TouchRef platformTouch;
    uint32_t lastFrame = 0;
    double timestamp = 0;
    int32_t deferredPhase = 0;
};

bool IsEndPhase(int32_t phase) { return phase == kEnded || phase == kCanceled; }

struct TouchState
{
    TouchSlot live[kMaxTouches];
    uint32_t usedSlotCount = 0;
    TouchSlot snapshot[kMaxTouches];
    uint32_t snapshotCount = 0;
    uint32_t touchFrame = 1;
    bool legacyInputEnabled = true;
    bool preciseTouchesEnabled = false;
    std::set<View*> ignoredViews, mainViewViews;
    // This host's screen reports no force touch; the stylus follows the device model.
    bool capabilitiesKnown = false;
    bool forceTouchAvailable = false, stylusSupported = false;
};
TouchState gTouches;

TouchState& Capable()
{
    if (!gTouches.capabilitiesKnown)
    {
        gTouches.capabilitiesKnown = true;
        gTouches.stylusSupported = DeviceSupportsStylus();
    }
    return gTouches;
}

void ClearSlots()
{
    TouchState& s = gTouches;
    s.usedSlotCount = 0;
    s.snapshotCount = 0;
    for (uint32_t i = 0; i < kMaxTouches; ++i)
    {
        TouchSlot& slot = s.live[i];
        slot = TouchSlot();
        slot.touch = Touch();
        slot.touch.fingerId = (int32_t)i;
        slot.touch.phase = kCanceled;
        s.snapshot[i].platformTouch.reset();
    }
}

void ResetSlot(TouchSlot& slot, int32_t phase)
{
    Touch& t = slot.touch;
    t.positionDelta = Vector2f(0, 0);
    t.timeDelta = 0;
    t.tapCount = 0;
    slot.deferredPhase = 0;
    t.altitudeAngle = t.azimuthAngle = 0;
    t.pressure = t.maximumPossiblePressure = 1.f;
    t.phase = phase;
}

void ScreenSize(float& width, float& height)
{
    if (TouchScreenSizeQuery* query = gTouchScreenSizeQueryHook.Resolve(nullptr))
        return query(width, height);
    ScreenManagerIPhone& screen = GetScreenManagerIPhone();
    if (screen.GetWidth() > 0 && screen.GetHeight() > 0)
    {
        width = (float)screen.GetWidth();
        height = (float)screen.GetHeight();
        return;
    }
    // Before the screen manager knows its size: the view's own pixels.
    View* view = GetTouchMainView();
    width = height = 0;
    if (!view)
        return;
    width = (float)(view->GetBounds().size.width * view->GetContentScaleFactor());
    height = (float)(view->GetBounds().size.height * view->GetContentScaleFactor());
}

// The engine's touch table over the frame snapshot.
class SnapshotTouchTable final : public ITouchTable
{
public:
    int32_t GetTouchCount() override { return (int32_t)iphone::GetTouchCount(); }
    int32_t GetPressedTouchCount() override { return GetActiveTouchCount(); }
    bool GetTouch(int32_t index, TouchRecord& out) override
    {
        Touch touch;
        if (index < 0 || !iphone::GetTouch((uint32_t)index, touch))
            return false;
        out.position = touch.position;
        out.tapCount = touch.tapCount;
        out.phase = touch.phase;
        out.type = touch.type;
        return true;
    }
};
SnapshotTouchTable gTouchTable;

void QueueGUITouchEvents(const TouchSet& changed)
{
    View* mainView = GetTouchMainView();
    float width, height;
    ScreenSize(width, height);
    for (const TouchRef& touch : changed)
    {
        InputEvent event(0);
        if (touch->phase == kBegan)
            event.rawType = InputEvent::kMouseDown, event.clickCount = 1;
        else if (IsEndPhase(touch->phase))
            event.rawType = InputEvent::kMouseUp, event.clickCount = 1;
        else if (touch->phase == kMoved)
            event.rawType = InputEvent::kMouseDrag;
        else
            continue;
        event.button = 0;
        const Vector2f p = ConvertTouchLocation({touch->locationX, touch->locationY}, mainView);
        event.mousePosition = Vector2f(p.x, height - p.y);
        event.pressure = touch->type == kStylus || Capable().forceTouchAvailable ? (float)touch->force : 1.f;
        GetGUIEventManager().QueueEvent(event);
    }
}

TouchSlot* FindSlot(const TouchRef& touch)
{
    TouchState& s = gTouches;
    for (uint32_t i = 0; i < s.usedSlotCount; ++i)
    {
        TouchSlot& slot = s.live[i];
        if (slot.platformTouch == touch && slot.deferredPhase == 0 && (slot.lastFrame < s.touchFrame || !IsEndPhase(slot.touch.phase)))
            return &slot;
    }
    for (uint32_t i = 0; i < kMaxTouches; ++i)
    {
        TouchSlot& slot = s.live[i];
        if (!slot.platformTouch)
        {
            slot.platformTouch = touch;
            s.usedSlotCount = std::max(s.usedSlotCount, i + 1);
            return &slot;
        }
    }
    ErrorString("Out of free touches!");
    return nullptr;
}
} // namespace

Point ConvertPointBetweenViews(Point point, const View* from, const View* to)
{
    auto toWindow = [](Point p, const View* v) {
        for (; v; v = v->GetSuperview())
        {
            p.x += v->GetFrame().origin.x - v->GetBounds().origin.x;
            p.y += v->GetFrame().origin.y - v->GetBounds().origin.y;
        }
        return p;
    };
    if (from == to || !from || !to)
        return point;
    const Point inWindow = toWindow(point, from);
    const Point origin = toWindow({0, 0}, to);
    return {inWindow.x - origin.x, inWindow.y - origin.y};
}

Vector2f ConvertTouchLocation(Point location, const View* boundsView)
{
    float width, height;
    ScreenSize(width, height);
    const float boundsWidth = boundsView ? (float)boundsView->GetBounds().size.width : 0.f;
    const float boundsHeight = boundsView ? (float)boundsView->GetBounds().size.height : 0.f;
    if (boundsWidth <= 0 || boundsHeight <= 0)
        return Vector2f(0, 0);
    return Vector2f(width * ((float)location.x / boundsWidth), height * (1.f - (float)location.y / boundsHeight));
}

TestHook<View> gTouchMainViewHook;

View* GetTouchMainView()
{
    if (View* installed = gTouchMainViewHook.Resolve(nullptr))
        return installed;
    VexalAppController* app = GetAppController();
    return app ? app->vexalView() : nullptr;
}

TestHook<TouchScreenSizeQuery> gTouchScreenSizeQueryHook;

void SetTouchCapabilities(bool forceTouchAvailable, bool stylusSupported)
{
    gTouches.capabilitiesKnown = true;
    gTouches.forceTouchAvailable = forceTouchAvailable;
    gTouches.stylusSupported = stylusSupported;
}

void SendTouchesBegan(const TouchSet& changed, const AllTouches& all) { RecordTouches(changed, all); }
void SendTouchesMoved(const TouchSet& changed, const AllTouches& all) { RecordTouches(changed, all); }
void SendTouchesEnded(const TouchSet& changed, const AllTouches& all) { RecordTouches(changed, all); }
void SendTouchesCancelled(const TouchSet& changed, const AllTouches& all) { RecordTouches(changed, all); }

void RecordTouches(const TouchSet& changed, const AllTouches& all)
{
    SendNewInputTouches(changed, all);
    TouchState& s = gTouches;
    if (!s.legacyInputEnabled)
    {
        QueueGUITouchEvents(changed);
        return;
    }
    View* mainView = GetTouchMainView();
    for (const TouchRef& platform : changed)
    {
        View* touchView = static_cast<View*>(platform->view);
        if (s.ignoredViews.count(touchView))
            continue;
        TouchSlot* slot = FindSlot(platform);
        if (!slot)
            continue;
        Touch& t = slot->touch;
        const int32_t phase = platform->phase;
        if (phase == kBegan)
        {
            slot->timestamp = platform->timestamp;
            ResetSlot(*slot, phase);
        }
        else if (slot->lastFrame < s.touchFrame)
            ResetSlot(*slot, phase);
        else if (IsEndPhase(phase))
        {
            if (t.phase == kBegan)
                slot->deferredPhase = phase;
            else
                t.phase = phase;
        }
        else if (phase == kMoved && t.phase == kStationary)
            t.phase = kMoved;

        View* reference = s.mainViewViews.count(touchView) ? mainView : touchView;
        t.type = platform->type;
        // This host's touches carry one location; precise and plain locations coincide.
        const bool precise = s.preciseTouchesEnabled && Capable().stylusSupported && t.type == kStylus;
        const Point location = ConvertPointBetweenViews({platform->locationX, platform->locationY}, touchView, reference);
        const Point previous = ConvertPointBetweenViews({platform->previousX, platform->previousY}, touchView, reference);
        if (precise)
        {
            t.azimuthAngle = (float)platform->azimuthAngle;
            t.altitudeAngle = (float)platform->altitudeAngle;
        }
        t.position = ConvertTouchLocation(location, reference);
        t.rawPosition = Vector2f((float)location.x, (float)location.y);
        t.positionDelta = t.positionDelta + (t.position - ConvertTouchLocation(previous, reference));
        t.radius = (float)platform->majorRadius;
        t.radiusVariance = (float)platform->majorRadiusTolerance;
        t.tapCount = platform->tapCount;
        t.timeDelta += (float)std::max(0.0, platform->timestamp - slot->timestamp);
        slot->timestamp = platform->timestamp;
        slot->lastFrame = s.touchFrame;
        if (t.type == kStylus || Capable().forceTouchAvailable)
        {
            t.pressure = (float)platform->force;
            t.maximumPossiblePressure = (float)platform->maximumPossibleForce;
        }
    }
    // Touches the platform dropped without an end callback.
    for (uint32_t i = 0; i < s.usedSlotCount; ++i)
    {
        TouchSlot& slot = s.live[i];
        if (!slot.platformTouch || IsEndPhase(slot.touch.phase) || IsEndPhase(slot.deferredPhase))
            continue;
        if (all.count(slot.platformTouch) == 0)
            slot.touch.phase = kCanceled;
    }
}

void CommitTouchFrame()
{
    TouchState& s = gTouches;
    if (!s.legacyInputEnabled)
        return;
    const uint32_t frame = s.touchFrame;
    for (uint32_t i = 0; i < s.usedSlotCount; ++i)
    {
        TouchSlot& slot = s.live[i];
        if (!slot.platformTouch || slot.lastFrame >= frame || IsEndPhase(slot.touch.phase))
            continue;
        if (IsEndPhase(slot.deferredPhase))
            slot.touch.phase = slot.deferredPhase;
        else
            slot.touch.phase = kStationary;
        slot.deferredPhase = 0;
        slot.touch.positionDelta = Vector2f(0, 0);
        slot.lastFrame = frame;
    }
    uint32_t count = 0;
    for (uint32_t i = 0; i < s.usedSlotCount; ++i)
        if (s.live[i].platformTouch)
            s.snapshot[count++] = s.live[i];
    for (uint32_t i = count; i < s.snapshotCount; ++i)
        s.snapshot[i].platformTouch.reset();
    s.snapshotCount = count;
    s.touchFrame = frame + 1;
    for (uint32_t i = 0; i < s.usedSlotCount; ++i)
        if (IsEndPhase(s.live[i].touch.phase))
            s.live[i].platformTouch.reset();
    while (s.usedSlotCount > 0 && !s.live[s.usedSlotCount - 1].platformTouch)
        --s.usedSlotCount;

    if (InputManager* input = GetInputManagerPtr())
        input->SimulateMouseWithTouches(0);
    UpdateJoysticks();
}

void ResetInput()
{
    gTouches.touchFrame = 1;
    ClearSlots();
    ClearAccelerationEvents();
}

uint32_t GetTouchCount() { return gTouches.snapshotCount; }

bool GetTouch(uint32_t index, Touch& out)
{
    if (index >= gTouches.snapshotCount)
        return false;
    out = gTouches.snapshot[index].touch;
    return true;
}

int GetActiveTouchCount()
{
    int count = 0;
    for (uint32_t i = 0; i < gTouches.snapshotCount; ++i)
    {
        const TouchSlot& slot = gTouches.snapshot[i];
        if (slot.platformTouch && !IsEndPhase(slot.touch.phase) && slot.touch.type != kIndirect)
            ++count;
    }
    return count;
}

bool IsMousePresent() { return false; }

bool IsMultiTouchEnabled()
{
    View* view = GetTouchMainView();
    return view && view->IsMultipleTouchEnabled();
}

bool IsTouchPressureSupported() { return Capable().forceTouchAvailable || Capable().stylusSupported; }
bool IsForceTouchAvailable() { return Capable().forceTouchAvailable; }
bool IsStylusSupported() { return Capable().stylusSupported; }

void SetViewTouchProcessing(View* view, int mode)
{
    gTouches.ignoredViews.erase(view);
    gTouches.mainViewViews.erase(view);
    if (mode == 0)
        gTouches.ignoredViews.insert(view);
    else if (mode == 1)
        gTouches.mainViewViews.insert(view);
}

void SetPreciseTouchesEnabled(bool enabled) { gTouches.preciseTouchesEnabled = enabled; }

void InitializeInputBackends()
{
    gITouchTable.Install(&gTouchTable);
    if (ShellAsk(GetShellEngine().getEnableNativePlatformBackendsForNewInputSystem, false) && !HasNewInputContext())
    {
        if (!CreateNewInputContext() || !InitializeNewInputContext())
        {
            PrintfConsole("Could not initialize new input system\n");
            ShutdownNewInputContext();
        }
    }
    if (!ShellAsk(GetShellEngine().getDisableOldInputManagerSupport, false))
    {
        gTouches.legacyInputEnabled = true;
        gTouches.touchFrame = 1;
        ClearSlots();
        ClearAccelerationEvents();
    }
    else
        gTouches.legacyInputEnabled = false;
}

void ShutdownInputBackends()
{
    ShutdownNewInputContext();
    if (!gTouches.legacyInputEnabled)
        return;
    ClearSlots();
    ClearAccelerationEvents();
    host::app::Application& application = host::app::Application::Shared();
    if (application.IsGeneratingDeviceOrientationNotifications())
        application.EndGeneratingDeviceOrientationNotifications();
}

uint32_t GetTouchFrame() { return gTouches.touchFrame; }
} // namespace iphone
