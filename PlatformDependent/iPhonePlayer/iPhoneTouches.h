#pragma once
// The shell's touch table: platform touch events recorded into 128 slots and committed
// once per frame into the snapshot the engine input reads; input back-end start and stop.
#include <cstdint>
#include <unordered_set>
#include <vector>
#include "Host/App/Geometry.h"
#include "Host/Input/InputDevices.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/TestHook.h"

namespace host::app
{
class View;
}

struct Touch
{
    int32_t fingerId;
    Vector2f position;
    Vector2f rawPosition;
    Vector2f positionDelta;
    float timeDelta;
    int32_t tapCount;
    int32_t phase;
    int32_t type;
    float pressure;
    float maximumPossiblePressure;
    float radius;
    float radiusVariance;
    float altitudeAngle;
    float azimuthAngle;
};

// The engine's own readers of the touch table share these names, hence the namespace.
namespace iphone
{
// The touches an event changed, in the order they are recorded.
typedef std::vector<host::input::TouchRef> TouchSet;
// All touches of an event: only asked whether a touch is among them, so the platform keeps one
// set as touches begin and end and hands it over as it stands.
typedef std::unordered_set<host::input::TouchRef> AllTouches;

void SendTouchesBegan(const TouchSet& changed, const AllTouches& all);
void SendTouchesMoved(const TouchSet& changed, const AllTouches& all);
void SendTouchesEnded(const TouchSet& changed, const AllTouches& all);
void SendTouchesCancelled(const TouchSet& changed, const AllTouches& all);
void RecordTouches(const TouchSet& changed, const AllTouches& all);
void CommitTouchFrame();
void ResetInput();

uint32_t GetTouchCount();
bool GetTouch(uint32_t index, Touch& out);
int GetActiveTouchCount();
bool IsMousePresent();
bool IsMultiTouchEnabled();
bool IsTouchPressureSupported();
bool IsForceTouchAvailable();
bool IsStylusSupported();
void SetViewTouchProcessing(host::app::View* view, int mode);
void SetPreciseTouchesEnabled(bool enabled);
void InitializeInputBackends();
void ShutdownInputBackends();

// The view whose bounds and coordinates touches are converted with: the application
// controller's rendering view unless one is installed (tests).
extern TestHook<host::app::View> gTouchMainViewHook;
host::app::View* GetTouchMainView();
typedef void TouchScreenSizeQuery(float& width, float& height);
// The screen size touches are measured against; the screen manager's unless set (tests).
extern TestHook<TouchScreenSizeQuery> gTouchScreenSizeQueryHook;
// What the device offers (no force touch here; the stylus by device model) unless set.
void SetTouchCapabilities(bool forceTouchAvailable, bool stylusSupported);

// A point in one view's coordinates expressed in another's (both in one window).
host::app::Point ConvertPointBetweenViews(host::app::Point point, const host::app::View* from, const host::app::View* to);
// Location (or previous location) of a touch in the engine's pixels, origin bottom-left,
// through the given view's bounds.
Vector2f ConvertTouchLocation(host::app::Point location, const host::app::View* boundsView);

// The frame counter of the touch commit (1 after a reset).
uint32_t GetTouchFrame();
} // namespace iphone
