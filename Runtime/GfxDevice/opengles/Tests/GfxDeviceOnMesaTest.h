#pragma once
// Base of the device's tests on the host's GL: the device made through CreateGfxDeviceGLES on the
// host's display stand-in, a master ES 3 context and a back buffer (64 x 48 unless a fixture asks
// for another size) whose presented frames are kept (and written as PNG files when VX_TEST_ARTIFACTS names a folder).
#include <gtest/gtest.h>
#include <cstdlib>
#include <optional>
#include <vector>
#include "Host/GL/PngFrameSink.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostMainContextGLES.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/MainContextGLES.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/Slot.h"

inline uint8_t ToByte(float value) { return uint8_t(value * 255.0f + 0.5f); }

// A GLSL program drawing each vertex's colour times the uniform _Color.
inline constexpr char kVertexColourTimesColorSource[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in lowp vec4 in_COLOR0;\nin highp vec4 in_POSITION0;\nout lowp vec4 colour;\n"
    "void main() { colour = in_COLOR0; gl_Position = in_POSITION0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision mediump float;\nuniform lowp vec4 _Color;\nin lowp vec4 colour;\nlayout(location = 0) out lowp vec4 result;\n"
    "void main() { result = colour * _Color; }\n"
    "#endif\n";

class GfxDeviceGLESOnMesaTest : public testing::Test
{
protected:
    explicit GfxDeviceGLESOnMesaTest(int32_t width = 64, int32_t height = 48) : display{width, height} {}

    GraphicsCaps saved = GetGraphicsCaps();
    HostMainContextGLES display;
    std::optional<ScopedSlotInstall<IMainContextGLES>> displayInstall;
    std::optional<ScopedSlotInstall<int32_t()>> apiInstall;
    GfxDevice* device = nullptr;
    std::vector<host::gl::Frame> frames;
    // Without a shell API of 2-5 the device stays at ES 3.1 AEP, where compute and images exist.
    bool atES31AEP = false;

    void SetUp() override
    {
        displayInstall.emplace(gMainContextGLES, &display);
        if (atES31AEP)
            apiInstall.emplace(gSelectedRenderingAPI, [] { return int32_t(0); });
        else
            apiInstall.emplace(gSelectedRenderingAPI, [] { return int32_t(3); });
        host::gl::FrameSink files;
        if (const char* folder = std::getenv("VX_TEST_ARTIFACTS"))
            files = host::gl::MakePngFileSink(folder);
        display.GetSurface().SetFrameSink([this, files](const host::gl::Frame& frame) {
            frames.push_back(frame);
            if (files)
                files(frame);
        });
        device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override
    {
        VX_DELETE(device, kMemGfxDevice);
        GetGraphicsCaps() = saved;
    }
    GfxDeviceGLES& gles() { return *static_cast<GfxDeviceGLES*>(device); }
    // A buffer of the device holding the bytes.
    GfxBuffer* MakeBuffer(uint32_t flags, const void* data, uint32_t size, uint32_t stride)
    {
        GfxBufferDesc desc;
        desc.size = size, desc.target = flags, desc.stride = stride;
        GfxBuffer* buffer = device->CreateBuffer(desc);
        device->UpdateBuffer(buffer, data, size);
        return buffer;
    }
    std::vector<uint8_t> Read(int32_t width, int32_t height)
    {
        std::vector<uint8_t> pixels(size_t(width) * height * 4);
        EXPECT_TRUE(device->CaptureScreenshot(0, 0, width, height, pixels.data()));
        return pixels;
    }
    static void ExpectEverywhere(const std::vector<uint8_t>& pixels, const uint8_t expected[4])
    {
        ASSERT_FALSE(pixels.empty());
        int wrong = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            wrong += pixels[i] != expected[0] || pixels[i + 1] != expected[1] || pixels[i + 2] != expected[2] || pixels[i + 3] != expected[3];
        EXPECT_EQ(wrong, 0) << "first pixel " << int(pixels[0]) << "," << int(pixels[1]) << "," << int(pixels[2]) << "," << int(pixels[3]);
    }
};
