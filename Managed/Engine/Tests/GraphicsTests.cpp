#include <gtest/gtest.h>
#include "Managed/Engine/Graphics.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

using namespace VexalEngine;

namespace
{
// The engine's immediate-mode natives over the recording device.
class ManagedGLTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const InternalCallEntry* entries = GetInternalCallEntries();
        for (size_t i = 0; i < GetInternalCallCount(); ++i)
            if (std::strncmp(entries[i].name, "VexalEngine.GL::", 16) == 0)
                vexrt::RegisterInternalCall(entries[i].name, entries[i].function, *entries[i].signature);
    }
    void SetUp() override
    {
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        target.width = target.scaledWidth = 8;
        target.height = target.scaledHeight = 8;
        target.isColor = true;
        RenderTargetSetup setup = {};
        setup.colorCount = 1;
        setup.color[0] = &target;
        device.SetRenderTargets(setup);
        device.SetViewport(RectInt{0, 0, 8, 8});
        device.Caps().forceClearByDrawing = false;
        device.ClearLog();
    }
    void TearDown() override
    {
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }
    RecordingGfxDevice device;
    RenderSurfaceBase target{};
};
} // namespace

TEST_F(ManagedGLTest, ClearTakesDepthOneAndBeginRefusesModesTheEngineDoesNotDraw)
{
    GL::Clear(true, false, Color::Make(0.5f, 0.25f, 1.0f, 1.0f));
    GL::GLClear(false, true, Color::Make(0.5f, 0.25f, 1.0f, 1.0f), 0.5f);
    EXPECT_EQ(device.Table({"Clear"}), (std::vector<std::string>{"Clear(6, (0.5,0.25,1,1), 1, 0)", "Clear(1, (0.5,0.25,1,1), 0.5, 0)"}));

    for (int32_t mode : {3, 6})
    {
        vexrt::Exception* e = managedtests::RaisedBy([&] { GL::Begin(mode); });
        ASSERT_NE(e, nullptr) << mode;
        EXPECT_EQ(managedtests::ClassNameOf(e), "System.ArgumentException");
        EXPECT_EQ(managedtests::MessageOf(e), "Invalid mode for GL.Begin: " + std::to_string(mode));
    }
    EXPECT_EQ(device.Count("ImmediateBegin"), 0);
    GL::Begin(4);
    GL::End();
    const std::vector<std::string> begun = device.Table({"ImmediateBegin"});
    ASSERT_EQ(begun.size(), 1u);
    EXPECT_EQ(begun[0].rfind("ImmediateBegin(0, ", 0), 0u) << begun[0]; // triangles
}

namespace graphicsshortforms
{
std::string gCalls;
void RecordTexCoord(float x, float y, float z) { gCalls += "TexCoord3(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + ") "; }
void RecordTargets(ScriptingArrayPtr, ::RenderBuffer*, int32_t mip, int32_t face, int32_t slice)
{
    gCalls += "SetMRT(" + std::to_string(mip) + "," + std::to_string(face) + "," + std::to_string(slice) + ") ";
}
void RecordBlit(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, int32_t pass, ScriptingBool last)
{
    gCalls += "BlitMaterial(" + std::to_string(pass) + "," + std::to_string(int(last)) + ") ";
}
} // namespace graphicsshortforms

TEST(ManagedGraphicsShortForms, PassTheirFixedDefaults)
{
    using namespace graphicsshortforms;
    vexrt::ScopedInternalCalls fakes;
    vexrt::RegisterInternalCall(icalls::GL_TexCoord3.Signature(), &RecordTexCoord);
    vexrt::RegisterInternalCall(icalls::Graphics_Internal_SetMRTSimple_Injected.Signature(), &RecordTargets);
    vexrt::RegisterInternalCall(icalls::Graphics_Internal_BlitMaterial.Signature(), &RecordBlit);
    gCalls.clear();
    GL::TexCoord2(0.5f, 0.25f);
    Graphics::SetRenderTarget(RenderBufferArray::New(1), VexalEngine::RenderBuffer{});
    Graphics::Blit(nullptr, nullptr, nullptr, 2);
    EXPECT_EQ(gCalls, "TexCoord3(0.500000,0.250000,0.000000) SetMRT(0,-1,0) BlitMaterial(2,1) ");
}
