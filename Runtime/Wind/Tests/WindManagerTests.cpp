#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Wind/TreeWindManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Wind/WindManager.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
const AABB kPointAtOrigin(Vector3f(0, 0, 0), Vector3f(0, 0, 0));

WindZone Directional(const Vector3f& forward, float main, float turbulence)
{
    WindZone zone;
    zone.forward = forward;
    zone.windMain = main;
    zone.windTurbulence = turbulence;
    zone.windPulseMagnitude = 0;
    return zone;
}

WindZone Spherical(const Vector3f& position, float radius, float main, int32_t mode = 1)
{
    WindZone zone;
    zone.mode = mode;
    zone.position = position;
    zone.radius = radius;
    zone.windMain = main;
    zone.windTurbulence = 2;
    zone.windPulseMagnitude = 0;
    return zone;
}

void ExpectForce(const Vector4f& f, float x, float y, float z, float w)
{
    EXPECT_NEAR(f.x, x, 1e-5f);
    EXPECT_NEAR(f.y, y, 1e-5f);
    EXPECT_NEAR(f.z, z, 1e-5f);
    EXPECT_NEAR(f.w, w, 1e-5f);
}

TEST(WindManager, WithoutZonesThereIsNoWind)
{
    WindManager manager;
    ExpectForce(manager.ComputeWindForce(kPointAtOrigin, 3), 0, 0, 0, 0);
    const Vector3f wind = manager.ComputeDirectionalWind(kPointAtOrigin, 0);
    EXPECT_EQ(wind.x + wind.y + wind.z, 0.0f);
    EXPECT_TRUE(manager.GetWindZones().empty());
}

TEST(WindManager, WithoutPulseADirectionalZonePushesAlongItsForwardAxis)
{
    WindManager manager;
    WindZone zone = Directional(Vector3f(0, 0, 2), 3, 0.5f); // a scaled transform: only the axis counts
    manager.AddZone(zone);
    ExpectForce(manager.ComputeWindForce(AABB(Vector3f(40, 1, -7), Vector3f(1, 1, 1)), 12), 0, 0, 3, 0.5f);
}

TEST(WindManager, ThePulseDependsOnTimeAndWhereTheBoxIs)
{
    WindManager manager;
    WindZone zone = Directional(Vector3f(1, 0, 0), 2, 0.5f);
    zone.windPulseMagnitude = 0.5f;
    zone.windPulseFrequency = 0.25f;
    manager.AddZone(zone);
    const AABB box(Vector3f(10, 0, 20), Vector3f(0, 0, 0));
    const double angle = 2 * M_PI * 0.25 + 10 * 0.1 + 20 * 0.1;
    const double pulse = 0.5 * (std::cos(angle) + std::cos(angle * 0.375) + std::cos(angle * 0.05)) * 0.333 + 1;
    ExpectForce(manager.ComputeWindForce(box, 2), float(pulse * 2), 0, 0, float(pulse * 0.5));
}

TEST(WindManager, ASphericalZoneFadesWithTheSquaredDistanceAndEndsAtItsRadius)
{
    const struct
    {
        AABB box;
        float x, y, z, attenuation;
    } cases[] = {
        {AABB(Vector3f(6, 0, 0), Vector3f(0, 0, 0)), 1, 0, 0, 0.64f}, // 1 - 36 / 100
        {AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 0, 1, 0, 1},     // inside: towards the top of the box
        {AABB(Vector3f(10, 0, 0), Vector3f(0, 0, 0)), 0, 0, 0, 0},    // at the radius: nothing
        {AABB(Vector3f(0, 14, 0), Vector3f(3, 3, 3)), 0, 0, 0, 0},    // 11 away: nothing
    };
    for (const auto& c : cases)
    {
        WindManager manager;
        WindZone zone = Spherical(Vector3f(0, 0, 0), 10, 4);
        manager.AddZone(zone);
        const float a = c.attenuation;
        ExpectForce(manager.ComputeWindForce(c.box, 0), 4 * a * c.x, 4 * a * c.y, 4 * a * c.z, 2 * a);
        const Vector3f wind = manager.ComputeDirectionalWind(c.box, 1);
        EXPECT_NEAR(wind.x, a > 0 ? 4 * c.x : 0, 1e-5f) << "direction times main strength, not faded";
    }
}

TEST(WindManager, DirectionalWindSumsOnlyTheZonesOfTheMode)
{
    WindManager manager;
    WindZone east = Directional(Vector3f(1, 0, 0), 2, 0);
    WindZone north = Directional(Vector3f(0, 0, 1), 3, 0);
    WindZone sphere = Spherical(Vector3f(0, -5, 0), 100, 7);
    WindZone other = Spherical(Vector3f(0, -5, 0), 100, 11, 2);
    for (WindZone* zone : {&east, &north, &sphere, &other})
        manager.AddZone(*zone);
    const Vector3f directional = manager.ComputeDirectionalWind(kPointAtOrigin, 0);
    EXPECT_FLOAT_EQ(directional.x, 2);
    EXPECT_FLOAT_EQ(directional.z, 3);
    const Vector3f spherical = manager.ComputeDirectionalWind(kPointAtOrigin, 1);
    EXPECT_FLOAT_EQ(spherical.y, 7) << "mode 2 is a spherical zone too, but not of mode 1";

    manager.RemoveZone(north);
    EXPECT_FALSE(north.IsLinked());
    EXPECT_FLOAT_EQ(manager.ComputeDirectionalWind(kPointAtOrigin, 0).z, 0);
}

TEST(WindManager, ZonesStillListedAtShutDownAreUnlinked)
{
    WindZone a = Directional(Vector3f(1, 0, 0), 1, 0), b = a;
    {
        WindManager manager;
        manager.AddZone(a);
        manager.AddZone(b);
    }
    EXPECT_FALSE(a.IsLinked());
    EXPECT_FALSE(b.IsLinked());
}

TEST(WindManager, FindsTheZoneOfAGameObject)
{
    GameObject* windy = CreateObjectFromCode<GameObject>();
    GameObject* calm = CreateObjectFromCode<GameObject>();
    WindManager manager;
    WindZone zone = Directional(Vector3f(1, 0, 0), 1, 0);
    zone.gameObjectInstanceID = windy->GetInstanceID();
    manager.AddZone(zone);
    EXPECT_EQ(manager.GetWindZone(*windy), &zone);
    EXPECT_EQ(manager.GetWindZone(*calm), nullptr);
    manager.RemoveZone(zone);
    EXPECT_EQ(manager.GetWindZone(*windy), nullptr);
    DeleteObjectInternal(calm);
    DeleteObjectInternal(windy);
}

// Answers set winds and records what it was asked.
class FakeWind : public IWind
{
public:
    Vector3f directional = Vector3f(0, 0, 0);
    Vector3f spherical = Vector3f(0, 0, 0);
    std::vector<std::pair<AABB, int32_t>> asked;
    WindZoneList zones;

    Vector4f ComputeWindForce(const AABB&) override { return Vector4f(0, 0, 0, 0); }
    Vector3f ComputeDirectionalWind(const AABB& box, int32_t mode) override
    {
        asked.emplace_back(box, mode);
        return mode == 0 ? directional : spherical;
    }
    const WindZoneList& GetWindZones() override { return zones; }
    const WindZone* GetWindZone(const GameObject&) override { return nullptr; }
};

TEST(TreeWindManager, FlaggedTreesTakeTheGlobalWindAndTheOthersOnlyTheTime)
{
    FakeWind fake;
    fake.directional = Vector3f(3, 4, 0);
    ScopedSlotInstall<IWind> installed(gIWind, &fake);
    TreeWind flagged, idle;
    flagged.gustEnabled = idle.gustEnabled = 0;
    TreeWindManager manager;
    manager.trees.push_back({&flagged, true});
    manager.trees.push_back({&idle, false});

    manager.Update(1.0);
    ASSERT_EQ(fake.asked.size(), 1u);
    EXPECT_EQ(fake.asked[0].second, 0);
    EXPECT_EQ(fake.asked[0].first.extent.x, 0.0f) << "a zero-size box";
    EXPECT_FLOAT_EQ(flagged.targetStrength, 5);
    EXPECT_FLOAT_EQ(flagged.targetDirection.x, 0.6f);
    EXPECT_EQ(flagged.lastTime, 1.0);
    EXPECT_FALSE(manager.trees[0].needsGlobalUpdate);
    EXPECT_EQ(idle.lastTime, 1.0);
    EXPECT_EQ(idle.targetStrength, 0.0f);
    EXPECT_EQ(manager.lastUpdateTime, 1.0);

    // Next frame nothing is flagged: the trees only take the time.
    const float phase = flagged.oscillatorPhases[0];
    manager.Update(2.0);
    EXPECT_EQ(flagged.lastTime, 2.0);
    EXPECT_EQ(flagged.oscillatorPhases[0], phase);
}

TEST(TreeWindManager, ALocalWindAddsTheSphericalWindAtItsBox)
{
    FakeWind fake;
    fake.directional = Vector3f(3, 4, 0);
    fake.spherical = Vector3f(0, 0, 12);
    ScopedSlotInstall<IWind> installed(gIWind, &fake);
    LocalWind strong, weak, idle;
    strong.box = AABB(Vector3f(5, 6, 7), Vector3f(1, 1, 1));
    strong.needsUpdate = weak.needsUpdate = true;
    strong.next = &weak;
    weak.next = &idle;
    TreeWindManager manager;
    manager.localWinds = &strong;

    manager.Update(1.0);
    EXPECT_FLOAT_EQ(strong.wind.targetStrength, 13); // |(3, 4, 12)|
    EXPECT_FALSE(strong.needsUpdate);
    EXPECT_EQ(idle.wind.lastTime, 1.0);
    ASSERT_GE(fake.asked.size(), 2u);
    EXPECT_EQ(fake.asked[1].second, 1);
    EXPECT_EQ(fake.asked[1].first.center.z, 7.0f);

    // A combined wind of length 1e-7 has no direction: the last target's, at strength 0.
    const Vector3f lastTarget = weak.wind.targetDirection;
    EXPECT_FLOAT_EQ(lastTarget.z, 12.0f / 13);
    fake.spherical = Vector3f(-3, -4, 1e-7f);
    weak.needsUpdate = true;
    manager.Update(2.0);
    EXPECT_EQ(weak.wind.targetStrength, 0.0f);
    EXPECT_EQ(weak.wind.targetDirection.z, lastTarget.z);
    EXPECT_EQ(weak.wind.lastTime, 2.0);
}

TEST(TreeWindManager, WithoutAWindInterfaceTreesRestAtStrengthZero)
{
    ScopedSlotInstall<IWind> none(gIWind, nullptr);
    TreeWind tree;
    TreeWindManager manager;
    manager.trees.push_back({&tree, true});
    manager.Update(1.0);
    EXPECT_EQ(tree.targetStrength, 0.0f);
    EXPECT_EQ(tree.lastTime, 1.0);
}
} // namespace
