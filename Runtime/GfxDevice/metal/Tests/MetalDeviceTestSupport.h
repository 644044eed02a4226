#pragma once
// The Metal device's tests: a fixture that makes the device through its creation entry over the
// stand-in main display and takes it down.
#include <gtest/gtest.h>
#include <optional>
#include "Host/Metal/MetalCommands.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParamTable.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalMainDisplay.h"
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Tests/Fixtures/FakeMetalDisplay.h"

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
    bool ConsoleStartsWith(const std::string& prefix)
    {
        const std::vector<std::string> texts = ConsoleTexts();
        return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
    }
    bool ConsoleHas(const std::string& text)
    {
        const std::vector<std::string> texts = ConsoleTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
};

// Shader property names for tests that register constant buffers by name.
struct ScopedPropertyNames
{
    ScopedPropertyNames() { InitializeFastPropertyNames(); }
    ~ScopedPropertyNames() { CleanupFastPropertyNames(); }
};
inline ConstantBuffer NamedConstantBuffer(const char* name, int32_t size, int32_t binding, int32_t kind = kConstantBufferOrdinary)
{
    ConstantBuffer buffer;
    buffer.nameId = ResolveFastPropertyName(name).index;
    buffer.size = size;
    buffer.binding = binding;
    buffer.kind = kind;
    return buffer;
}
inline uint64_t NamedConstantBufferKey(const char* name, uint32_t size) { return MakeConstantBufferKey(uint32_t(ResolveFastPropertyName(name).index), size); }

// The recorded commands of a name, in order.
inline std::vector<const host::metal::RecordedCommand*> AllCommands(const std::vector<host::metal::RecordedCommand>& commands, const std::string& name)
{
    std::vector<const host::metal::RecordedCommand*> found;
    for (const host::metal::RecordedCommand& c : commands)
        if (c.name == name)
            found.push_back(&c);
    return found;
}

// A compute buffer of the id holding the bytes.
inline GfxBuffer* MakeComputeBuffer(GfxDevice& device, uint32_t id, const void* data, uint32_t size)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = 0x10;
    desc.computeBufferId = id;
    GfxBuffer* buffer = device.CreateBuffer(desc);
    device.UpdateBuffer(buffer, data, size);
    return buffer;
}

// Every command of the early and the current command buffer, after the GPU ran them.
inline std::vector<host::metal::RecordedCommand> FlushAndCollectCommands(GfxDeviceMetal& device)
{
    host::metal::Ref<host::metal::CommandBuffer> early = device.GetContext().earlyCommandBuffer, current = device.GetContext().currentCommandBuffer;
    device.FlushCommandsAndWait(WaitCompleted);
    std::vector<host::metal::RecordedCommand> all;
    for (const host::metal::Ref<host::metal::CommandBuffer>& buffer : {early, current})
        if (buffer)
            for (const host::metal::RecordedCommand& c : buffer->RecordedCommands())
                all.push_back(c);
    return all;
}
