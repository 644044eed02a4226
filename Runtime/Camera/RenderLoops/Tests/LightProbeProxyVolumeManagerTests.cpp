// The proxy-volume manager's frame update, its dirty marking and the automatic resolution.
#include <gtest/gtest.h>
#include "Runtime/Camera/RenderLoops/LightProbeProxyVolumes.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Misc/GlobalCallbacks.h"

namespace
{
class ProxyVolumeManagerTest : public testing::Test
{
protected:
    void TearDown() override { DestroyLightProbeProxyVolumeManager(); }
    LightProbeProxyVolumeManager manager;
    ProxyVolumeSupport all{true, true, true};
};
} // namespace

TEST_F(ProxyVolumeManagerTest, WithoutVolumesTheUpdateLeavesEverythingAlone)
{
    ProxyVolumeRecord stale;
    InitDefaultProxyVolumeRecord(stale);
    stale.textureA = 9;
    manager.records.push_back(stale);
    UpdateLightProbeProxyVolumes(manager, all);
    ASSERT_EQ(manager.records.size(), 1u);
    EXPECT_EQ(manager.records[0].textureA, 9u);
    EXPECT_FALSE(manager.enabled);
}

TEST_F(ProxyVolumeManagerTest, EachVolumePublishesOneRecordInListOrder)
{
    manager.volumes.push_back(RegisteredProxyVolume{100, 5});
    manager.volumes.push_back(RegisteredProxyVolume{200, 7});
    UpdateLightProbeProxyVolumes(manager, all);
    ASSERT_EQ(manager.records.size(), 2u);
    EXPECT_TRUE(manager.enabled);
    EXPECT_EQ(manager.volumes[0].recordIndex, 0);
    EXPECT_EQ(manager.volumes[1].recordIndex, 1);
    ProxyVolumeRecord defaults;
    InitDefaultProxyVolumeRecord(defaults);
    EXPECT_EQ(manager.records[1].parameter, defaults.parameter) << "no combined texture: the default record";
    EXPECT_EQ(manager.records[1].textureA, defaults.textureA);

    UpdateLightProbeProxyVolumes(manager, ProxyVolumeSupport{true, false, true});
    EXPECT_EQ(manager.records.size(), 2u) << "rebuilt, not appended";
    EXPECT_FALSE(manager.enabled) << "an unsupported device turns the volumes off";
}

TEST_F(ProxyVolumeManagerTest, ProbeChangesMarkAutomaticVolumesOrAllOutsidePlay)
{
    LightProbeProxyVolumeManager& shared = GetLightProbeProxyVolumeManager();
    shared.volumes.push_back(RegisteredProxyVolume{1, 0, 0, false});
    shared.volumes.push_back(RegisteredProxyVolume{2, 1, 1, false});
    shared.volumes.push_back(RegisteredProxyVolume{3, 2, 2, false});
    OnLightProbeProxyVolumeProbesChanged(shared, true);
    EXPECT_TRUE(shared.volumes[0].dirty);
    EXPECT_FALSE(shared.volumes[1].dirty);
    EXPECT_FALSE(shared.volumes[2].dirty);

    OnLightProbeProxyVolumeProbesChanged(shared, false);
    EXPECT_TRUE(shared.volumes[1].dirty && shared.volumes[2].dirty) << "outside play every volume";

    for (RegisteredProxyVolume& v : shared.volumes)
        v.dirty = false;
    CreateLightProbeProxyVolumeManager();
    GlobalCallbacks::Get().lightProbesChanged.Invoke();
    EXPECT_TRUE(shared.volumes[0].dirty) << "the manager follows the light-probe data";
    DestroyLightProbeProxyVolumeManager();
    EXPECT_TRUE(shared.volumes.empty());
}

TEST(ProxyVolumeResolution, NearestPowerOfTwoTiesUp)
{
    struct Case
    {
        float size, density;
        uint32_t expected;
    };
    const Case cases[] = {
        {0.4f, 1, 1}, {1.4f, 1, 1}, {1.6f, 1, 2}, {3, 1, 4}, {5, 1, 4}, {6, 1, 8}, {12, 1, 16}, {23, 1, 16},
        {40, 1, 32}, {100, 1, 32}, {10, 5, 8},   // density clamped to 1
        {1000, 0.001f, 8}, // density clamped to 0.01: n = 10
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetAutomaticProxyVolumeResolution(c.size, c.density), c.expected) << c.size << " x " << c.density;
}
