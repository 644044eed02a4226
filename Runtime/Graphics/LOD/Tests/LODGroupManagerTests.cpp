#include <cmath>
#include <gtest/gtest.h>
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/Renderer/Tests/RendererTestSupport.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"

namespace
{
double s_Now = 0.0;
double TestClock() { return s_Now; }

LODGroupData MakeGroup(std::initializer_list<float> heights, float size = 1.0f)
{
    LODGroupData group;
    group.size = size;
    for (float h : heights)
    {
        LODLevel level;
        level.relativeHeight = h;
        level.levelRenderers.push_back(int32_t(group.levels.size()) + 1);
        group.levels.push_back(level);
    }
    return group;
}

LODParameters Perspective(float distance)
{
    LODParameters p;
    p.fieldOfView = 60.0f;
    p.cameraPosition = Vector3f(0.0f, 0.0f, -distance);
    return p;
}

class LODTest : public testing::Test
{
protected:
    LODGroupManager manager{&TestClock};
    int32_t Add(LODGroupData& group)
    {
        const int32_t index = manager.AddRecord(group);
        manager.UpdateLODGroupParameters(index, group, Vector3f(0, 0, 0), group.size);
        return index;
    }
    // The record's state for a camera at `distance`, one fresh computation.
    uint8_t StateAt(int32_t record, float distance, float* fade = nullptr)
    {
        std::vector<uint8_t> states(manager.GetRecords().size(), 0);
        std::vector<float> fades(states.size(), 0.0f);
        manager.ComputeCameraLODs(Perspective(distance), states.data(), fades.data(), 0.0f);
        if (fade != nullptr)
            *fade = fades[record];
        return states[record];
    }
};

// tan(30°) × 2: LOD distance per unit of camera distance under a 60° camera at bias 1.
const float kScale = 2.0f * std::tan(30.0f / 180.0f * 3.1415927f);
} // namespace

TEST_F(LODTest, LevelsSwitchAtTheScreenHeightsUnderASixtyDegreeCamera)
{
    LODGroupData group = MakeGroup({0.6f, 0.3f, 0.1f});
    const int32_t r = Add(group);
    struct Case
    {
        float lodDistance;
        uint8_t state;
    };
    for (const Case& c : {Case{0.5f, 1}, Case{1.0f / 0.6f - 0.01f, 1}, Case{1.0f / 0.6f + 0.01f, 2}, Case{1.0f / 0.3f - 0.01f, 2}, Case{1.0f / 0.3f + 0.01f, 4},
                          Case{1.0f / 0.1f - 0.01f, 4}, Case{1.0f / 0.1f + 0.01f, 0}})
        EXPECT_EQ(StateAt(r, c.lodDistance / kScale), c.state) << c.lodDistance;

    manager.SetQuality(1.0f, 1);
    EXPECT_EQ(StateAt(r, 0.1f), 2); // level 0 never shows
    LODGroupData single = MakeGroup({0.6f});
    const int32_t s = Add(single);
    EXPECT_EQ(StateAt(s, 0.1f), 0);
}

TEST_F(LODTest, AGroupOfSizeZeroIsAlwaysCulled)
{
    LODGroupData group = MakeGroup({0.6f, 0.3f}, 0.0f);
    group.fadeMode = kLODFadeCrossFade;
    group.levels[0].fadeWidth = 0.5f;
    const int32_t r = Add(group);
    const LODGroupRecord& record = manager.GetRecords()[r];
    EXPECT_EQ(record.distances[0], 0.0f);
    EXPECT_EQ(record.fades[0], 0u);
    EXPECT_EQ(StateAt(r, 0.0f), 0);
    EXPECT_EQ(StateAt(r, 5.0f), 0);
}

TEST_F(LODTest, DistanceBandsFadeFromOneToZeroAtTheSwitch)
{
    LODGroupData group = MakeGroup({0.6f, 0.3f});
    group.fadeMode = kLODFadeCrossFade;
    group.levels[0].fadeWidth = 0.5f;
    const int32_t r = Add(group);
    const float switchDistance = 1.0f / 0.6f, bandStart = 1.0f / (0.6f + 0.5f * 0.4f);
    float fade = 0;
    EXPECT_EQ(StateAt(r, (bandStart - 0.01f) / kScale, &fade), 1);
    EXPECT_EQ(fade, 0.0f);
    EXPECT_EQ(StateAt(r, (bandStart + 0.001f) / kScale, &fade), 3);
    EXPECT_NEAR(fade, 1.0f, 0.01f);
    EXPECT_EQ(StateAt(r, (0.5f * (bandStart + switchDistance)) / kScale, &fade), 3);
    EXPECT_NEAR(fade, 0.5f, 0.01f);
    EXPECT_EQ(StateAt(r, (switchDistance - 0.001f) / kScale, &fade), 3);
    EXPECT_NEAR(fade, 0.0f, 0.01f);
}

TEST_F(LODTest, AnimatedFadesRunForTheFadeDurationOfInjectedTime)
{
    LODGroupData group = MakeGroup({0.6f, 0.3f});
    group.fadeMode = kLODFadeCrossFade;
    group.animateCrossFading = true;
    const int32_t r = Add(group);
    s_Now = 10.0;
    const float far = 2.0f / kScale, near = 1.0f / kScale, dt = 0.125f;
    CameraLODView view = manager.GetCameraLODData(5, Perspective(far), dt);
    EXPECT_EQ(view.states[r], 2);
    std::vector<std::pair<int, float>> seen;
    for (int frame = 0; frame < 5; ++frame)
    {
        s_Now += dt;
        view = manager.GetCameraLODData(5, Perspective(near), dt);
        seen.emplace_back(view.states[r], view.fades[r]);
    }
    const std::vector<std::pair<int, float>> expected = {{3, 0.0f}, {3, 0.25f}, {3, 0.5f}, {3, 0.75f}, {1, 0.0f}};
    EXPECT_EQ(seen, expected);
    // Within a millisecond nothing is recomputed.
    s_Now += 0.0005;
    view = manager.GetCameraLODData(5, Perspective(far), dt);
    EXPECT_EQ(view.states[r], 1);
    // Data of a camera not updated for longer than the fade duration is dropped.
    s_Now += 0.6;
    manager.CollectUnusedCameraData();
    EXPECT_EQ(manager.GetCameraDataCount(), 0u);
}

TEST_F(LODTest, EightFadingLevelsWarnThatTheLastCannotFadeToCulled)
{
    LODGroupData group = MakeGroup({0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f});
    group.fadeMode = kLODFadeCrossFade;
    const int32_t index = manager.AddRecord(group);
    ScopedLogCapture log;
    manager.UpdateLODGroupParameters(index, group, Vector3f(0, 0, 0), 1.0f);
    EXPECT_EQ(log.Count("Cross-fading from LOD7 to Culled is disabled."), 1);
    group.levels[7].levelRenderers.clear();
    manager.UpdateLODGroupParameters(index, group, Vector3f(0, 0, 0), 1.0f);
    EXPECT_EQ(log.Count("Cross-fading from LOD7 to Culled is disabled."), 1);
}

TEST(LODFadeValue, ClampsAndSidesOfTheTwoShownLevels)
{
    struct Case
    {
        uint8_t rendererMask, state;
        float fade, expected;
    };
    const Case cases[] = {
        {1, 3, 0.0005f, 0.001f}, // the more detailed level, fade near 0
        {2, 3, 0.0005f, 0.999f}, // the less detailed level
        {1, 3, 0.5f, 0.499f},
        {1, 3, 0.5005f, 0.501f},
        {1, 3, 1.0f, 0.999f},
        {1, 1, 0.25f, -0.25f}, // one level shown: minus the fade
        {1, 1, -0.25f, 0.0f},
        {3, 3, 0.3f, 0.0f}, // the renderer is in both levels
        {1, 7, 0.3f, 0.0f}, // more than two levels
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(LODFadeValue(c.rendererMask, c.state, c.fade), c.expected) << int(c.rendererMask) << " " << int(c.state) << " " << c.fade;
}

class LODTransformTest : public RendererTest
{
};

TEST_F(LODTransformTest, MovedAndScaledGroupsUpdateTheirWorldRecords)
{
    LODGroupManager manager(&TestClock);
    GameObject& go = MakeGameObject("group");
    LODGroupData group = MakeGroup({0.5f, 0.25f}, 2.0f);
    group.gameObject = &go;
    group.referencePoint = Vector3f(1, 0, 0);
    const int32_t index = manager.AddRecord(group);
    manager.UpdateLODGroupParameters(index, group, Vector3f(1, 0, 0), 2.0f);
    manager.UpdateLODGroupTransforms(); // the interest's first report
    Transform& t = *go.QueryComponent<Transform>();
    t.SetPosition(Vector3f(0, 5, 0));
    manager.UpdateLODGroupTransforms();
    const LODGroupRecord& record = manager.GetRecords()[index];
    EXPECT_EQ(record.worldReferencePoint, Vector3f(1, 5, 0));
    EXPECT_EQ(record.worldSize, 2.0f);
    t.SetLocalScale(Vector3f(1, -3, 2));
    manager.UpdateLODGroupTransforms();
    EXPECT_EQ(record.worldReferencePoint, Vector3f(1, 5, 0));
    EXPECT_EQ(record.worldSize, 6.0f); // size × the largest absolute scale
    EXPECT_FLOAT_EQ(record.distances[1], 6.0f / 0.25f);
}
