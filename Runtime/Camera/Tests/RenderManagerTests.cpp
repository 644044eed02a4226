#include "Runtime/Camera/CameraBindings.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/IXRCameraDevice.h"
#include "Runtime/Camera/ScriptableRenderPipelineService.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/GfxDevice/IShaders.h"
#include "Runtime/Misc/ObjectDestruction.h"

namespace
{
typedef std::vector<std::string> Names;

class RenderManagerTest : public CameraTest
{
protected:
    RenderManager& manager = GetRenderManager();
    void Frame()
    {
        manager.RenderOffscreenCameras();
        manager.RenderCameras(0);
    }
};

TEST_F(RenderManagerTest, CamerasRenderInDepthOrderAndEqualDepthsInEnableOrder)
{
    MakeCamera("one", 1);
    MakeCamera("minus", -1);
    MakeCamera("zero", 0);
    MakeCamera("zero again", 0);
    Frame();
    EXPECT_EQ(rendered, (Names{"minus", "zero", "zero again", "one"}));
    EXPECT_EQ(culled, rendered);
    EXPECT_EQ(manager.GetCameraCount(), 4);
}

TEST_F(RenderManagerTest, ChangingTheDepthAloneDoesNotReSort)
{
    Camera& a = MakeCamera("a", 0);
    MakeCamera("b", 1);
    a.SetDepth(2);
    Frame();
    EXPECT_EQ(rendered, (Names{"a", "b"}));
    rendered.clear();
    a.SetEnabled(false);
    a.SetEnabled(true);
    Frame();
    EXPECT_EQ(rendered, (Names{"b", "a"}));
}

Camera* s_ToEnable = nullptr;
Camera* s_ToDisable = nullptr;

TEST_F(RenderManagerTest, ACameraEnabledDuringTheLoopRendersFromTheNextFrame)
{
    MakeCamera("first", 0);
    Camera& late = MakeCamera("late", 5);
    late.SetEnabled(false);
    s_ToEnable = &late;
    s_OnRender = [](Camera&) {
        if (s_ToEnable != nullptr)
            s_ToEnable->SetEnabled(true);
        s_ToEnable = nullptr;
    };
    Frame();
    EXPECT_EQ(rendered, (Names{"first"}));
    EXPECT_TRUE(late.IsAddedToManager());
    rendered.clear();
    Frame();
    EXPECT_EQ(rendered, (Names{"first", "late"}));
}

TEST_F(RenderManagerTest, ACameraDisabledByItsCullIsNotRendered)
{
    Camera& a = MakeCamera("a", 0);
    MakeCamera("b", 1);
    s_ToDisable = &a;
    ScopedTableEdit<CameraRendering> disabling(gCameraRendering, [](CameraRendering& loop) {
        loop.cull = [](Camera& c, CullResults&, uint32_t) {
            if (&c == s_ToDisable)
                c.SetEnabled(false);
        };
    });
    Frame();
    EXPECT_EQ(rendered, (Names{"b"}));
    EXPECT_EQ(manager.GetOnScreenCameras().size(), 1u) << "the removal waited for the loop's end";
}

TEST_F(RenderManagerTest, OffScreenCamerasRenderBeforeOnScreenOnes)
{
    MakeCamera("screen", -10);
    Camera& offscreen = MakeCamera("texture", 10);
    offscreen.SetTargetTextureInternal(&MakeTexture(128, 128));
    manager.RenderOffscreenCameras();
    EXPECT_EQ(rendered, (Names{"texture"}));
    manager.RenderCameras(0);
    EXPECT_EQ(rendered, (Names{"texture", "screen"}));
    rendered.clear();
    manager.RenderCameras(1); // every camera targets display 0
    EXPECT_EQ(rendered, Names{});
}

TEST_F(RenderManagerTest, TheRealtimeProbesTickBeforeTheOffScreenCamerasRender)
{
    Camera& offscreen = MakeCamera("texture", 10);
    offscreen.SetTargetTextureInternal(&MakeTexture(128, 128));
    static Names* s_Rendered;
    s_Rendered = &rendered;
    ScopedTestHook<FrameFunction> tick(gTickReflectionProbesHook, [] { s_Rendered->push_back("probes"); });
    manager.RenderOffscreenCameras();
    EXPECT_EQ(rendered, (Names{"probes", "texture"}));
}

TEST_F(RenderManagerTest, RemovingTheCurrentCameraMakesTheFirstOnScreenCameraCurrent)
{
    Camera& a = MakeCamera("a", 0);
    Camera& b = MakeCamera("b", 1);
    Frame();
    EXPECT_EQ(manager.GetCurrentCamera(), &b) << "the last rendered camera stays current";
    b.SetEnabled(false);
    EXPECT_EQ(manager.GetCurrentCamera(), &a);
    a.SetEnabled(false);
    EXPECT_EQ(manager.GetCurrentCamera(), nullptr);
}

int32_t s_Doomed = 0;
std::vector<Object*> s_Listed;

TEST_F(RenderManagerTest, ACameraDestroyedDuringTheLoopIsListedAsNullInItsSlotThenLeaves)
{
    Camera& a = MakeCamera("a", 0);
    Camera& b = MakeCamera("b", 1);
    Camera& c = MakeCamera("c", 2);
    s_Doomed = b.GetInstanceID();
    s_OnRender = [](Camera&) {
        if (s_Doomed == 0)
            return;
        DestroyObjectHighLevel(Object::IDToPointer(s_Doomed));
        s_Doomed = 0;
        dynamic_array<Object*> listed(size_t(CameraScripting::GetAllCamerasCount()), nullptr, kMemTempAlloc);
        const int32_t written = CameraScripting::GetAllCameras(listed);
        s_Listed.assign(listed.begin(), listed.begin() + written);
    };
    Frame();
    EXPECT_EQ(s_Listed, (std::vector<Object*>{&a, nullptr, &c}));
    EXPECT_EQ(manager.GetCameraCount(), 2) << "gone after the loop";
    EXPECT_EQ(manager.GetOnScreenCameras().size(), 2u);
}

TEST_F(RenderManagerTest, MotionVectorsStoreLastFrameMatricesOnlyWhenAsked)
{
    Camera& c = MakeCamera("c");
    EXPECT_FALSE(manager.AnyCameraNeedsMotionVectors());
    c.SetDepthTextureMode(kDepthTextureDepth | kDepthTextureMotionVectors);
    EXPECT_TRUE(manager.AnyCameraNeedsMotionVectors());
    c.SetEnabled(false);
    EXPECT_FALSE(manager.AnyCameraNeedsMotionVectors());
}

TEST_F(RenderManagerTest, ScreenChangesUpdateImplicitAspectsOfOnScreenCameras)
{
    Camera& onScreen = MakeCamera("on");
    Camera& offScreen = MakeCamera("off");
    offScreen.SetTargetTextureInternal(&MakeTexture(300, 100));
    Camera& fixed = MakeCamera("fixed");
    fixed.SetAspect(3);
    screen.width = 500;
    GlobalCallbacks::Get().screenSizeChanged.Invoke();
    EXPECT_FLOAT_EQ(onScreen.GetAspect(), 1.0f);
    EXPECT_FLOAT_EQ(fixed.GetAspect(), 3.0f);
    EXPECT_FLOAT_EQ(offScreen.GetAspect(), 3.0f); // its texture's, not the screen's
}

TEST_F(RenderManagerTest, ImageFiltersReachTheCamera)
{
    Camera& c = MakeCamera("c");
    IRenderManager* render = gRenderManager.Get();
    ASSERT_EQ(render, &manager);
    EXPECT_EQ(render->GetCameraType(), Camera::GetTypeStatic());
    ImageFilter filter{nullptr, nullptr, 0, kImageFilterAfterOpaque};
    render->AddImageFilter(c, filter);
    EXPECT_TRUE(c.HasImageEffects());
    render->RemoveImageFilter(c, filter);
    EXPECT_FALSE(c.HasImageEffects());
}

// An XR device that records the order of its stack calls.
struct OrderXR : IXRCameraDevice
{
    std::vector<std::string> calls;
    bool RendersStereo(const Camera&) override { return true; }
    bool DrivesFieldOfView() override { return false; }
    float GetFieldOfView() override { return 0; }
    void OnCameraLoaded(Camera&) override {}
    bool ShouldRender() override
    {
        calls.push_back("should render");
        return true;
    }
    bool HasEyeTexture(int32_t) override { return false; }
    Object* GetEyeTexture(int32_t) override { return nullptr; }
    int32_t GetEyeTextureDimension() override { return 2; }
    RenderTextureDescriptor GetEyeTextureDescriptor() override { return RenderTextureDescriptor(); }
    bool CanMultisampleTextureArrays() override { return false; }
    bool CanMultisampleEyeTexture() override { return false; }
    bool HasEyeTextureCapability() override { return true; }
    bool WantsIntermediateFlag() override { return false; }
    bool GetEyeViewport(int32_t, const Rectf&, Rectf&) override { return false; }
    void SetStackForwardRendered(bool forward) override { calls.push_back(forward ? "forward" : "deferred"); }
    void SubmitStereoIntermediate(Object*, Object*, bool isArray) override { calls.push_back(isArray ? "submit array" : "submit"); }
    void SetStackCamera(Camera* c) override { calls.push_back(std::string("stack camera ") + (c ? c->GetGameObjectPtr()->GetName() : "none")); }
    void StackFinished() override { calls.push_back("finished"); }
};

OrderXR* s_OrderXR = nullptr;
void RecordStereoRender(Camera& c, int32_t flags) { s_OrderXR->calls.push_back(std::string("stereo ") + c.GetGameObjectPtr()->GetName() + " " + std::to_string(flags)); }

TEST_F(RenderManagerTest, StereoCamerasGoThroughTheXRDeviceInOrder)
{
    MakeCamera("eye");
    OrderXR xr;
    s_OrderXR = &xr;
    ScopedSlotInstall<IXRCameraDevice> installed(gXRCameraDevice, &xr);
    ScopedTableEdit<CameraRendering> stereo(gCameraRendering, [](CameraRendering& loop) { loop.stereoRender = &RecordStereoRender; });
    manager.RenderCameras(0);
    s_OrderXR = nullptr;
    EXPECT_EQ(rendered, Names{}) << "stereo cameras are not culled and rendered one by one";
    EXPECT_EQ(xr.calls, (Names{"forward", "should render", "stereo eye 4", "submit", "stack camera eye", "finished"}));
}
} // namespace

namespace
{
// A pipeline asset's stand-in: what the camera loops hand it, and a 2D material it may answer.
struct FakePipeline : IScriptableRenderPipeline
{
    bool active = true;
    int32_t spriteMaterial = 0;
    std::vector<Names> lists;
    bool IsActive() override { return active; }
    void RenderCameras(const dynamic_array<Camera*>& cameras) override
    {
        Names& names = lists.emplace_back();
        for (Camera* c : cameras)
            names.push_back(c != nullptr ? c->GetGameObjectPtr()->GetName() : "null");
    }
    int32_t GetDefaultMaterialID(int32_t kind) override { return kind == kDefault2DMaterial ? spriteMaterial : 0; }
};
} // namespace

TEST_F(RenderManagerTest, AnActivePipelineIsHandedEachCameraListInsteadOfTheBuiltinLoops)
{
    FakePipeline pipeline;
    ScopedSlotInstall<IScriptableRenderPipeline> install(gScriptableRenderPipeline, &pipeline);
    Camera& b = MakeCamera("screen b", 1);
    Camera& a = MakeCamera("screen a", 0);
    Camera& texture = MakeCamera("texture", 5);
    texture.SetTargetTextureInternal(&MakeTexture(64, 64));
    EXPECT_TRUE(manager.IsScriptableRenderPipelineActive());
    Frame();
    EXPECT_EQ(pipeline.lists, (std::vector<Names>{{"texture"}, {"screen a", "screen b"}}));
    EXPECT_EQ(culled, Names{});
    EXPECT_EQ(rendered, Names{});

    pipeline.active = false;
    pipeline.lists.clear();
    Frame();
    EXPECT_EQ(pipeline.lists, std::vector<Names>{});
    EXPECT_EQ(rendered, (Names{"texture", "screen a", "screen b"}));

    // Without render-texture cameras the pipeline gets the display's list alone, empty or not.
    pipeline.active = true;
    for (Camera* c : {&texture, &a, &b})
        c->SetEnabled(false);
    pipeline.lists.clear();
    Frame();
    EXPECT_EQ(pipeline.lists, (std::vector<Names>{{}}));
}

TEST_F(RenderManagerTest, TheSpritesDefaultMaterialIsThePipelinesWhenItAnswers)
{
    GraphicsSettings& settings = MakeGraphicsSettings();
    const int32_t builtin = settings.GetSpritesDefaultMaterial(false);
    FakePipeline pipeline;
    ScopedSlotInstall<IScriptableRenderPipeline> install(gScriptableRenderPipeline, &pipeline);
    EXPECT_EQ(settings.GetSpritesDefaultMaterial(false), builtin) << "no answer: the built-in one";
    pipeline.spriteMaterial = 4242;
    EXPECT_EQ(settings.GetSpritesDefaultMaterial(false), 4242);
    EXPECT_EQ(settings.GetSpritesDefaultMaterial(true), 0) << "asked for none";
}

TEST_F(RenderManagerTest, ShaderErrorsAreHandledAfterEachCameraHasRendered)
{
    struct CountingShaders : IShaders
    {
        std::vector<std::string>* rendered = nullptr;
        std::vector<size_t> handledAfter; // how many cameras had rendered at each call
        void SetTimeValues(float) override {}
        void HandleErrors() override { handledAfter.push_back(rendered->size()); }
        void LoadErrorShader() override {}
        void ReleaseErrorShader() override {}
    } shaders;
    shaders.rendered = &rendered;
    ScopedSlotInstall<IShaders> install(gShaders, &shaders);
    MakeCamera("first", 0);
    MakeCamera("second", 1);
    Frame();
    EXPECT_EQ(rendered, (Names{"first", "second"}));
    EXPECT_EQ(shaders.handledAfter, (std::vector<size_t>{1, 2}));
}
