// Flare slots, per-camera fades against a scripted 3D ray cast, and the geometry of one flare.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RenderLoops/Flares/FlareManager.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace
{
// A wall on the 3D scene's rays while `blocked` is set.
struct ScriptedRaycast : IRaycast
{
    bool blocked = false;
    std::vector<float> lengths;
    int32_t GetPhysicsSceneHandle(GameObject&) const override { return 0; }
    bool Raycast(int32_t, const Ray&, float distance, int32_t) override
    {
        lengths.push_back(distance);
        return blocked;
    }
};

constexpr int32_t kCamera = 7;

class FlareManagerTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
    }
    void SetUp() override
    {
        Transform::InstallGameObjectHierarchy();
        manager = new FlareManager();
        view.cameraID = kCamera;
        view.farClip = 100.0f;
        view.deltaTime = 0.1f;
    }
    void TearDown() override
    {
        delete manager;
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DeleteObjectInternal(*it);
    }
    Transform& MakeTransform(const Vector3f& position)
    {
        GameObject* go = CreateObjectFromCode<GameObject>();
        Transform* t = CreateObjectFromCode<Transform>();
        go->AddComponentInternal(t);
        objects.insert(objects.end(), {go, t});
        t->SetPosition(position);
        return *t;
    }
    int32_t AddAt(const Vector3f& position, bool directional = false)
    {
        const int32_t slot = manager->AddFlare(1);
        manager->UpdateFlare(slot, 1, MakeTransform(position), directional, ColorRGBAf(1, 1, 1, 1), 1, 0, 1.0f, 3.0f);
        return slot;
    }
    float Brightness(int32_t slot) const { return manager->GetBrightness(kCamera)[slot]; }

    FlareManager* manager = nullptr;
    FlareCameraView view; // at the origin looking down -z, the viewport straight from x and y
    ScriptedRaycast physics;
    ScopedSlotInstall<IRaycast> raycast{gIRaycast, &physics};
    std::vector<Object*> objects;
};
} // namespace

TEST_F(FlareManagerTest, ABlockedFlareFadesOutAtHalfItsFadeInSpeed)
{
    manager->AddCamera(kCamera);
    const int32_t slot = AddAt(Vector3f(0.2f, 0, -10));
    manager->Update(view);
    EXPECT_FLOAT_EQ(Brightness(slot), 0.3f) << "fade speed 3 over 0.1 s";
    ASSERT_EQ(physics.lengths.size(), 1u);
    EXPECT_FLOAT_EQ(physics.lengths[0], std::sqrt(0.04f + 100.0f)) << "the ray reaches the flare";
    manager->Update(view);
    EXPECT_FLOAT_EQ(Brightness(slot), 0.6f);
    physics.blocked = true;
    manager->Update(view);
    EXPECT_FLOAT_EQ(Brightness(slot), 0.45f);
    for (int i = 0; i < 10; ++i)
        manager->Update(view);
    EXPECT_EQ(Brightness(slot), 0.0f) << "never below 0";
}

TEST_F(FlareManagerTest, OnlyADirectionalFlareIgnoresTheFarPlane)
{
    manager->AddCamera(kCamera);
    const int32_t point = AddAt(Vector3f(0, 0, -200));
    // A light facing +z: its flare sits along -z from the camera, at any distance.
    const int32_t sun = AddAt(Vector3f(0, 0, -200), true);
    const int32_t outside = AddAt(Vector3f(3, 0, -10)); // x beyond the viewport
    manager->Update(view);
    EXPECT_EQ(Brightness(point), 0.0f);
    EXPECT_EQ(Brightness(outside), 0.0f);
    EXPECT_FLOAT_EQ(Brightness(sun), 0.3f);
    EXPECT_EQ(physics.lengths, std::vector<float>{10000.0f}) << "only the directional flare casts, 10000 long";
}

TEST_F(FlareManagerTest, AReleasedSlotIsReusedDarkForEveryCamera)
{
    manager->AddCamera(kCamera);
    manager->AddCamera(kCamera + 1);
    const int32_t first = AddAt(Vector3f(0, 0, -10));
    const int32_t second = AddAt(Vector3f(0, 0, -10));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    manager->Update(view);
    ASSERT_GT(Brightness(first), 0.0f);
    manager->DeleteFlare(first);
    EXPECT_FALSE(manager->GetSlots()[0].used);
    EXPECT_EQ(manager->GetSlots()[0].transform, nullptr);
    EXPECT_EQ(manager->AddFlare(1), 0) << "the released index comes back";
    EXPECT_EQ(Brightness(0), 0.0f);
    EXPECT_EQ(manager->GetBrightness(kCamera + 1)[0], 0.0f);
    EXPECT_EQ(manager->AddFlare(1), 2);
    EXPECT_EQ(manager->GetBrightness(kCamera + 1)[2], 0.0f) << "every camera's array grows";
    view.cameraID = 99;
    manager->Update(view); // a camera without an array: nothing happens
    EXPECT_EQ(manager->GetBrightness(99), nullptr);
}

TEST(FlareImageRects, LayoutsPlaceEachImage)
{
    struct Case
    {
        int32_t layout, image;
        FlareUVRect expected;
    };
    const float D = 0.01f, C = 0.02f;
    const Case cases[] = {
        {0, 0, {D, 1 - D, C, 0.5f - C}},
        {0, 4, {0.5f + D, 1 - D, 0.75f + C, 1 - C}}, // column 1, row 1 of the 2 x 2 grid in v 0.5..1
        {1, 2, {0, 0.5f - D, 0.75f, 1 - C}},
        {1, 10, {0.75f + D, 1 - D, 0.875f + C, 1 - C}},                // (10 - 3): column 1, row 3
        {3, 3, {0.5f + D, 1 - D, 0.5f + C, 1 - C}},                    // n = 2: cell (1, 1)
        {4, 5, {1 / 3.0f * 2 + D, 1 - D, 1 / 3.0f + C, 2 / 3.0f - C}}, // n = 3: cell (2, 1)
    };
    for (const Case& c : cases)
    {
        const FlareUVRect r = GetFlareImageRect(c.layout, c.image, D, C);
        EXPECT_FLOAT_EQ(r.uMin, c.expected.uMin) << c.layout << "/" << c.image;
        EXPECT_FLOAT_EQ(r.uMax, c.expected.uMax) << c.layout << "/" << c.image;
        EXPECT_FLOAT_EQ(r.vMin, c.expected.vMin) << c.layout << "/" << c.image;
        EXPECT_FLOAT_EQ(r.vMax, c.expected.vMax) << c.layout << "/" << c.image;
    }
}

TEST(FlareQuads, OneElementMakesAQuadOnTheFlareLine)
{
    // A flare 10 ahead at (2, 0); the element halfway along the line, size 50: half size 10 x 50 x 0.01 = 5.
    const FlareElement element{0, 0.5f, 50.0f, ColorRGBAf(1, 0.5f, 0, 1), false, false, false, false};
    FlareDrawJob job{Matrix4x4f::identity, 1.0f, ColorRGBAf(1, 1, 1, 1), 1, 0.0f, 0.6f, false, false, false, Vector3f(2, 0, -10), 0.0f, 0.0f, &element, 1};
    FlareVertex v[4];
    uint16_t i[6];
    BuildFlareQuads(job, v, i);
    EXPECT_EQ(std::vector<uint16_t>(i, i + 6), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(v[0].position, Vector3f(1 - 5, -5, -10));
    EXPECT_EQ(v[1].position, Vector3f(1 + 5, -5, -10));
    EXPECT_EQ(v[2].position, Vector3f(1 + 5, 5, -10));
    EXPECT_EQ(v[3].position, Vector3f(1 - 5, 5, -10));
    // Layout 1 image 0 is 0..1 x 0..0.5 here; v flipped.
    EXPECT_EQ(v[0].uv, Vector2f(1, 1));
    EXPECT_EQ(v[2].uv, Vector2f(0, 0.5f));
    EXPECT_EQ(v[0].color.GetUInt32(), ColorRGBA32(255, 128, 0, 255).GetUInt32()) << "brightness 1: the element colour";
}
