#pragma once
// The recording device as the current device, with the mesh side's device services installed
// around each test; shared geometry is released before the device goes, and the device goes
// before the services, which free the dynamic buffer it made through them.
#include <cstring>
#include <memory>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/MeshGfxServices.h"
#include "Runtime/Graphics/Mesh/SharedGeometry.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

class MeshDeviceTest : public testing::Test
{
protected:
    std::unique_ptr<RecordingGfxDevice> ownedDevice = std::make_unique<RecordingGfxDevice>();
    RecordingGfxDevice& device = *ownedDevice;
    // Services the start-up installed stay theirs: a case takes down only what it put up.
    bool installedServices = false;

    void SetUp() override
    {
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        installedServices = !gGfxMeshServices.IsInstalled();
        if (installedServices)
            InstallMeshGfxServices();
        ResetSharedGeometryModeForTests();
        device.ClearLog();
    }
    void TearDown() override
    {
        ReleaseAllSharedGeometry(device);
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        ownedDevice.reset();
        if (installedServices)
            UninstallMeshGfxServices();
    }

    template <class T>
    static std::vector<T> Values(const GfxBuffer* buffer, size_t offset = 0, size_t count = ~size_t(0))
    {
        const std::vector<uint8_t>& bytes = NullGfxDevice::BufferBytes(buffer);
        std::vector<T> out;
        for (size_t at = offset; at + sizeof(T) <= bytes.size() && out.size() < count; at += sizeof(T))
        {
            T v;
            std::memcpy(&v, bytes.data() + at, sizeof(T));
            out.push_back(v);
        }
        return out;
    }
};
