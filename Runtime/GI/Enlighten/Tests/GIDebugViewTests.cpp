// The GI debug view: the overlay's size on the screen, the per-kind display settings, and the
// stepping through the scene mapping's renderers.
#include <gtest/gtest.h>
#include "Runtime/GI/Enlighten/GIAtlasTextures.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIDebugView.h"
#include "Runtime/Graphics/Lightmap/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

TEST(GIDebugViewTest, TheOverlayFitsTheScreenKeepingItsAspect)
{
    struct Case
    {
        int32_t w, h, screenW, screenH;
        float scale;
        int32_t wantW, wantH;
    } cases[] = {
        // maxW = 1324, maxH = 740, aspect 0.5: h' = 662 fits, w'' = 662 / 0.5.
        {1024, 512, 1334, 750, 1.0f, 1324, 662},
        // Taller than the screen allows: fitted by height, h'' = 740, w'' = 740 / 2.
        {256, 512, 1334, 750, 1.0f, 370, 740},
        // Half scale: maxW = trunc(1324.5 x 0.5) = 662, maxH = trunc(740.5 x 0.5) = 370.
        {1024, 512, 1334, 750, 0.5f, 662, 331},
        // No scale: the texture's own size.
        {64, 32, 1334, 750, 0.0f, 64, 32},
    };
    for (const Case& c : cases)
    {
        const GIOverlaySize size = ComputeGITextureOverlaySize(c.w, c.h, c.screenW, c.screenH, c.scale);
        EXPECT_EQ(size.width, c.wantW) << c.w << "x" << c.h << " at " << c.scale;
        EXPECT_EQ(size.height, c.wantH) << c.w << "x" << c.h << " at " << c.scale;
    }
}

TEST(GIDebugViewTest, EachKindHasItsDecodeConversionAndUVs)
{
    struct Case
    {
        int32_t kind;
        bool staticUVs;
    } cases[] = {
        {kGITextureBaked, true},
        {kGITextureIrradiance, false},
        {kGITextureEmissive, false},
        {kGITextureBakedDirectionality, true},
        {8, true},
        {kGITextureBakedAlbedo, true},
        {kGITextureBakedLightmapCulling, true},
        {kGITextureCharting, false},
        {kGITextureAlbedo, false},
        {kGITextureDirectionality, false},
        {kGITextureInputWorkspace, false},
    };
    for (const Case& c : cases)
    {
        Vector4f decode(7, 7, 7, 7);
        const GITextureDisplaySettings settings = GetGITextureDisplaySettings(c.kind, decode);
        EXPECT_EQ(settings.staticUVs, c.staticUVs) << c.kind;
        if (c.kind == kGITextureBaked)
            EXPECT_EQ(decode.x, 7.0f) << "the lightmaps' decode values stay";
        else if (c.kind == kGITextureIrradiance)
            EXPECT_EQ(decode.x, IsRGB9e5Supported() ? -1.0f : 5.0f);
        else
            EXPECT_EQ(decode.x, -1.0f) << c.kind;
        // Without player settings the colour space is gamma: irradiance and emission convert.
        EXPECT_EQ(settings.convertToLinear, c.kind == kGITextureIrradiance || c.kind == kGITextureEmissive) << c.kind;
    }
}

namespace
{
double gDebugNow = 0.0;
double DebugClock() { return gDebugNow; }

class GIDebugStepTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
    }
    void SetUp() override
    {
        settings = CreateObjectFromCode<LightmapSettings>();
        SetGlobalManager(kLightmapSettingsSlot, settings);
    }
    void TearDown() override
    {
        SetGlobalManager(kLightmapSettingsSlot, nullptr);
        DeleteObjectInternal(settings);
        for (Object* o : renderers)
            DeleteObjectInternal(o);
    }
    // Entry i names renderer i (null: a destroyed one) in system i.
    void Map(int count, int missing = -1)
    {
        EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
        for (int i = 0; i < count; ++i)
        {
            EnlightenRendererInformation entry;
            if (i != missing)
            {
                renderers.push_back(CreateObjectFromCode<MeshRenderer>());
                entry.renderer.SetInstanceID(renderers.back()->GetInstanceID());
            }
            else
                entry.renderer.SetInstanceID(999999);
            entry.systemId = i;
            mapping.m_Renderers.push_back(entry);
            EnlightenSystemInformation system;
            system.inputSystemHash = Hash128(100 + uint64_t(i), 7);
            mapping.m_Systems.push_back(system);
        }
    }
    LightmapSettings* settings = nullptr;
    std::vector<Object*> renderers;
    GIDebugView view;
};
} // namespace

TEST_F(GIDebugStepTest, AnEmptyMappingLeavesTargetAndIndexAlone)
{
    view.target = 42;
    view.stepIndex = 1;
    GIDebugView::Step(view, 1);
    EXPECT_EQ(view.target, 42);
    EXPECT_EQ(view.stepIndex, 1);
}

TEST_F(GIDebugStepTest, StepsWrapAroundTheMappingsRenderers)
{
    Map(3);
    struct Case
    {
        int32_t from, step, want;
    } cases[] = {{2, 1, 0}, {0, -1, 2}, {0, 4, 1}, {1, -5, 2}, {1, 0, 1}};
    for (const Case& c : cases)
    {
        view.stepIndex = c.from;
        GIDebugView::Step(view, c.step);
        EXPECT_EQ(view.stepIndex, c.want) << c.from << " by " << c.step;
        EXPECT_EQ(view.target, renderers[size_t(c.want)]->GetInstanceID());
        EXPECT_EQ(view.system, (host::gi::Geo::GeoGuid{100 + uint64_t(c.want), 7}));
    }
}

TEST_F(GIDebugStepTest, AnEntryWhoseRendererIsGoneMovesTheIndexButNotTheTarget)
{
    Map(2, 1);
    view.target = 5;
    GIDebugView::Step(view, 1);
    EXPECT_EQ(view.stepIndex, 1);
    EXPECT_EQ(view.target, 5);
}

// After each camera the view steps on its timer, and only while a realtime-GI runtime is
// registered; a paused stepping stays. A system without data gives no texture and draws nothing.
TEST_F(GIDebugStepTest, AfterACameraTheViewStepsOnItsTimerWhileARuntimeIsRegistered)
{
    Map(3);
    view.steppingOn = true;
    view.stepInterval = 2.0f;
    view.time = &DebugClock;
    gDebugNow = 5.0;
    ASSERT_EQ(GetEnlightenRuntimeManager(), nullptr);
    GIDebugView::DrawAfterCamera(view);
    EXPECT_EQ(view.target, 0) << "no runtime: nothing happens";
    EXPECT_EQ(view.nextStepTime, 0.0);

    CreateEnlightenRuntime();
    struct Case
    {
        double now;
        bool paused;
        int32_t index;
        double next;
    } cases[] = {
        {5.0, false, 1, 7.0}, // past the next step time: one step on, the next in 2 s
        {7.0, false, 1, 7.0}, // not later than it: no step
        {7.5, false, 2, 9.5},
        {20.0, true, 2, 9.5},   // paused
        {20.0, false, 0, 22.0}, // wraps around
    };
    for (const Case& c : cases)
    {
        gDebugNow = c.now;
        view.steppingPaused = c.paused;
        GIDebugView::DrawAfterCamera(view);
        EXPECT_EQ(view.stepIndex, c.index) << c.now;
        EXPECT_EQ(view.nextStepTime, c.next) << c.now;
        EXPECT_EQ(view.target, renderers[size_t(c.index)]->GetInstanceID()) << c.now;
        EXPECT_EQ(view.texture.texture, nullptr) << "a system without data has no texture";
    }
    DestroyEnlightenRuntime();
}
