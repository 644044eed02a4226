#pragma once
// The Metal device's tests: a stand-in main display over a host GPU made from a scripted
// profile, and a fixture that makes the device through its creation entry and takes it down.
#include <gtest/gtest.h>
#include <optional>
#include "Host/Metal/MetalCommands.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalMainDisplay.h"
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

struct FakeMetalDisplay : IMetalMainDisplay
{
    host::metal::Ref<host::metal::Device> device;
    host::metal::Ref<host::metal::CommandQueue> mainQueue, drawableQueue;
    RenderSurfaceBase color{}, depth{};
    int32_t presents = 0, frameEnds = 0, frameStarts = 0;
    int32_t osVersion = 120000;
    uint64_t memoryMB = 3000;
    int32_t gamut = 0;
    bool hasDevice = true;

    void Make(const host::metal::DeviceProfile& profile)
    {
        device = host::metal::Device::Create(profile);
        mainQueue = host::metal::Ref<host::metal::CommandQueue>::Adopt(device->newCommandQueue());
        drawableQueue = host::metal::Ref<host::metal::CommandQueue>::Adopt(device->newCommandQueue());
        color.isColor = 1;
        color.width = depth.width = 16;
        color.height = depth.height = 8;
    }
    host::metal::Device* InitRenderingMTL() override { return hasDevice ? device.Get() : nullptr; }
    host::metal::CommandQueue* MainQueue() override { return mainQueue.Get(); }
    host::metal::CommandQueue* DrawableQueue() override { return drawableQueue.Get(); }
    RenderSurfaceBase* ColorSurface() override { return &color; }
    RenderSurfaceBase* DepthSurface() override { return &depth; }
    void CallbackPresent(const VexalFrameStats&) override { ++presents; }
    void EndFrameRendering() override { ++frameEnds; }
    void StartFrameRendering() override { ++frameStarts; }
    int32_t OSVersion() override { return osVersion; }
    uint64_t PhysicalMemoryMB() override { return memoryMB; }
    int32_t DisplayGamut() override { return gamut; }
};

class MetalDeviceTest : public LogCaptureTest
{
protected:
    FakeMetalDisplay display;
    std::optional<ScopedSlotInstall<IMetalMainDisplay>> installed;
    GfxDeviceMetal* metal = nullptr;

    // Makes the device on a host GPU of the profile; false when creation refused.
    bool MakeDevice(const host::metal::DeviceProfile& profile = host::metal::DeviceProfile{})
    {
        display.Make(profile);
        installed.emplace(gMetalMainDisplay, &display);
        GfxDevice* device = CreateMetalGfxDevice();
        metal = static_cast<GfxDeviceMetal*>(device);
        if (metal != nullptr)
            SetRealGfxDevice(metal);
        return metal != nullptr;
    }
    host::metal::Device& Gpu() { return *display.device; }
    void TearDown() override
    {
        if (metal != nullptr)
        {
            Gpu().Worker().Release();
            VX_DELETE(metal, kMemGfxDevice);
            SetRealGfxDevice(nullptr);
        }
        SetMetalDevice(nullptr);
        MetalFrameCounter = 0;
        MetalCompletedFrame = 0;
        GetGraphicsCaps() = GraphicsCaps();
        installed.reset();
        host::metal::ResetClasses();
        LogCaptureTest::TearDown();
    }
    std::vector<std::string> ConsoleTexts()
    {
        std::lock_guard<std::mutex> lock(captureLock);
        std::vector<std::string> texts;
        for (const CapturedLine& line : console)
            texts.push_back(line.text);
        return texts;
    }
    bool ConsoleHas(const std::string& text)
    {
        const std::vector<std::string> texts = ConsoleTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
};
