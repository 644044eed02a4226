// A scene built by the data tool with the four 3D physics components written from their JSON
// fields: once loaded, the stored values came through.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/File/PersistentManager.h"
#include "Tests/Fixtures/TemporaryFolder.h"
#include "Tools/DataBuilder/Builder/Tests/PlayerClassesStartup.h"

namespace fs = std::filesystem;

using PhysicsSceneData = PlayerClassesTest;

TEST_F(PhysicsSceneData, BodiesAndCollidersComeThroughTheTool)
{
    TemporaryFolder temp{"vx_physics_scene_data"};
    const fs::path root = temp.Path();
    fs::create_directories(root / "GameData/levels");
    std::ofstream(root / "GameData/builtin.json") << R"({ "assets": [] })";
    std::ofstream(root / "GameData/project.json") << R"({ "builtinResources": "builtin.json", "scenes": ["levels/drop.json"] })";
    std::ofstream(root / "GameData/levels/drop.json") << R"({ "objects": [
        { "name": "Crate", "fields": { "m_IsActive": true },
          "components": [ { "class": "Transform", "fields": { "m_LocalPosition": { "x": 0, "y": 4, "z": 0 } } },
                          { "class": "Rigidbody", "fields": { "m_Mass": 2.5, "m_Interpolate": 1, "m_Constraints": 16, "m_CollisionDetection": 3 } },
                          { "class": "BoxCollider", "fields": { "m_Size": { "x": 1, "y": 2, "z": 1 } } } ] },
        { "name": "Ball", "fields": { "m_IsActive": true },
          "components": [ { "class": "Transform" },
                          { "class": "SphereCollider", "fields": { "m_Radius": 0.75, "m_IsTrigger": true } } ] },
        { "name": "Pill", "fields": { "m_IsActive": true },
          "components": [ { "class": "Transform" },
                          { "class": "CapsuleCollider", "fields": { "m_Radius": 0.25, "m_Height": 3, "m_Direction": 2 } } ] } ] })";
    BuildAndLoadFirstScene(root);
    if (::testing::Test::HasFatalFailure())
        return;
    PersistentManager& pm = GetPersistentManager();
    // Depth first: each game object, then its components.
    auto* body = dynamic_cast<Rigidbody*>(Object::IDToPointer(pm.GetInstanceIDFromPath("level0", 3)));
    auto* box = dynamic_cast<BoxCollider*>(Object::IDToPointer(pm.GetInstanceIDFromPath("level0", 4)));
    auto* sphere = dynamic_cast<SphereCollider*>(Object::IDToPointer(pm.GetInstanceIDFromPath("level0", 7)));
    auto* capsule = dynamic_cast<CapsuleCollider*>(Object::IDToPointer(pm.GetInstanceIDFromPath("level0", 10)));
    ASSERT_NE(body, nullptr);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(sphere, nullptr);
    ASSERT_NE(capsule, nullptr);
    EXPECT_EQ(body->GetMass(), 2.5f);
    EXPECT_EQ(body->GetInterpolation(), 1);
    EXPECT_EQ(body->GetConstraints(), 16);
    EXPECT_EQ(body->GetCollisionDetectionMode(), 3);
    EXPECT_EQ(box->GetSize(), Vector3f(1.0f, 2.0f, 1.0f));
    EXPECT_EQ(sphere->m_Radius, 0.75f);
    EXPECT_TRUE(sphere->GetIsTrigger());
    EXPECT_EQ(capsule->m_Height, 3.0f);
    EXPECT_EQ(capsule->m_Direction, 2);
}
