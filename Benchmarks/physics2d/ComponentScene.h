#pragma once
// The falling-boxes scene as game objects (Rigidbody2D and BoxCollider2D over a static
// ground collider) in a started physics manager.
#include <vector>
#include "Benchmarks/physics2d/FallingBoxesScene.h"
#include "Modules/Physics2D/Manager/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/BoxCollider2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

// The object model, settings with the scene's gravity and friction, and a started manager.
struct ComponentWorld
{
    Physics2DSettings* settings = nullptr;
    PhysicsMaterial2D* material = nullptr;

    ComponentWorld()
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
        settings = CreateObjectFromCode<Physics2DSettings>();
        GetManagerContext().managers[kPhysics2DSettingsSlot] = settings;
        material = CreateObjectFromCode<PhysicsMaterial2D>();
        material->SetFriction(kFriction);
        settings->SetDefaultMaterial(material);
        settings->SetGravity(Vector2f(0.0f, kGravity));
        CreatePhysicsManager2D();
        GetPhysicsManager2D()->Initialize();
    }
    ~ComponentWorld()
    {
        GetPhysicsManager2D()->Cleanup();
        DestroyPhysicsManager2D();
        GetManagerContext().managers[kPhysics2DSettingsSlot] = nullptr;
        DeleteObjectInternal(settings);
        DeleteObjectInternal(material);
    }
    PhysicsScene2D& Scene() { return *GetPhysicsManager2D()->FindPhysicsScene(GetPhysicsManager2D()->GetDefaultPhysicsScene()); }
};

// The scene as game objects, destroyed with the object; more piles stand side by side.
struct ComponentScene
{
    std::vector<GameObject*> objects;

    explicit ComponentScene(int piles = 1)
    {
        objects.reserve(size_t(kBoxes * piles + 1));
        const char* groundNames[] = {"Transform", "BoxCollider2D", nullptr};
        GameObject& ground = CreateGameObject("Ground", groundNames);
        static_cast<Transform*>(ground.QueryTransform())->SetPosition(Vector3f(0.0f, -5.0f, 0.0f));
        ground.QueryComponent<BoxCollider2D>()->SetSize(Vector2f(800.0f * float(piles), 10.0f));
        objects.push_back(&ground);
        const char* boxNames[] = {"Transform", "Rigidbody2D", "BoxCollider2D", nullptr};
        for (int i = 0; i < kBoxes * piles; ++i)
        {
            GameObject& box = CreateGameObject("Box", boxNames);
            static_cast<Transform*>(box.QueryTransform())->SetPosition(Vector3f(BoxX(i % kBoxes) + PileX(i / kBoxes, piles), BoxY(i % kBoxes), 0.0f));
            box.QueryComponent<BoxCollider2D>()->SetSize(Vector2f(2.0f * kHalf, 2.0f * kHalf));
            box.QueryComponent<Rigidbody2D>()->SetMass(4.0f * kHalf * kHalf);
            objects.push_back(&box);
        }
    }
    ~ComponentScene()
    {
        for (size_t i = objects.size(); i-- > 0;)
            DestroyObjectHighLevel(objects[i]);
    }
    ComponentScene(const ComponentScene&) = delete;
    ComponentScene& operator=(const ComponentScene&) = delete;
};

// Steps the world's default scene; answers how many of the scene's bodies are still awake.
inline int SimulateScene(ComponentWorld& world, const ComponentScene& scene, int steps)
{
    PhysicsManager2D& manager = *GetPhysicsManager2D();
    for (int s = 0; s < steps; ++s)
        manager.Simulate(world.Scene(), kStep);
    int awake = 0;
    for (GameObject* go : scene.objects)
        if (Rigidbody2D* rb = go->QueryComponent<Rigidbody2D>())
            awake += rb->IsSleeping() ? 0 : 1;
    return awake;
}
