#pragma once
// Shared set-up of the 2D component tests: the object model started as the engine starts it,
// and a physics manager with fresh settings for the length of a test.
#include <vector>
#include <gtest/gtest.h>
#include "Modules/Physics2D/Manager/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/BoxCollider2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Transform/Transform.h"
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
inline testing::Environment* const gPhysics2DTestEnvironment = testing::AddGlobalTestEnvironment(new Physics2DTestEnvironment);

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

// Game objects made for a test and destroyed with it.
class Physics2DSceneTest : public Physics2DWorldTest
{
protected:
    void TearDown() override
    {
        for (Transform* root : placed)
        {
            root->GetSceneRootNode().RemoveFromList();
            root->SetSceneField(nullptr);
        }
        placed.clear();
        for (size_t i = made.size(); i-- > 0;)
            DestroyObjectHighLevel(made[i]);
        made.clear();
        for (RuntimeScene* scene : localScenes)
        {
            manager->DestroyPhysicsScene(scene->physicsScene2D);
            scene->Release();
        }
        localScenes.clear();
        Physics2DWorldTest::TearDown();
    }

    // A runtime scene as one loaded with local 2D physics: it has a physics scene of its own.
    RuntimeScene& LocalPhysicsScene()
    {
        RuntimeScene* scene = VX_NEW(RuntimeScene, kMemSceneManager, kMemSceneManager);
        scene->physicsScene2D = manager->CreatePhysicsScene();
        localScenes.push_back(scene);
        return *scene;
    }
    // Moves a root object into the scene as the scene manager does: one of its roots, and its
    // physics components made again in the scene's physics scene.
    void PutInScene(GameObject& go, RuntimeScene& scene)
    {
        Transform& root = TransformOf(go);
        scene.roots.push_back(root.GetSceneRootNode());
        root.SetSceneField(&scene);
        placed.push_back(&root);
        go.Deactivate(DeactivateNormal);
        go.Activate();
    }

    GameObject& Make(const char* name, std::initializer_list<const char*> components, const Vector3f& position, Transform* parent = nullptr)
    {
        std::vector<const char*> names{"Transform"};
        names.insert(names.end(), components.begin(), components.end());
        names.push_back(nullptr);
        GameObject& go = CreateGameObject(name, names.data());
        Transform& t = TransformOf(go);
        if (parent != nullptr)
            t.SetParent(parent);
        t.SetPosition(position);
        made.push_back(&go);
        return go;
    }
    static Transform& TransformOf(GameObject& go) { return *static_cast<Transform*>(go.QueryTransform()); }
    template <class T>
    static T& Get(GameObject& go) { return *go.QueryComponent<T>(); }

    // A wide static ground whose top is at y = 0.5.
    GameObject& Ground()
    {
        GameObject& ground = Make("Ground", {"BoxCollider2D"}, Vector3f(0.0f, 0.0f, 0.0f));
        Get<BoxCollider2D>(ground).SetSize(Vector2f(20.0f, 1.0f));
        return ground;
    }

    void Step(int count, float dt = 0.02f)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(manager->Simulate(DefaultScene(), dt));
    }

    std::vector<GameObject*> made;
    std::vector<Transform*> placed;
    std::vector<RuntimeScene*> localScenes;
};
