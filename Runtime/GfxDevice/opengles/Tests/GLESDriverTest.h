#pragma once
// Base of the GL layer's tests on the scriptable driver: an ES 3.2 driver named "Fake", the log
// captured, and the process-wide capabilities, extension bits and command line put back after.
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/opengles/GLExtensions.h"
#include "Runtime/GfxDevice/opengles/Tests/FakeGLES.h"
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/CommandLine.h"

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
    void TearDown() override
    {
        GetGraphicsCaps() = saved;
        ParseCommandLine(0, nullptr);
        ClearExtensionBits();
        LogCaptureTest::TearDown();
    }
};
