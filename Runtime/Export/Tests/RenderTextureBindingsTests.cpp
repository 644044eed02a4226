#include <gtest/gtest.h>
#include "Runtime/Graphics/TextureClasses/RenderTextureBindings.h"
#include "Tests/Fixtures/BindingsTestAssembly.h"
#include "Tests/Fixtures/BindingsTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

namespace
{
using namespace bindingtests;

ScriptingObjectPtr WrapperOf(void* native)
{
    auto* wrapper = vexrt::New<EngineObject>();
    wrapper->m_CachedPtr = native;
    return wrapper;
}

class RenderTextureBindingsTest : public testing::Test
{
protected:
    RecordingGfxDevice device;
    RenderTexture* texture = nullptr;
    void SetUp() override
    {
        GetBindingsTestMonoManager();
        SetGfxDevice(&device);
        device.Caps().maxRenderTextureSize = 1024;
        for (uint32_t& usage : device.Caps().formatUsage)
            usage |= 1u << kUsageRender;
        texture = CreateObjectFromCode<RenderTexture>(kInitAfterLoadInstantiate, kMemTexture);
    }
    void TearDown() override
    {
        DeleteObjectInternal(texture);
        SetGfxDevice(nullptr);
    }
};
} // namespace

TEST_F(RenderTextureBindingsTest, PropertiesReachTheTexture)
{
    ScriptingObjectPtr self = WrapperOf(texture);
    RenderTextureBindings::set_width(self, 64);
    RenderTextureBindings::set_depth(self, 24);
    EXPECT_EQ(RenderTextureBindings::get_width(self), 64);
    EXPECT_EQ(texture->GetDescriptor().depthFormat, 2);
    EXPECT_EQ(RenderTextureBindings::get_depth(self), 24);
    RenderTextureBindings::set_depth(self, -5);
    EXPECT_EQ(RenderTextureBindings::get_depth(self), 0);

    RenderTextureDescriptor d = texture->GetDescriptor();
    d.height = 32;
    d.flags &= ~uint32_t(kRTFlagCreatedFromScript);
    RenderTextureBindings::SetRenderTextureDescriptor_Injected(self, &d);
    RenderTextureDescriptor out{};
    RenderTextureBindings::GetDescriptor_Injected(self, &out);
    EXPECT_EQ(out.height, 32);
    EXPECT_NE(out.flags & kRTFlagCreatedFromScript, 0u) << "a descriptor set by script marks the texture";

    RenderBuffer color{};
    RenderTextureBindings::GetColorBuffer_Injected(self, &color);
    EXPECT_TRUE(RenderTextureBindings::IsCreated(self)) << "asking for a buffer creates the texture";
    EXPECT_EQ(color.instanceID, texture->GetInstanceID());
    EXPECT_EQ(color.surface, texture->GetColorSurface());
}

TEST_F(RenderTextureBindingsTest, MisuseRaisesTheScriptsExceptions)
{
    vexrt::Exception* e = RaisedBy([] { RenderTextureBindings::get_width(WrapperOf(nullptr)); });
    EXPECT_EQ(ExceptionClassName(e), "System.NullReferenceException");
    // A destroyed texture has no buffers to hand out, and no surfaces are made for it.
    RenderBuffer buffer{};
    e = RaisedBy([&] { RenderTextureBindings::GetColorBuffer_Injected(WrapperOf(nullptr), &buffer); });
    EXPECT_EQ(ExceptionClassName(e), "System.NullReferenceException");
    e = RaisedBy([&] { RenderTextureBindings::GetDepthBuffer_Injected(WrapperOf(nullptr), &buffer); });
    EXPECT_EQ(ExceptionClassName(e), "System.NullReferenceException");
    RenderBuffer depth{};
    e = RaisedBy([&] { GraphicsRenderTargetBindings::Internal_SetMRTSimple_Injected(nullptr, &depth, 0, -1, 0); });
    EXPECT_EQ(ExceptionClassName(e), "System.ArgumentNullException");
    EXPECT_EQ(ExceptionParamName(e), "color");
}
