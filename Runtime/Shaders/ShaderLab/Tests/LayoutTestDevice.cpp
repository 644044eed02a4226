#include "Runtime/Shaders/ShaderLab/Tests/LayoutTestDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

namespace
{
RecordingGfxDevice* gDevice = nullptr;
}

void StartLayoutTestDevice()
{
    gDevice = new RecordingGfxDevice;
    SetGfxDevice(gDevice);
    SetRealGfxDevice(gDevice);
}

void StopLayoutTestDevice()
{
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    delete gDevice;
    gDevice = nullptr;
}
