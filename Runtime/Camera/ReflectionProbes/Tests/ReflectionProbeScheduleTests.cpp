// The realtime refresh schedule, frame by frame: what each update renders, filters and
// finishes, and what it returns.
#include "Runtime/Camera/ReflectionProbes/Tests/ReflectionProbeTestSupport.h"
#include <algorithm>
#include "Runtime/Camera/ReflectionProbes/ReflectionProbeBindings.h"
#include "Runtime/Camera/RenderSettingsServices.h"
#include "Runtime/Interfaces/IEnlighten.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
typedef std::vector<std::string> Steps;

const Steps kFullRefreshA = {"A faces 63", "A filter 1/63 1..1", "A filter 1/63 2..-1 final", "A blend 100"};

Steps FaceStep(const char* probe, int face) { return {std::string(probe) + " faces " + std::to_string(1 << face)}; }
Steps FirstFilter(const char* probe) { return {std::string(probe) + " filter 1/63 1..1"}; }
Steps LastFilter(const char* probe) { return {std::string(probe) + " filter 1/63 2..-1 final", std::string(probe) + " blend 100"}; }

TEST_F(ProbeTest, TwoEveryFrameTimeSlicedProbesTakeEightUpdatesEachAndInterleaveInRequestOrder)
{
    MakeProbe(Vector3f(1, 0, 0), kReflectionProbeRealtime, kReflectionProbeRefreshEveryFrame, kReflectionProbeIndividualFaces);
    MakeProbe(Vector3f(2, 0, 0), kReflectionProbeRealtime, kReflectionProbeRefreshEveryFrame, kReflectionProbeIndividualFaces);
    // Enabling an every-frame probe asks for a full refresh, done whole in the first update.
    EXPECT_FALSE(Frame());
    Steps first = kFullRefreshA;
    for (const char* s : {"B faces 63", "B filter 1/63 1..1", "B filter 1/63 2..-1 final", "B blend 100"})
        first.push_back(s);
    EXPECT_EQ(cubemaps.Take(), first);

    // Then both ask every frame; the queue holds A's eight steps, then B's, one step per update.
    struct Row
    {
        Steps steps;
        bool finished;
    };
    std::vector<Row> table;
    for (const char* probe : {"A", "B", "A"})
    {
        for (int face = 0; face < 6; ++face)
            table.push_back({FaceStep(probe, face), false});
        table.push_back({FirstFilter(probe), false});
        table.push_back({LastFilter(probe), true});
    }
    for (size_t update = 0; update < table.size(); ++update)
    {
        EXPECT_EQ(Frame(), table[update].finished) << "update " << update + 2;
        EXPECT_EQ(cubemaps.Take(), table[update].steps) << "update " << update + 2;
    }
}

TEST_F(ProbeTest, ARefreshWithoutTimeSlicingRendersAndFiltersOncePerBounceInOneUpdate)
{
    struct Case
    {
        int32_t bounces;
        int repeats;
    };
    for (const Case& c : {Case{3, 3}, Case{1, 1}})
    {
        static int32_t s_Bounces;
        s_Bounces = c.bounces;
        ScopedTableEdit<RenderSettingsServices> bounces(gRenderSettingsServices, [](RenderSettingsServices& s) { s.reflectionBounces = [] { return s_Bounces; }; });
        ReflectionProbe& probe = MakeProbe(Vector3f(1, 0, 0), kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting, kReflectionProbeNoTimeSlicing);
        probe.RequestRefresh(kReflectionProbeNoTimeSlicing, 0, false);
        EXPECT_TRUE(probe.m_RefreshPending);
        // A full refresh never makes the update report a finished time-sliced refresh.
        EXPECT_FALSE(Frame());
        Steps expected;
        for (int i = 0; i < c.repeats; ++i)
            expected.insert(expected.end(), kFullRefreshA.begin(), kFullRefreshA.end());
        EXPECT_EQ(cubemaps.Take(), expected) << c.bounces << " bounces";
        EXPECT_FALSE(probe.m_RefreshPending);
        EXPECT_TRUE(probe.m_RealtimeTextureValid);
        EXPECT_EQ(probe.m_LastRefreshFrame, time->GetFrameCount());
        EXPECT_EQ(probe.GetTextureInstanceID(), probe.m_RealtimeTexture->GetInstanceID());
        probe.SetEnabled(false);
        EXPECT_EQ(probe.m_RealtimeTexture, nullptr);
    }
}

TEST_F(ProbeTest, EachCopiedResultRaisesTheReceivingTexturesUpdateCountByOne)
{
    static int32_t s_Bounces;
    s_Bounces = 3;
    ScopedTableEdit<RenderSettingsServices> bounces(gRenderSettingsServices, [](RenderSettingsServices& s) { s.reflectionBounces = [] { return s_Bounces; }; });
    ReflectionProbe& probe = MakeProbe(Vector3f(1, 0, 0), kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting, kReflectionProbeNoTimeSlicing);

    // Three bounces copy three results into the realtime texture within one update.
    probe.RequestRefresh(kReflectionProbeNoTimeSlicing, 0, false);
    Frame();
    ASSERT_NE(probe.m_RealtimeTexture, nullptr);
    EXPECT_EQ(probe.m_RealtimeTexture->GetChangeCount(), 3);
    // A time-sliced refresh copies once, in the update that finishes it.
    s_Bounces = 1;
    probe.RequestRefresh(kReflectionProbeAllFacesAtOnce, 0, false);
    std::vector<int32_t> counts;
    for (int update = 0; update < 3; ++update)
    {
        Frame();
        counts.push_back(probe.m_RealtimeTexture->GetChangeCount());
    }
    EXPECT_EQ(counts, (std::vector<int32_t>{3, 3, 4}));

    // With a target the result lands there and the realtime texture goes.
    RenderTexture* target = CreateObjectFromCode<RenderTexture>(kInitAfterLoadInstantiate, kMemTexture);
    objects.push_back(target->GetInstanceID());
    target->SetName("T");
    target->SetWidth(16);
    target->SetHeight(16);
    target->SetDimension(4);
    probe.RequestRefresh(kReflectionProbeNoTimeSlicing, target->GetInstanceID(), false);
    Frame();
    EXPECT_EQ(target->GetChangeCount(), 1);
    EXPECT_EQ(probe.m_RealtimeTexture, nullptr);
    probe.RequestRefresh(kReflectionProbeNoTimeSlicing, target->GetInstanceID(), false);
    Frame();
    EXPECT_EQ(target->GetChangeCount(), 2);
    const Steps steps = cubemaps.Take();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "A blend 100"), 4);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "T blend 100"), 2);
}

TEST_F(ProbeTest, WithOneBounceTheOtherProbesShowTheBlackCubeWhileAProbeRenders)
{
    ReflectionProbe& mirror = MakeProbe(Vector3f(1, 0, 0), kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting, kReflectionProbeNoTimeSlicing);
    ReflectionProbe& baked = MakeProbe(Vector3f(2, 0, 0), kReflectionProbeBaked, kReflectionProbeRefreshOnAwake, kReflectionProbeAllFacesAtOnce);
    RenderTexture* bakedTexture = CreateObjectFromCode<RenderTexture>(kInitAfterLoadInstantiate, kMemTexture);
    objects.push_back(bakedTexture->GetInstanceID());
    baked.m_BakedTexture = bakedTexture->GetInstanceID();
    registry->RefreshProbeData();
    const size_t bakedIndex = size_t(baked.m_ProbeDataIndex);
    const uint32_t bakedID = uint32_t(bakedTexture->GetTextureID().m_ID);
    ASSERT_NE(bakedID, 0u);
    ASSERT_EQ(registry->GetContext().m_ProbeData[bakedIndex].textureID, bakedID);
    uint32_t seenDuringRender = bakedID;
    cubemaps.onRender = [&](Camera&) { seenDuringRender = registry->GetContext().m_ProbeData[bakedIndex].textureID; };
    mirror.RequestRefresh(kReflectionProbeNoTimeSlicing, 0, false);
    Frame();
    // No built-in textures are made here, so the black cube has no device texture.
    EXPECT_EQ(seenDuringRender, 0u);
    EXPECT_EQ(registry->GetContext().m_ProbeData[bakedIndex].textureID, bakedID);
}

TEST_F(ProbeTest, ZeroBouncesExecuteNothingAndTheProbeStaysPending)
{
    ScopedTableEdit<RenderSettingsServices> bounces(gRenderSettingsServices, [](RenderSettingsServices& s) { s.reflectionBounces = [] { return int32_t(0); }; });
    ReflectionProbe& probe = MakeProbe(Vector3f(1, 0, 0), kReflectionProbeRealtime, kReflectionProbeRefreshEveryFrame, kReflectionProbeNoTimeSlicing);
    const int32_t firstID = probe.m_RenderId;
    for (int frame = 0; frame < 3; ++frame)
    {
        EXPECT_FALSE(Frame());
        EXPECT_TRUE(registry->GetPendingUpdates().empty());
        EXPECT_TRUE(probe.m_RefreshPending);
        // Every frame's request finds the probe pending and hands back the same render ID.
        EXPECT_EQ(probe.RequestRefresh(kReflectionProbeNoTimeSlicing, 0, false), firstID);
    }
    EXPECT_TRUE(cubemaps.Take().empty());
}

TEST_F(ProbeTest, RemovingAProbeMidRefreshDropsItsStepsAndReturnsItsRenderState)
{
    ReflectionProbe& a = MakeProbe(Vector3f(1, 0, 0), kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting, kReflectionProbeIndividualFaces);
    ReflectionProbe& b = MakeProbe(Vector3f(2, 0, 0), kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting, kReflectionProbeAllFacesAtOnce);
    a.RequestRefresh(kReflectionProbeIndividualFaces, 0, false);
    b.RequestRefresh(kReflectionProbeAllFacesAtOnce, 0, false);
    EXPECT_EQ(registry->GetUpdateQueue().size(), 11u);
    Frame();
    Frame();
    ASSERT_NE(a.m_RenderState, nullptr);
    ReflectionProbeRenderState* state = a.m_RenderState;
    EXPECT_FALSE(state->free);
    a.SetEnabled(false);
    EXPECT_TRUE(state->free);
    EXPECT_EQ(a.m_RenderState, nullptr);
    EXPECT_EQ(a.m_ProbeDataIndex, -1);
    EXPECT_EQ(registry->GetUpdateQueue().size(), 3u);
    for (const ReflectionProbeUpdate& u : registry->GetUpdateQueue())
        EXPECT_EQ(u.probe, &b);
    cubemaps.Take();
    // B goes on from the front, reusing the freed working textures of the same shape.
    Frame();
    EXPECT_EQ(b.m_RenderState, state);
    EXPECT_EQ(cubemaps.Take(), Steps{"B faces 63"});
}

TEST_F(ProbeTest, WithRealtimeProbesOffByQualityNothingExecutesAndTheQueuesKeepTheirSteps)
{
    ReflectionProbe& a = MakeProbe(Vector3f(1, 0, 0), kReflectionProbeRealtime, kReflectionProbeRefreshEveryFrame, kReflectionProbeAllFacesAtOnce);
    SetRealtimeProbesAllowed(false);
    EXPECT_FALSE(Frame());
    EXPECT_EQ(registry->GetRealtimeProbesAllowed(), 0);
    EXPECT_EQ(registry->GetPendingUpdates().size(), 1u);
    a.RequestRefresh(kReflectionProbeAllFacesAtOnce, 0, true);
    const size_t queued = registry->GetUpdateQueue().size();
    EXPECT_EQ(queued, 3u);
    EXPECT_FALSE(Frame());
    EXPECT_EQ(registry->GetUpdateQueue().size(), queued);
    EXPECT_TRUE(cubemaps.Take().empty());
    SetRealtimeProbesAllowed(true);
    Frame();
    EXPECT_EQ(registry->GetRealtimeProbesAllowed(), 1);
    EXPECT_FALSE(cubemaps.Take().empty());
}

TEST_F(ProbeTest, AnOnAwakeRefreshWaitsWhileTheGlobalIlluminationOutputIsNotUpToDate)
{
    struct Output final : IEnlighten
    {
        bool upToDate = false;
        bool IsOutputUpToDate() override { return upToDate; }
    } output;
    ScopedSlotInstall<IEnlighten> gi(gIEnlighten, &output);
    ReflectionProbe& probe = MakeProbe(Vector3f(1, 0, 0), kReflectionProbeRealtime, kReflectionProbeRefreshOnAwake, kReflectionProbeIndividualFaces);
    // Loaded while playing, an on-awake probe is refreshed whole, whatever its time slicing.
    probe.InitAfterLoad(kInitAfterLoadDefault);
    Frame();
    EXPECT_EQ(registry->GetPendingUpdates().size(), 1u);
    EXPECT_TRUE(cubemaps.Take().empty());
    output.upToDate = true;
    Frame();
    EXPECT_EQ(cubemaps.Take(), kFullRefreshA);
}

TEST_F(ProbeTest, SchedulingWhileUpdatesRunIsRefusedAsRecursiveRendering)
{
    ReflectionProbe& a = MakeProbe(Vector3f(1, 0, 0), kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting, kReflectionProbeNoTimeSlicing);
    a.RequestRefresh(kReflectionProbeNoTimeSlicing, 0, false);
    cubemaps.onRender = [&](Camera&) { a.RequestRefresh(kReflectionProbeAllFacesAtOnce, 0, true); };
    ScopedLogCapture log;
    Frame();
    EXPECT_EQ(log.Count("Reflection Probe 'A' cannot schedule a refresh at this point. Recursive rendering has been detected."), 3);
    EXPECT_TRUE(registry->GetUpdateQueue().empty());
    // The refused request handed the working pair back, and the refresh went on with that one.
    ASSERT_EQ(registry->GetRenderStates().size(), 1u);
    EXPECT_TRUE(registry->GetRenderStates()[0]->free);
}

TEST_F(ProbeTest, ARequestForADisabledProbeWarnsSchedulesNothingAndStillHandsOutARenderID)
{
    ReflectionProbe& probe = MakeProbe(Vector3f(1, 0, 0), kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting, kReflectionProbeAllFacesAtOnce, false);
    time->Update();
    ScopedLogCapture log;
    EXPECT_EQ(probe.RequestRefresh(kReflectionProbeAllFacesAtOnce, 0, false), time->GetFrameCount());
    EXPECT_EQ(log.Count("Attempting to update a disabled Reflection Probe. Action will be ignored."), 1);
    EXPECT_TRUE(registry->GetUpdateQueue().empty());
}

TEST_F(ProbeTest, WorkingTexturesAreClampedToTheCubemapSizeLimitsWithAWarning)
{
    struct Case
    {
        int32_t resolution, size;
        const char* warning;
    };
    GetGraphicsCaps().maxCubeMapSize = GetGraphicsCaps().maxRenderTextureSize = GetGraphicsCaps().maxTextureSize = 4096;
    for (const Case& c : {Case{1, 16, "The minimum cubemap resolution is 16. The reflection probe 'A' will use this resolution instead"},
                          Case{4096, 2048, "The maximum cubemap resolution is 2048. The reflection probe 'A' will use this resolution instead"},
                          Case{64, 64, nullptr}})
    {
        ReflectionProbe& probe = MakeProbe(Vector3f(1, 0, 0), kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting, kReflectionProbeNoTimeSlicing);
        probe.m_Resolution = c.resolution;
        probe.CheckConsistency();
        ScopedLogCapture log;
        ReflectionProbeRenderState& state = registry->GetRenderState(probe);
        ASSERT_NE(state.texture1, nullptr);
        EXPECT_EQ(state.texture1->GetDataWidth(), c.size) << c.resolution;
        EXPECT_EQ(state.texture1->GetDimension(), 4);
        EXPECT_EQ(state.texture1->GetHideFlags(), 61u);
        EXPECT_EQ(log.Count("cubemap resolution is"), c.warning != nullptr ? 2 : 0) << "one per working texture";
        if (c.warning != nullptr)
        {
            EXPECT_EQ(log.Count(c.warning), 2);
        }
        probe.SetEnabled(false);
        state.free = true;
        registry->ReleaseFreeRenderStates(true);
        EXPECT_TRUE(registry->GetRenderStates().empty());
    }
}
} // namespace

TEST_F(ProbeTest, TheDeviceFlushesAfterEachWholeRefreshButNotAfterAQueuedStep)
{
    MakeProbe(Vector3f(1, 0, 0), kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting, kReflectionProbeNoTimeSlicing);
    MakeProbe(Vector3f(2, 0, 0), kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting, kReflectionProbeNoTimeSlicing);
    MakeProbe(Vector3f(3, 0, 0), kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting, kReflectionProbeAllFacesAtOnce);
    for (ReflectionProbe* p : probes)
        p->RequestRefresh(p->m_TimeSlicingMode, 0, false);
    device.ClearLog();
    Frame();
    EXPECT_EQ(device.Count("FlushCommands"), 2) << "A and B refreshed whole";
    device.ClearLog();
    Frame();
    EXPECT_EQ(device.Count("FlushCommands"), 0) << "C's first step";
}

TEST_F(ProbeTest, TheBuiltInSystemsInternalCallAnswersTheUpdate)
{
    MakeProbe(Vector3f(1, 0, 0), kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting, kReflectionProbeAllFacesAtOnce).RequestRefresh(kReflectionProbeAllFacesAtOnce, 0, false);
    std::vector<bool> answers;
    for (int frame = 0; frame < 4; ++frame)
    {
        time->Update();
        answers.push_back(ReflectionProbeBindings::BuiltinUpdate() != 0);
    }
    EXPECT_EQ(answers, (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(cubemaps.Take(), (Steps{"A faces 63", "A filter 1/63 1..1", "A filter 1/63 2..-1 final", "A blend 100"}));
}
