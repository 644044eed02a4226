#pragma once
// Base of the GL layer's tests on the scriptable driver: an ES 3.2 driver named "Fake", the log
// captured, and the process-wide capabilities, extension bits and command line put back after.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/MainContextGLES.h"
#include "Runtime/GfxDevice/opengles/ContextRegistryGLES.h"
#include "Runtime/GfxDevice/opengles/GLExtensions.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/FakeGLES.h"
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/CommandLine.h"

// The text the driver records for a call with integer arguments: GLCall("glEnable", {3042}).
inline std::string GLCall(const char* name, std::initializer_list<long long> args)
{
    std::string text = std::string(name) + "(";
    const char* separator = "";
    for (long long arg : args)
    {
        text += separator + std::to_string(arg);
        separator = ", ";
    }
    return text + ")";
}

// A shell display that records what the device asks of it and answers as told.
struct ScriptedMainContext : IMainContextGLES
{
    std::vector<std::string> asked;
    bool queryAnswers = true, lost = false, valid = true;
    bool SetupMainContext(int32_t api) override { return asked.push_back("setup " + std::to_string(api)), false; }
    bool MakeMainContextCurrent() override { return asked.push_back("current"), true; }
    void ClearCurrentContext() override { asked.push_back("clear"); }
    void GetMainSurface(uint32_t& framebuffer, int32_t& width, int32_t& height) override { framebuffer = 0, width = 32, height = 16; }
    void PresentMainDisplay(const GfxFrameStats&) override { asked.push_back("present"); }
    void ReleaseMainSurface() override { asked.push_back("release"); }
    bool IsContextValid() override { return valid; }
    bool CheckContextLost(bool& wasLost) override { return wasLost = lost, queryAnswers; }
};

class GLESDriverTest : public LogCaptureTest
{
protected:
    GraphicsCaps saved = GetGraphicsCaps();
    FakeGLES driver;

    void SetUp() override
    {
        LogCaptureTest::SetUp();
        ClearExtensionBits();
        driver.strings[GL_VENDOR] = "Fake";
        driver.strings[GL_RENDERER] = "Fake";
        driver.SetVersion("OpenGL ES 3.2", 3, 2);
    }
    // Log entries of a type containing the text, and console lines equal to it.
    int Logged(const std::string& text, LogType type) const
    {
        int n = 0;
        for (const CapturedWrite& write : writes)
            n += write.type == type && write.text.find(text) != std::string::npos;
        return n;
    }
    int Printed(const std::string& text) const
    {
        int n = 0;
        for (const CapturedLine& line : console)
            n += line.text == text;
        return n;
    }
    void TearDown() override
    {
        GetGraphicsCaps() = saved;
        ParseCommandLine(0, nullptr);
        ClearExtensionBits();
        LogCaptureTest::TearDown();
    }
};

// The wrapper started on the scriptable driver: initialised at a level and made current, so the
// state cache is valid and the recorded calls start empty.
class GLESContextTest : public GLESDriverTest
{
protected:
    GLWrapperGLES gl;
    ContextRegistryGLES registry;

    void Start(int32_t level)
    {
        gl.Init(registry, level, FakeGLES::Resolve);
        registry.MakeCurrent(gl, kPlatformCurrentContext);
        driver.calls.clear();
    }
    // The calls made by `action` alone.
    template <typename F>
    std::vector<std::string> CallsOf(F action)
    {
        driver.calls.clear();
        action();
        return driver.calls;
    }
    using Calls = std::vector<std::string>;
};
