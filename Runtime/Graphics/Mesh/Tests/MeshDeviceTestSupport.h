#pragma once
// The recording device as the current device, with the mesh side's device services installed
// around each test; shared geometry is released before the device goes.
#include <cstring>
#include <memory>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/MeshGfxServices.h"
#include "Runtime/Graphics/Mesh/SharedGeometry.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

class MeshDeviceTest : public testing::Test
{
protected:
    // Destroyed in TearDown while the mesh services are still there to free its dynamic VBO.
    std::unique_ptr<RecordingGfxDevice> ownedDevice = std::make_unique<RecordingGfxDevice>();
    RecordingGfxDevice& device = *ownedDevice;

    void SetUp() override
    {
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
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
