// A scene built by the data tool with a realtime reflection probe: once loaded, its stored
// settings came through and the probe is registered and has its record.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include "Runtime/Camera/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbes.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"
#include "Tests/Fixtures/TemporaryFolder.h"
#include "Tools/DataBuilder/Builder/DataBuilder.h"
#include "Tools/DataBuilder/Builder/Tests/PlayerClassesStartup.h"

namespace fs = std::filesystem;

using ReflectionProbeSceneData = PlayerClassesTest;

TEST_F(ReflectionProbeSceneData, AStoredProbeLoadsValidatedAndRegisters)
{
    TemporaryFolder temp{"vx_probe_data"};
    const fs::path root = temp.Path();
    fs::create_directories(root / "GameData/levels");
    std::ofstream(root / "GameData/builtin.json") << R"({ "assets": [] })";
    std::ofstream(root / "GameData/project.json") << R"({ "builtinResources": "builtin.json", "scenes": ["levels/probe.json"] })";
    std::ofstream(root / "GameData/levels/probe.json") << R"({ "objects": [
        { "name": "Probe", "fields": { "m_IsActive": true },
          "components": [ { "class": "Transform", "fields": { "m_LocalPosition": { "x": 0, "y": 3, "z": 0 } } },
                          { "class": "ReflectionProbe", "fields": { "m_Enabled": true, "m_Mode": 1, "m_RefreshMode": 2, "m_TimeSlicingMode": 1,
                              "m_Resolution": 64, "m_Importance": 4, "m_BoxSize": { "x": 8, "y": 4, "z": 8 }, "m_BoxOffset": { "x": 0, "y": -1, "z": 0 },
                              "m_BoxProjection": true, "m_CullingMask": { "m_Bits": 5 } } } ] } ] })";
    DataBuildOptions options;
    options.sourceFolder = (root / "GameData").string();
    options.outputFolder = (root / "Data").string();
    std::string error;
    ASSERT_TRUE(BuildGameData(options, error)) << error;

    StartSceneClassesAsThePlayerDoes();
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    const std::string data = (root / "Data").string();
    SetFileSystemCurrentDirectory(data.c_str());
    PersistentManager& pm = GetPersistentManager();
    const char* level = "level0";
    ASSERT_EQ(pm.LoadFileCompletely(level), 0);
    Object* objects[3];
    for (int64_t localID = 1; localID <= 3; ++localID)
    {
        objects[localID - 1] = Object::IDToPointer(pm.GetInstanceIDFromPath(level, localID));
        ASSERT_NE(objects[localID - 1], nullptr);
    }
    for (Object* object : objects)
        pm.MakeObjectUnpersistent(object->GetInstanceID(), 1);
    for (Object* object : objects)
        object->InitAfterLoad(kInitAfterLoadForgetActivity);
    auto* probe = dynamic_cast<ReflectionProbe*>(objects[2]);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->m_Mode, kReflectionProbeRealtime);
    EXPECT_EQ(probe->m_TimeSlicingMode, kReflectionProbeIndividualFaces);
    EXPECT_EQ(probe->m_Resolution, 64);
    EXPECT_EQ(probe->m_Importance, 4);
    EXPECT_TRUE(probe->m_BoxProjection);
    EXPECT_EQ(probe->m_CullingMask, 5u);
    EXPECT_FLOAT_EQ(probe->m_FarClip, 1000.0f) << "an unstored field keeps its default";

    ReflectionProbes* registry = GetReflectionProbesPtr();
    ASSERT_NE(registry, nullptr) << "the render settings' class start made the registry";
    ASSERT_EQ(registry->GetProbes().size(), 1u);
    EXPECT_EQ(registry->GetProbes()[0], probe);
    registry->RefreshProbeData();
    ASSERT_EQ(registry->GetContext().m_ProbeBounds.size(), 1u);
    EXPECT_EQ(registry->GetContext().m_ProbeBounds[0].center, Vector3f(0, 2, 0));
    EXPECT_EQ(registry->GetContext().m_ProbeBounds[0].extent, Vector3f(4, 2, 4));
    EXPECT_TRUE(registry->GetContext().m_ProbeData[0].boxProjection);
    EXPECT_EQ(registry->GetContext().m_ProbeData[0].importance, 4);
    SetRealGfxDevice(nullptr);
    SetGfxDevice(nullptr);
}
