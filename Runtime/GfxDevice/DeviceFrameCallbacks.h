#pragma once
// What the device layer calls back around a frame: end-of-frame callbacks registered from any
// thread, the device events the back ends report, and the native rendering plug-ins (none).
#include <cstdint>

// An end-of-frame callback, made with VX_NEW under kMemThread; the queue owns it once
// registered and deletes it after it ran.
class EndOfFrameCallback
{
public:
    virtual void Invoke() = 0;
    virtual ~EndOfFrameCallback() = default;
};
// Any thread. Runs at the end of this frame, or of the next frame with nextFrame set.
void RegisterEndOfFrameCallback(EndOfFrameCallback* callback, bool nextFrame);
void TriggerEndOfFrameCallbacks();

// Called by the graphics back ends; event 0 = the device was initialised.
void InvokeDeviceEventCallbacks(int32_t rendererValue, int32_t deviceEvent);
int32_t GetDeviceEventRendererValue();

// Native rendering plug-ins: nothing registers one in this build.
void InvokeRenderEventCallbacks(int32_t eventID);
int32_t GetRenderingPluginCount();
void CallRenderingPluginCallback(int32_t index, int32_t data);
