#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/GfxDevice/ImmediateModePassCache.h"
#include "Runtime/Graphics/Helpers/GLImmediate.h"
#include "Runtime/Graphics/Mesh/Tests/MeshDeviceTestSupport.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
// "Namespace.Class: message" of what the call raised, or empty.
template <class F>
std::string Raised(F&& call)
{
    try
    {
        call();
    }
    catch (const vexrt::ManagedException& e)
    {
        const vexrt::Class* klass = e.Get()->GetClass();
        return std::string(klass->namespaze) + "." + klass->name + ": " +
               ScriptingExceptionGetMessage(reinterpret_cast<ScriptingExceptionPtr>(e.Get())).c_str();
    }
    return "";
}

Matrix4x4f Translation(float x)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m[12] = x;
    return m;
}

class GLImmediateTest : public MeshDeviceTest
{
protected:
    RenderSurfaceBase target{};
    void SetUp() override
    {
        MeshDeviceTest::SetUp();
        // Without the mesh side the device makes no dynamic vertex buffer for its primitives,
        // which would outlive the services that free it.
        UninstallMeshGfxServices();
        ResetGLMatrixStacks();
        target.width = target.scaledWidth = 16;
        target.height = target.scaledHeight = 16;
        target.isColor = true;
        RenderTargetSetup setup = {};
        setup.colorCount = 1;
        setup.color[0] = &target;
        device.SetRenderTargets(setup);
        device.SetViewport(RectInt{0, 0, 16, 16});
        device.Caps().forceClearByDrawing = false;
        device.ClearLog();
    }
    void TearDown() override
    {
        device.SetSinglePassStereo(0);
        ResetGLMatrixStacks();
        InstallMeshGfxServices();
        MeshDeviceTest::TearDown();
    }
};
} // namespace

TEST_F(GLImmediateTest, ASixteenthPushLogsOncePerStackAndSavesNothing)
{
    for (const int32_t stereo : {0, 2})
    {
        ResetGLMatrixStacks();
        device.SetSinglePassStereo(stereo);
        ScopedLogCapture log;
        for (int i = 0; i < 15; ++i)
            GLBindings::PushMatrix();
        EXPECT_EQ(log.Count("Matrix stack"), 0);
        GLBindings::PushMatrix();
        EXPECT_EQ(log.Count("Matrix stack full depth reached"), stereo == 0 ? 3 : 9);
        for (int i = 0; i < kGLStackCount; ++i)
            EXPECT_EQ(GetGLMatrixStack(i).depth, i < kGLStackFirstStereo || stereo != 0 ? 16 : 1) << i;
    }
}

TEST_F(GLImmediateTest, BalancedPushAndPopRestoreTheMatricesAndAnEmptyPopAppliesEntryZero)
{
    {
        ScopedLogCapture log;
        device.SetWorldMatrix(Translation(5));
        GLBindings::PopMatrix();
        EXPECT_EQ(log.Count("Matrix stack empty"), 3);
        EXPECT_EQ(device.GetWorldMatrix()[12], 0.0f) << "nothing pushed: the identity";
    }
    // A new view matrix resets the world matrix, so the view goes first.
    device.SetViewMatrix(Translation(2));
    device.SetWorldMatrix(Translation(1));
    GLBindings::PushMatrix();
    device.SetViewMatrix(Translation(4));
    device.SetWorldMatrix(Translation(3));
    GLBindings::PushMatrix();
    device.SetWorldMatrix(Translation(9));
    GLBindings::PopMatrix();
    EXPECT_EQ(device.GetWorldMatrix()[12], 3.0f);
    EXPECT_EQ(device.GetViewMatrix()[12], 4.0f);
    GLBindings::PopMatrix();
    EXPECT_EQ(device.GetWorldMatrix()[12], 1.0f);
    EXPECT_EQ(device.GetViewMatrix()[12], 2.0f);

    ScopedLogCapture log;
    device.SetWorldMatrix(Translation(7));
    GLBindings::PopMatrix();
    EXPECT_EQ(log.Count("Matrix stack empty"), 3);
    EXPECT_EQ(device.GetWorldMatrix()[12], 1.0f) << "entry 0 keeps the very first push";
    EXPECT_EQ(device.GetViewMatrix()[12], 2.0f);
}

TEST_F(GLImmediateTest, StereoMatricesAreSavedAndRestoredPerEyeAndKind)
{
    device.SetSinglePassStereo(2);
    device.SetStereoMatrix(1, 4, Translation(6));
    GLBindings::PushMatrix();
    device.SetStereoMatrix(1, 4, Translation(8));
    GLBindings::PopMatrix();
    Matrix4x4f restored;
    device.GetStereoMatrix(1, 4, &restored);
    EXPECT_EQ(restored[12], 6.0f);
}

TEST_F(GLImmediateTest, LoadOrthoSetsTheUnitProjectionAndAnIdentityView)
{
    device.SetViewMatrix(Translation(3));
    GLBindings::LoadOrtho();
    const Matrix4x4f& projection = device.GetProjectionMatrix();
    // left 0, right 1, bottom 0, top 1, near -1, far 100.
    EXPECT_FLOAT_EQ(projection.Get(0, 0), 2.0f);
    EXPECT_FLOAT_EQ(projection.Get(1, 1), 2.0f);
    EXPECT_FLOAT_EQ(projection.Get(2, 2), -2.0f / 101.0f);
    EXPECT_FLOAT_EQ(projection.Get(0, 3), -1.0f);
    EXPECT_FLOAT_EQ(projection.Get(1, 3), -1.0f);
    EXPECT_FLOAT_EQ(projection.Get(2, 3), -99.0f / 101.0f);
    EXPECT_EQ(device.GetViewMatrix()[12], 0.0f);

    // With single-pass stereo each eye takes the device projection and identity views.
    device.SetSinglePassStereo(2);
    for (int32_t eye : {0, 1})
        device.SetStereoMatrix(eye, 1, Translation(5));
    GLBindings::LoadOrtho();
    const Matrix4x4f deviceProjection = device.GetDeviceProjectionMatrix();
    for (int32_t eye : {0, 1})
    {
        Matrix4x4f stereo, view;
        device.GetStereoMatrix(eye, 0, &stereo);
        device.GetStereoMatrix(eye, 1, &view);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(stereo[i], deviceProjection[i]) << eye << " " << i;
        EXPECT_EQ(view[12], 0.0f) << eye;
    }
    device.SetSinglePassStereo(0);
}

TEST_F(GLImmediateTest, BeginAcceptsOnlyTheFivePrimitiveModes)
{
    GetImmediateModePassCache().passResult = 0x13;
    for (const int32_t mode : {3, 6, 0, 8})
        EXPECT_EQ(Raised([&] { GLBindings::Begin(mode); }), "System.ArgumentException: Invalid mode for GL.Begin: " + std::to_string(mode));
    EXPECT_EQ(device.Count("ImmediateBegin"), 0) << "refused before the device is touched";
    const int32_t modes[][2] = {{1, 3}, {2, 4}, {4, 0}, {5, 1}, {7, 2}};
    for (const auto& [mode, primitive] : modes)
    {
        device.ClearLog();
        GLBindings::Begin(mode);
        GLBindings::End();
        EXPECT_EQ(device.Table({"ImmediateBegin"}), (std::vector<std::string>{"ImmediateBegin(" + std::to_string(primitive) + ", 19)"}));
    }
    GetImmediateModePassCache() = ImmediateModePassCache{};
}

TEST_F(GLImmediateTest, ClearTakesColourOrDepthWithStencil)
{
    const ColorRGBAf colour(0.5f, 0.25f, 1, 1);
    GLBindings::GLClear_Injected(1, 0, &colour, 0.5f);
    GLBindings::GLClear_Injected(0, 1, &colour, 1.0f);
    EXPECT_EQ(device.Table({"Clear"}), (std::vector<std::string>{"Clear(6, (0.5,0.25,1,1), 0.5, 0)", "Clear(1, (0.5,0.25,1,1), 1, 0)"}));
}
