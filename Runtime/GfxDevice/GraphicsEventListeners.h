#pragma once
// Who hears of graphics events beside the device: stereo rendering tells the listeners when an
// eye's preparation starts (event 1) and ends (event 0), and asks them yes-or-no questions
// (query 8: an eye texture that is the current target still takes the whole texture as the
// camera's rectangle). Nothing in this build registers a listener. Main thread.
#include <cstdint>

class IGraphicsEventListener
{
public:
    virtual ~IGraphicsEventListener() = default;
    virtual void OnGraphicsEvent(int32_t event, int32_t eye) = 0;
    virtual bool OnGraphicsQuery(int32_t query) = 0;
};

namespace GraphicsEventListeners
{
enum : int32_t
{
    kEventEyeEnd = 0,
    kEventEyeBegin = 1,
    kQueryWholeEyeTexture = 8,
    kQueryAny = 1, // the answer is yes when any listener says yes
};

// A listener registered twice is told once.
void Register(IGraphicsEventListener* listener);
void Unregister(IGraphicsEventListener* listener);
// Every listener in registration order.
void Send(int32_t event, int32_t eye);
// Kind kQueryAny: whether any listener answers yes; other kinds answer no.
bool Query(int32_t query, int32_t kind);
} // namespace GraphicsEventListeners
