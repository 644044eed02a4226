#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CameraTextureFormat.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Graphics/TextureClasses/RenderTextureServices.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

namespace
{
class CameraStackTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        savedCaps = GetGraphicsCaps();
        GetGraphicsCaps().hasMultiSampleRenderTargets = true;
        GetGraphicsCaps().activeTier = 1;
        s_Samples = 1;
    }
    void TearDown() override
    {
        GetGraphicsCaps() = savedCaps;
        CameraTest::TearDown();
    }
    // The single stack of one camera, begun as the display's first.
    CameraStackRenderingState Begin(Camera& c)
    {
        dynamic_array<Camera*> list(kMemTempAlloc);
        list.push_back(&c);
        dynamic_array<CameraStack> stacks(kMemTempAlloc);
        BuildCameraStacks(list, stacks);
        CameraStackRenderingState state;
        BeginCameraStack(state, stacks[0], true);
        return state;
    }
    static int32_t Samples() { return s_Samples; }
    static inline int32_t s_Samples = 1;
    GraphicsCaps savedCaps;
    ScopedTestHook<QualityAntiAliasingQuery> installQuality{gQualityAntiAliasingHook, &Samples};
};

TEST_F(CameraStackTest, OnlyNeighboursWithEqualKeysShareAStack)
{
    Camera& a = MakeCamera("a");
    Camera& b = MakeCamera("b");
    Camera& a2 = MakeCamera("a2");
    Camera& off = MakeCamera("off");
    b.SetNormalizedViewportRect(Rectf{0, 0, 0.5f, 1});
    off.SetEnabled(false);
    dynamic_array<Camera*> list(kMemTempAlloc);
    for (Camera* c : {&a, &b, &a2, &off})
        list.push_back(c);
    list.push_back(nullptr); // a destroyed camera
    dynamic_array<CameraStack> stacks(kMemTempAlloc);
    BuildCameraStacks(list, stacks);
    ASSERT_EQ(stacks.size(), 3u);
    EXPECT_EQ(stacks[0].cameras[0], a.GetInstanceID());
    EXPECT_EQ(stacks[1].cameras[0], b.GetInstanceID());
    EXPECT_EQ(stacks[2].cameras[0], a2.GetInstanceID());
    EXPECT_EQ(stacks[2].cameras.size(), 1u);

    b.SetNormalizedViewportRect(Rectf{0, 0, 1, 1});
    BuildCameraStacks(list, stacks);
    ASSERT_EQ(stacks.size(), 1u);
    EXPECT_EQ(stacks[0].cameras.size(), 3u);
}

TEST_F(CameraStackTest, HDRNeedsTheTierAndMSAANeedsSamples)
{
    GraphicsSettings& settings = MakeGraphicsSettings();
    Camera& c = MakeCamera("c"); // HDR and MSAA allowed by default
    // The tier forbids HDR, the quality level has one sample: straight to the back buffer.
    EXPECT_EQ(Begin(c).targetType, kStackTargetBackBuffer);
    settings.GetTierSettings(1).useHDR = true;
    CameraStackRenderingState hdr = Begin(c);
    EXPECT_TRUE(hdr.hdr);
    EXPECT_EQ(hdr.targetType, kStackTargetIntermediate);
    settings.GetTierSettings(1).useHDR = false;

    // Four samples: MSAA asked renders to the back buffer, not asked needs an intermediate.
    s_Samples = 4;
    CameraStackRenderingState msaa = Begin(c);
    EXPECT_TRUE(msaa.msaa);
    EXPECT_EQ(msaa.targetType, kStackTargetBackBuffer);
    const_cast<CameraState&>(c.GetState()).m_AllowMSAA = 0;
    EXPECT_EQ(Begin(c).targetType, kStackTargetIntermediate);
}

TEST_F(CameraStackTest, ADeferredCameraWithAMultisampledTargetUsesAnIntermediate)
{
    Camera& c = MakeCamera("c");
    const_cast<CameraState&>(c.GetState()).m_RenderingPath = 3;
    c.SetTargetTextureInternal(&MakeTexture(64, 64, 0, 4));
    CameraStackRenderingState s = Begin(c);
    EXPECT_TRUE(s.deferred);
    EXPECT_EQ(s.targetType, kStackTargetIntermediate);
    // The last camera resolves to its own target; earlier ones to the intermediate.
    s.currentCamera = &c;
    EXPECT_EQ(GetCameraStackTarget(s, false), c.GetTargetTexture());
    EXPECT_EQ(GetCameraStackTarget(s, true), nullptr) << "not allocated yet";

    const_cast<CameraState&>(c.GetState()).m_RenderingPath = 1;
    EXPECT_EQ(Begin(c).targetType, kStackTargetCamera);
}

TEST(CameraStackSamples, QualitySamplesAreClampedAndNeedTheDevice)
{
    GraphicsCaps saved = GetGraphicsCaps();
    static int32_t samples;
    samples = 16; // set on every run: the hook reads the static
    ScopedTestHook<QualityAntiAliasingQuery> installed(gQualityAntiAliasingHook, [] { return samples; });
    GetGraphicsCaps().hasMultiSampleRenderTargets = true;
    EXPECT_EQ(GetQualityMSAASamples(), 8);
    samples = 0;
    EXPECT_EQ(GetQualityMSAASamples(), 1);
    samples = 4;
    EXPECT_EQ(GetQualityMSAASamples(), 4);
    GetGraphicsCaps().hasMultiSampleRenderTargets = false;
    EXPECT_EQ(GetQualityMSAASamples(), 1);
    GetGraphicsCaps() = saved;
}

TEST_F(CameraStackTest, IntermediateIsTakenOnceWithTheCameraDescriptorAndReleasedAtTheEnd)
{
    Camera& c = MakeCamera("c");
    c.SetDepthTextureMode(0);
    const_cast<CameraState&>(c.GetState()).m_ForceIntoRT = 1;
    Object& pooled = MakeTexture(8, 8);
    textures.pool.push_back(&pooled);
    CameraStackRenderingState s = Begin(c);
    ASSERT_EQ(s.targetType, kStackTargetIntermediate);
    s.currentCamera = &c;
    EXPECT_EQ(EnsureCameraStackTarget(s), &pooled);
    EXPECT_EQ(EnsureCameraStackTarget(s), &pooled);
    ASSERT_EQ(textures.temporaries.size(), 1u);
    const RenderTextureDescriptor& d = textures.temporaries[0];
    EXPECT_EQ(d.width, -1);
    EXPECT_EQ(d.height, -1);
    EXPECT_EQ(d.antiAliasing, 1);
    EXPECT_EQ(d.depthFormat, 2);
    EXPECT_EQ(d.flags, 0x86u);
    EndCameraStack(s);
    EXPECT_EQ(textures.released, (std::vector<Object*>{&pooled}));
    EXPECT_FALSE(s.intermediate.IsAllocated());
}

TEST_F(CameraStackTest, AStereoIntermediateTakesOneTextureForAViewThatAsksForOneAndIsNotRetaken)
{
    Camera& c = MakeCamera("c");
    CameraStackRenderingState s = Begin(c);
    s.targetType = kStackTargetStereoIntermediate;
    s.currentCamera = &c;
    Object& second = MakeTexture(8, 8);
    // Without an XR device the descriptor is the single view's: one texture, and a pool that
    // failed to give it leaves the pair allocated but empty until the stack ends.
    textures.pool = {nullptr, &second};
    EXPECT_EQ(EnsureCameraStackTarget(s), nullptr);
    EXPECT_EQ(EnsureCameraStackTarget(s), nullptr);
    ASSERT_EQ(textures.temporaries.size(), 1u) << "one eye asked for, once";
    EXPECT_EQ(textures.temporaries[0].usageMode, 0);
    EXPECT_TRUE(s.intermediate.IsAllocated());
    EndCameraStack(s);
    EXPECT_FALSE(s.intermediate.IsAllocated());
    EXPECT_TRUE(textures.released.empty());
}

TEST_F(CameraStackTest, BuiltinTemporariesAreKeptByTypeAndTypeOneIsTheActiveTexture)
{
    Camera& c = MakeCamera("c");
    CameraStackRenderingState s = Begin(c);
    Object& active = MakeTexture(4, 4);
    textures.active = &active;
    EXPECT_EQ(CreateBuiltinTemporary(s, kBuiltinTemporaryActive, 16, 16, 2, 0, 0, 0, 1), &active);
    EXPECT_TRUE(textures.temporaries.empty());

    Object& depth = MakeTexture(16, 16);
    textures.pool.push_back(&depth);
    EXPECT_EQ(CreateBuiltinTemporary(s, 3, 16, 16, 2, 0, 0, 0, 1), &depth);
    EXPECT_EQ(CreateBuiltinTemporary(s, 3, 32, 32, 2, 0, 0, 0, 1), &depth) << "a filled slot is returned unchanged";
    EXPECT_EQ(GetBuiltinTemporary(s, 3), &depth);
    EXPECT_EQ(textures.temporaries.size(), 1u);

    ScopedLogCapture log;
    EXPECT_EQ(CreateBuiltinTemporary(s, 4, 20, 10, 3, 7, 0, 0, 1), nullptr);
    EXPECT_EQ(log.Count("Failed to create temporary builtin render texture (type 4 size 20x10 color format 7 depth format 3)"), 1);
    EndCameraStack(s);
    EXPECT_EQ(GetBuiltinTemporary(s, 3), nullptr);
    EXPECT_EQ(textures.released, (std::vector<Object*>{&depth}));
}

TEST_F(CameraStackTest, AStackWithoutColourClearOnlyForIntermediates)
{
    Camera& c = MakeCamera("c");
    c.SetClearFlags(kCameraClearDepth);
    CameraStackRenderingState s = Begin(c);
    s.currentCamera = &c;
    EXPECT_FALSE(StackStartsWithoutColorClear(s)) << "the back buffer";
    s.targetType = kStackTargetIntermediate;
    EXPECT_TRUE(StackStartsWithoutColorClear(s));
    c.SetClearFlags(kCameraClearSolidColor);
    EXPECT_FALSE(StackStartsWithoutColorClear(s));
}

TEST_F(CameraStackTest, AScopeMakesTheCameraCurrentAndPutsTheOuterOneBack)
{
    Camera& outer = MakeCamera("outer");
    Camera& inner = MakeCamera("inner", 0, true);
    RenderManager& manager = GetRenderManager();
    CameraStackRenderingState outerState;
    manager.SetCurrentCamera(&outer, &outerState);
    {
        CameraStackScope scope(inner);
        EXPECT_EQ(manager.GetCurrentCamera(), &inner);
        EXPECT_EQ(manager.GetCurrentCameraStack(), &scope.GetState());
        EXPECT_TRUE(scope.GetState().firstStack);
        EXPECT_EQ(scope.GetState().lastCamera, &inner);
    }
    EXPECT_EQ(manager.GetCurrentCamera(), &outer);
    EXPECT_EQ(manager.GetCurrentCameraStack(), &outerState);
    manager.SetCurrentCamera(nullptr, nullptr);
}
TEST_F(CameraStackTest, AGrabAsksTheCurrentCameraForTheFormatItsIntermediateTakes)
{
    IRenderTextureCameras* cameras = gRenderTextureCameras.Get();
    ASSERT_NE(cameras, nullptr);
    RenderManager& manager = GetRenderManager();
    int32_t format = -1;
    bool defaultHDR = true, dynamic = false;
    manager.SetCurrentCamera(nullptr, nullptr);
    EXPECT_FALSE(cameras->GetCurrentCameraIntermediate(format, defaultHDR, dynamic)) << "no camera, no grab";
    Camera& c = MakeCamera("grabbing");
    const_cast<CameraState&>(c.GetState()).m_AllowDynamicResolution = 1;
    manager.SetCurrentCamera(&c, nullptr);
    ASSERT_TRUE(cameras->GetCurrentCameraIntermediate(format, defaultHDR, dynamic));
    EXPECT_EQ(format, ChooseCameraRenderTextureFormat(false, false, kCameraFormatAllowDefault)) << "a camera without HDR";
    EXPECT_TRUE(dynamic);
    manager.SetCurrentCamera(nullptr, nullptr);
}
} // namespace
