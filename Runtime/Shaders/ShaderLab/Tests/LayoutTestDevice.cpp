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
    SetRealGfxDevice(gDevice);
}

void StopLayoutTestDevice()
{
    SetRealGfxDevice(nullptr);
    delete gDevice;
    gDevice = nullptr;
}
