// The 3D physics settings and a physic material, written by the data builder and read back.
#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsGlue.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Tests/Fixtures/TemporaryFolder.h"
#include "Tools/DataBuilder/Builder/DataBuilder.h"

namespace
{
namespace fs = std::filesystem;

const char* kPhysicsProject = R"({
    "globalManagers": [ { "class": "PhysicsManager", "fields": { "m_Gravity": { "x": 0, "y": -4, "z": 0 }, "m_DefaultContactOffset": 0.02,
        "m_DefaultSolverIterations": 9, "m_WorldSubdivisions": 3, "m_DefaultMaterial": { "$ref": "global:ice" } } } ],
    "assets": [ { "class": "PhysicMaterial", "id": "ice", "name": "Ice",
        "fields": { "dynamicFriction": 0.05, "staticFriction": 0.1, "bounciness": 0.3, "frictionCombine": 2, "bounceCombine": 3 } } ],
    "scenes": ["levels/first.json"]
})";

TEST(PhysicsManagerData, SettingsAndTheirDefaultMaterialReadBackFromBuiltData)
{
    TemporaryFolder temp{"vx_physics_data"};
    const fs::path root = temp.Path();
    fs::create_directories(root / "GameData/levels");
    std::ofstream(root / "GameData/project.json") << kPhysicsProject;
    std::ofstream(root / "GameData/levels/first.json") << R"({ "objects": [] })";
    DataBuildOptions options;
    options.sourceFolder = (root / "GameData").string();
    options.outputFolder = (root / "Data").string();
    std::string error;
    // Built as vxdata builds, with no kit running; read as the player reads, over a running kit.
    const bool kitWasRunning = GetPhysicsSDK() != nullptr;
    PhysicsManager::CleanupClass();
    ASSERT_TRUE(BuildGameData(options, error)) << error;
    PhysicsManager::InitializeClass();
    struct KitState
    {
        bool keep;
        ~KitState()
        {
            if (!keep)
                PhysicsManager::CleanupClass();
        }
    } restore{kitWasRunning};

    // The player runs in its Data folder: the manager's reference names the global assets by
    // their file name there.
    const std::string data = (root / "Data").string();
    const core::string previous = SetFileSystemCurrentDirectory(data.c_str());
    PersistentManager& pm = GetPersistentManager();
    const std::string managers = data + "/globalgamemanagers";
    ASSERT_EQ(pm.LoadFileCompletely(managers.c_str()), 0);
    auto* manager = dynamic_cast<PhysicsManager*>(Object::IDToPointer(pm.GetInstanceIDFromPath(managers.c_str(), kPhysicsManagerSlot + 1)));
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetGravity().y, -4.0f);
    EXPECT_EQ(manager->GetDefaultContactOffset(), 0.02f) << "the data tool keeps what its sources give, with no kit of its own";
    EXPECT_EQ(manager->GetDefaultSolverIterations(), 9);
    EXPECT_EQ(manager->GetWorldSubdivisions(), 3);
    EXPECT_NE(manager->m_DefaultMaterial.GetInstanceID(), 0);
    // The loaded manager holds no manager slot, so the kit's shut-down does not reach its cooker.
    manager->GetFastCooker().Release();
    SetFileSystemCurrentDirectory(previous.c_str());

    // The material, from the global assets file (by its full path: other tests' Data folders
    // hold files of the same name).
    const std::string assets = data + "/globalgamemanagers.assets";
    ASSERT_EQ(pm.LoadFileCompletely(assets.c_str()), 0);
    dynamic_array<Object*> materials(kMemTempAlloc);
    FindObjectsOfType(PhysicMaterial::GetTypeStatic(), materials, false);
    PhysicMaterial* ice = nullptr;
    for (Object* material : materials)
        if (std::strcmp(material->GetName(), "Ice") == 0)
            ice = static_cast<PhysicMaterial*>(material);
    ASSERT_NE(ice, nullptr);
    EXPECT_STREQ(ice->GetName(), "Ice");
    EXPECT_EQ(ice->m_DynamicFriction, 0.05f);
    EXPECT_EQ(ice->m_StaticFriction, 0.1f);
    EXPECT_EQ(ice->m_Bounciness, 0.3f);
    EXPECT_EQ(ice->m_FrictionCombine, 2);
    EXPECT_EQ(ice->m_BounceCombine, 3);
}
} // namespace
