#pragma once
// Shared set-up of the 2D component tests: the object model started as the engine starts it,
// and a physics manager with fresh settings for the length of a test.
#include <gtest/gtest.h>
#include "Modules/Physics2D/Manager/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

class Physics2DTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
    }
};
inline testing::Environment* const g_Physics2DTestEnvironment = testing::AddGlobalTestEnvironment(new Physics2DTestEnvironment);

// Settings in their manager slot and a started manager with its default scene; both go with
// the test.
class Physics2DWorldTest : public testing::Test
{
protected:
    void SetUp() override
    {
        settings = CreateObjectFromCode<Physics2DSettings>();
        GetManagerContext().managers[kPhysics2DSettingsSlot] = settings;
        CreatePhysicsManager2D();
        manager = GetPhysicsManager2D();
        manager->Initialize();
    }
    void TearDown() override
    {
        manager->Cleanup();
        DestroyPhysicsManager2D();
        GetManagerContext().managers[kPhysics2DSettingsSlot] = nullptr;
        DeleteObjectInternal(settings);
    }
    PhysicsScene2D& DefaultScene() { return *manager->FindPhysicsScene(manager->GetDefaultPhysicsScene()); }

    Physics2DSettings* settings = nullptr;
    PhysicsManager2D* manager = nullptr;
};
