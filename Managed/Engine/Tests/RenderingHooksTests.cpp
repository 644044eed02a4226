#include <gtest/gtest.h>
#include "Managed/Engine/RenderingHooks.h"
#include "Managed/Engine/Tests/RenderingTestSupport.h"

using namespace managedtests;
using namespace VexalEngine;
using namespace VexalEngine::Experimental::Rendering;

namespace
{
// Pipeline, asset and reflection system that record what the hooks do to them.
#define VX_MEMBERS_RecordingPipeline(F, S, M, X) \
    F(bool, disposed, FieldAttr::Public) \
    F(int32_t, serial, FieldAttr::Public) \
    X(vexrt::Implements<IRenderPipeline>)
class RecordingPipeline : public vexrt::Object
{
    VX_CLASS(RecordingPipeline, vexrt::Object, "HookTests", "RecordingPipeline", "HookTests.dll", TypeAttr::Public)
    bool get_disposed() { return disposed; }
    void Render(void* context, vexrt::Array* cameras)
    {
        Journal().push_back("Render(pipeline" + std::to_string(serial) + "," + (context ? "context" : "0") + "," +
                            (cameras ? std::to_string(cameras->Length()) + " cameras" : "null") + ")");
    }
};

#define VX_MEMBERS_RecordingAsset(F, S, M, X) \
    F(int32_t, created, FieldAttr::Public) \
    F(int32_t, name, FieldAttr::Public) \
    X(vexrt::Implements<IRenderPipelineAsset>)
class RecordingAsset : public vexrt::Object
{
    VX_CLASS(RecordingAsset, vexrt::Object, "HookTests", "RecordingAsset", "HookTests.dll", TypeAttr::Public)
    static RecordingAsset* Make(int32_t name)
    {
        auto* a = vexrt::New<RecordingAsset>();
        a->name = name;
        return a;
    }
    void DestroyCreatedInstances() { Journal().push_back("Destroy(asset" + std::to_string(name) + ")"); }
    vexrt::Object* CreatePipeline()
    {
        Journal().push_back("Create(asset" + std::to_string(name) + ")");
        auto* p = vexrt::New<RecordingPipeline>();
        p->serial = name * 10 + ++created;
        return p;
    }
};

#define VX_MEMBERS_RecordingReflection(F, S, M, X) \
    F(bool, answer, FieldAttr::Public) \
    X(vexrt::Implements<IScriptableRuntimeReflectionSystem>) \
    X(vexrt::Implements<vexrt::IDisposable>)
class RecordingReflection : public vexrt::Object
{
    VX_CLASS(RecordingReflection, vexrt::Object, "HookTests", "RecordingReflection", "HookTests.dll", TypeAttr::Public)
    bool TickRealtimeProbes() { return answer; }
    void Dispose() { Journal().push_back(answer ? "Dispose(true system)" : "Dispose(false system)"); }
};

class RenderingHooksTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        InstallRenderingFakes();
    }
    void SetUp() override
    {
        Journal().clear();
        RenderPipelineManager::currentAsset = nullptr;
        RenderPipelineManager::currentPipeline = nullptr;
        SupportedRenderingFeatures::set_active(nullptr);
    }
    void TearDown() override { SupportedRenderingFeatures::set_active(nullptr); }
};

TEST_F(RenderingHooksTest, RenderLoopCreatesOnePipelinePerAssetAndReplacesDisposedOnes)
{
    RecordingAsset* first = RecordingAsset::Make(1);
    RenderPipelineManager::DoRenderLoop_Internal(first, vexrt::ArrayOf<vexrt::Object*>::New(2), reinterpret_cast<void*>(0x10));
    RenderPipelineManager::DoRenderLoop_Internal(first, nullptr, nullptr); // same asset, live pipeline: nothing new
    EXPECT_EQ(TakeJournal(), "Create(asset1); Render(pipeline11,context,2 cameras); Render(pipeline11,0,null)");

    static_cast<RecordingPipeline*>(RenderPipelineManager::get_currentPipeline())->disposed = true;
    RenderPipelineManager::DoRenderLoop_Internal(first, nullptr, nullptr);
    EXPECT_EQ(TakeJournal(), "Create(asset1); Render(pipeline12,0,null)");

    // A new asset cleans up the old one first, which also resets the features in force.
    SupportedRenderingFeatures* before = SupportedRenderingFeatures::get_active();
    before->SetModes(0, 0, 0, 0);
    RenderPipelineManager::DoRenderLoop_Internal(RecordingAsset::Make(2), nullptr, nullptr);
    EXPECT_EQ(TakeJournal(), "Destroy(asset1); Create(asset2); Render(pipeline21,0,null)");
    EXPECT_NE(SupportedRenderingFeatures::get_active(), before);
    EXPECT_EQ(SupportedRenderingFeatures::get_active()->get_mixedLightingModes(), 7);

    // No asset: the old one is cleaned up and nothing renders.
    RenderPipelineManager::DoRenderLoop_Internal(nullptr, nullptr, nullptr);
    EXPECT_EQ(TakeJournal(), "Destroy(asset2)");
    EXPECT_EQ(RenderPipelineManager::get_currentPipeline(), nullptr);
}

TEST_F(RenderingHooksTest, CleanupWithoutAnAssetLeavesTheFeaturesAlone)
{
    SupportedRenderingFeatures* features = SupportedRenderingFeatures::get_active();
    RenderPipelineManager::CleanupRenderPipeline();
    EXPECT_EQ(SupportedRenderingFeatures::get_active(), features);
    EXPECT_EQ(TakeJournal(), "");
}

TEST_F(RenderingHooksTest, DefaultFeaturesSupportEveryModeAndFallBackToTwo)
{
    SupportedRenderingFeatures* d = SupportedRenderingFeatures::get_active();
    EXPECT_EQ(d->get_defaultMixedLightingModes(), 0);
    EXPECT_EQ(d->get_lightmapsModes(), 1);
    for (int32_t mode = 0; mode <= 2; ++mode)
        EXPECT_TRUE(SupportedRenderingFeatures::IsMixedLightingModeSupported(mode)) << mode;
    EXPECT_FALSE(SupportedRenderingFeatures::IsMixedLightingModeSupported(3));
    for (int32_t type = 0; type <= 7; ++type)
        EXPECT_TRUE(SupportedRenderingFeatures::IsLightmapBakeTypeSupported(type)) << type;
    EXPECT_FALSE(SupportedRenderingFeatures::IsLightmapBakeTypeSupported(8));
    bool answer = false;
    SupportedRenderingFeatures::IsLightmapsModeSupportedByRef(1, &answer);
    EXPECT_TRUE(answer);
    SupportedRenderingFeatures::IsLightmapsModeSupportedByRef(2, &answer);
    EXPECT_FALSE(answer);
    int32_t fallback = -1;
    SupportedRenderingFeatures::FallbackMixedLightingModeByRef(&fallback);
    EXPECT_EQ(fallback, 2);
}

TEST_F(RenderingHooksTest, FallbackModeAndMixedBakingFollowTheMasks)
{
    struct Case
    {
        int32_t defaultModes, modes, bakeTypes, fallback;
    };
    const Case cases[] = {
        {2, 6, 7, 1}, // the default is contained: its mode
        {4, 4, 7, 2},
        {2, 4, 7, 2}, // not contained: the best supported mode
        {0, 2, 7, 1},
        {0, 1, 7, 0},
        {2, 6, 4, 1}, // a contained default is taken without asking for support
        {0, 6, 4, 0}, // no baked lighting: no mixed mode is supported
    };
    for (const Case& c : cases)
    {
        SupportedRenderingFeatures::get_active()->SetModes(c.defaultModes, c.modes, c.bakeTypes, 1);
        int32_t fallback = -1;
        SupportedRenderingFeatures::FallbackMixedLightingModeByRef(&fallback);
        EXPECT_EQ(fallback, c.fallback) << c.defaultModes << " " << c.modes << " " << c.bakeTypes;
    }
    // Mixed baking needs baked lighting and some mixed mode, whatever the bake-type mask says.
    SupportedRenderingFeatures::get_active()->SetModes(0, 0, 7, 1);
    EXPECT_FALSE(SupportedRenderingFeatures::IsLightmapBakeTypeSupported(1));
    EXPECT_TRUE(SupportedRenderingFeatures::IsLightmapBakeTypeSupported(2));
    SupportedRenderingFeatures::get_active()->SetModes(0, 7, 1, 1);
    EXPECT_FALSE(SupportedRenderingFeatures::IsLightmapBakeTypeSupported(1));
}

TEST_F(RenderingHooksTest, ReflectionSystemIsDisposedOnlyWhenReplaced)
{
    ScriptableRuntimeReflectionSystemWrapper* wrapper = ScriptableRuntimeReflectionSystemSettings::get_Internal_ScriptableRuntimeReflectionSystemSettings_instance();
    ASSERT_NE(wrapper, nullptr);
    bool ticked = true;
    wrapper->set_implementation(nullptr);
    wrapper->Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes(&ticked);
    EXPECT_FALSE(ticked);

    auto* first = vexrt::New<RecordingReflection>();
    first->answer = true;
    ScriptableRuntimeReflectionSystemSettings::set_Internal_ScriptableRuntimeReflectionSystemSettings_system(first);
    ScriptableRuntimeReflectionSystemSettings::set_Internal_ScriptableRuntimeReflectionSystemSettings_system(first);
    EXPECT_EQ(TakeJournal(), "");
    wrapper->Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes(&ticked);
    EXPECT_TRUE(ticked);

    // The engine's own system: created by its factory, ticks the built-in update, disposes nothing.
    BuiltinRuntimeReflectionSystem* builtin = BuiltinRuntimeReflectionSystem::Internal_BuiltinRuntimeReflectionSystem_New();
    ScriptableRuntimeReflectionSystemSettings::set_Internal_ScriptableRuntimeReflectionSystemSettings_system(builtin);
    EXPECT_EQ(TakeJournal(), "Dispose(true system)");
    wrapper->Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes(&ticked);
    EXPECT_EQ(TakeJournal(), "BuiltinUpdate");
    ScriptableRuntimeReflectionSystemSettings::set_Internal_ScriptableRuntimeReflectionSystemSettings_system(nullptr);
    EXPECT_EQ(TakeJournal(), "");

    ScriptableRuntimeReflectionSystemSettings::instance = nullptr;
    EXPECT_EQ(ClassNameOf(RaisedBy([] { ScriptableRuntimeReflectionSystemSettings::set_Internal_ScriptableRuntimeReflectionSystemSettings_system(nullptr); })),
              "System.NullReferenceException");
    ScriptableRuntimeReflectionSystemSettings::instance = wrapper;
}

TEST_F(RenderingHooksTest, FormatUtilitiesForwardAndUnregisteredOnesRaiseMissingMethod)
{
    EXPECT_EQ(int32_t(GraphicsFormatUtility::GetGraphicsFormat(TextureFormat::RGBA32, true)), 1104);
    EXPECT_EQ(TakeJournal(), "GetGraphicsFormat_Native_TextureFormat(4,1)");
    EXPECT_FALSE(GraphicsFormatUtility::IsSpecialFormat(TextureFormat::ARGB32));
    vexrt::Exception* e = RaisedBy([] { GraphicsFormatUtility::IsSRGBFormat(GraphicsFormat::None); });
    EXPECT_EQ(ClassNameOf(e), "System.MissingMethodException");
    EXPECT_EQ(MessageOf(e), "VexalEngine.Experimental.Rendering.GraphicsFormatUtility::IsSRGBFormat(VexalEngine.Experimental.Rendering.GraphicsFormat)");
}

TEST_F(RenderingHooksTest, ExperimentalPlayablesAreEqualOnHandleAndVersion)
{
    int node = 0;
    Playables::PlayableHandle a{&node, 2}, sameA{&node, 2}, otherVersion{&node, 4};
    EXPECT_TRUE(CameraPlayable::Make(a).Equals(CameraPlayable::Make(sameA)));
    EXPECT_FALSE(MaterialEffectPlayable::Make(a).Equals(MaterialEffectPlayable::Make(otherVersion)));
    EXPECT_FALSE(TextureMixerPlayable::Make(a).Equals(TextureMixerPlayable::Make(Playables::PlayableHandle::get_Null())));
}
} // namespace
