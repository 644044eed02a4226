// A scene built by the data tool with a particle system whose settings are written in the JSON
// forms of curves, gradients and the main state: once loaded, the stored values came through.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include "Runtime/File/PersistentManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemForceField.h"
#include "Tests/Fixtures/TemporaryFolder.h"
#include "Tools/DataBuilder/Builder/DataBuilder.h"
#include "Tools/DataBuilder/Builder/Tests/PlayerClassesStartup.h"

namespace fs = std::filesystem;

using ParticleSceneData = PlayerClassesTest;

TEST_F(ParticleSceneData, CurvesGradientsAndTheMainStateComeThroughTheTool)
{
    TemporaryFolder temp{"vx_particle_data"};
    const fs::path root = temp.Path();
    fs::create_directories(root / "GameData/levels");
    std::ofstream(root / "GameData/builtin.json") << R"({ "assets": [] })";
    std::ofstream(root / "GameData/project.json") << R"({ "builtinResources": "builtin.json", "scenes": ["levels/sparks.json"] })";
    std::ofstream(root / "GameData/levels/sparks.json") << R"({ "objects": [
        { "name": "Sparks", "fields": { "m_IsActive": true },
          "components": [ { "class": "Transform" },
                          { "class": "ParticleSystem", "fields": { "lengthInSec": 2, "looping": false, "cullingMode": 9,
                              "InitialModule": { "startLifetime": { "minMaxState": 3, "scalar": 1.5, "minScalar": 0.5 },
                                                 "startColor": { "minMaxState": 1, "maxGradient": { "serializedVersion": 2,
                                                     "key0": { "r": 1, "g": 0, "b": 0, "a": 1 }, "key1": { "r": 0, "g": 0, "b": 1, "a": 1 },
                                                     "ctime0": 0, "ctime1": 65535, "atime0": 0, "atime1": 65535,
                                                     "m_Mode": 0, "m_NumColorKeys": 2, "m_NumAlphaKeys": 2 } } },
                              "SizeModule": { "enabled": true, "curve": { "minMaxState": 1, "scalar": 2, "maxCurve": { "m_Curve": [
                                  { "time": 0, "value": 1, "inSlope": 0, "outSlope": 0, "weightedMode": 0, "inWeight": 0.333, "outWeight": 0.333 },
                                  { "time": 1, "value": 0, "inSlope": 0, "outSlope": 0, "weightedMode": 0, "inWeight": 0.333, "outWeight": 0.333 } ] } } },
                              "UVModule": { "enabled": true, "timeMode": 2, "fps": 12, "tilesX": 4, "tilesY": 0, "animationType": 1 },
                              "NoiseModule": { "enabled": true, "octaves": 7, "quality": 1, "remapEnabled": true, "scrollSpeed": { "minMaxState": 0, "scalar": 2 } },
                              "ShapeModule": { "type": 0, "radius": { "value": 3, "mode": 1 } },
                              "CollisionModule": { "enabled": true, "type": 1, "collisionMode": 3, "quality": 7, "radiusScale": 0,
                                                   "m_Bounce": { "minMaxState": 0, "scalar": 3 }, "collidesWith": { "m_Bits": 5 } },
                              "ExternalForcesModule": { "enabled": true, "multiplier": 2, "influenceFilter": 5, "influenceMask": { "m_Bits": 8 } },
                              "TriggerModule": { "enabled": true, "inside": 9, "exit": 2, "radiusScale": 0 },
                              "SubModule": { "enabled": true, "subEmitters": [ { "type": 7, "properties": 3, "emitProbability": 2 } ] },
                              "LightsModule": { "enabled": true, "ratio": 3, "maxLights": -2 } } } ] },
        { "name": "Updraft", "fields": { "m_IsActive": true },
          "components": [ { "class": "Transform" },
                          { "class": "ParticleSystemForceField", "fields": { "m_Enabled": true, "m_Shape": 2, "m_StartRange": 1, "m_EndRange": 6,
                              "m_DirectionCurveY": { "minMaxState": 0, "scalar": 4 } } } ] } ] })";
    BuildAndLoadFirstScene(root);
    if (::testing::Test::HasFatalFailure())
        return;
    PersistentManager& pm = GetPersistentManager();
    // Depth first: the game object, its transform, its particle system.
    auto* system = dynamic_cast<ParticleSystem*>(Object::IDToPointer(pm.GetInstanceIDFromPath("level0", 3)));
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->GetState().lengthInSec, 2.0f);
    EXPECT_FALSE(system->GetState().looping);
    EXPECT_EQ(system->GetState().cullingMode, 3);
    const ParticleSystemModuleSet& modules = system->GetModules();
    EXPECT_TRUE(modules.initial.enabled);
    EXPECT_EQ(modules.initial.startLifetime.GetMode(), kMinMaxCurveTwoScalars);
    EXPECT_EQ(modules.initial.startLifetime.minScalar, 0.5f);
    uint32_t colors[4];
    const float times[4] = {0, 1, 0.5f, 0}, random[4] = {};
    modules.initial.startColor.Evaluate4(times, random, colors);
    EXPECT_EQ(colors[0], 0xFF0000FFu);
    EXPECT_EQ(colors[1], 0xFFFF0000u);
    EXPECT_TRUE(modules.size.enabled);
    EXPECT_TRUE(modules.size.curve.IsOptimized());
    EXPECT_FLOAT_EQ(modules.size.curve.Evaluate(0.0f, 0), 2.0f);
    EXPECT_FLOAT_EQ(modules.size.curve.Evaluate(1.0f, 0), 0.0f);
    EXPECT_EQ(modules.shape.type, kShapeSphere);
    EXPECT_EQ(modules.shape.radius.value, 3.0f);
    EXPECT_EQ(modules.shape.radius.mode, kMultiModeLoop);
    // The sheet and the noise come through with their limits.
    EXPECT_TRUE(modules.uv.enabled);
    EXPECT_EQ(modules.uv.timeMode, 2);
    EXPECT_EQ(modules.uv.fps, 12.0f);
    EXPECT_EQ(modules.uv.tilesX, 4);
    EXPECT_EQ(modules.uv.tilesY, 1);
    EXPECT_EQ(modules.uv.animationType, 1);
    EXPECT_TRUE(modules.noise.enabled);
    EXPECT_EQ(modules.noise.octaves, 4);
    EXPECT_EQ(modules.noise.quality, 1);
    EXPECT_TRUE(modules.noise.remapEnabled);
    EXPECT_EQ(modules.noise.scrollSpeed.scalar, 2.0f);
    // The world modules and a force field, with their limits.
    EXPECT_EQ(modules.collision.type, 1);
    EXPECT_EQ(modules.collision.collisionMode, 1);
    EXPECT_EQ(modules.collision.quality, 2);
    EXPECT_EQ(modules.collision.radiusScale, 0.0001f);
    EXPECT_EQ(modules.collision.m_Bounce.scalar, 2.0f);
    EXPECT_EQ(modules.collision.collidesWith, 5u);
    EXPECT_EQ(modules.externalForces.multiplier, 2.0f);
    EXPECT_EQ(modules.externalForces.influenceFilter, 2);
    EXPECT_EQ(modules.externalForces.influenceMask, 8u);
    EXPECT_EQ(modules.trigger.inside, 2);
    EXPECT_EQ(modules.trigger.exit, 2);
    EXPECT_EQ(modules.trigger.radiusScale, 0.0001f);
    ASSERT_EQ(modules.sub.subEmitters.size(), 1u);
    EXPECT_EQ(modules.sub.subEmitters[0].type, 4);
    EXPECT_EQ(modules.sub.subEmitters[0].properties, 3);
    EXPECT_EQ(modules.sub.subEmitters[0].emitProbability, 1.0f);
    EXPECT_EQ(modules.lights.ratio, 1.0f);
    EXPECT_EQ(modules.lights.maxLights, 0);
    auto* field = dynamic_cast<ParticleSystemForceField*>(Object::IDToPointer(pm.GetInstanceIDFromPath("level0", 6)));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->GetParameters().shape, kForceFieldCylinder);
    EXPECT_EQ(field->GetParameters().startRange, 1.0f);
    EXPECT_EQ(field->GetParameters().endRange, 6.0f);
    EXPECT_EQ(field->GetParameters().directionY.scalar, 4.0f);
}
