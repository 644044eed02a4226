#include "Modules/Physics2D/Manager/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Solver/b2World.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"

namespace
{
void ResetEmptyWorldsCallback()
{
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->ResetEmptyWorlds();
}
} // namespace

bool IsEmpty(const PhysicsScene2D& scene)
{
    if (scene.world == nullptr)
        return true;
    const b2World& world = *scene.world;
    if (world.GetBodyCount() != 1 || world.GetJointCount() != 0)
        return false;
    const b2Body* body = world.GetBodyList();
    return body->m_fixtureCount == 0 && body->m_jointList == nullptr;
}

PhysicsManager2D::~PhysicsManager2D()
{
    while (!m_Scenes.empty())
        DestroyPhysicsScene(m_Scenes.begin()->first);
}

void PhysicsManager2D::Initialize()
{
    GlobalCallbacks::Get().afterLevelObjectsUnloaded.Register(&ResetEmptyWorldsCallback);
    m_DefaultHandle = CreatePhysicsScene();
    m_Initialized = true;
}

void PhysicsManager2D::Cleanup()
{
    if (!m_Initialized)
        return;
    GlobalCallbacks::Get().afterLevelObjectsUnloaded.Unregister(&ResetEmptyWorldsCallback);
    DestroyPhysicsScene(m_DefaultHandle);
    m_DefaultHandle = -1;
    m_Initialized = false;
}

int32_t PhysicsManager2D::CreatePhysicsScene()
{
    PhysicsScene2D* scene = VX_NEW(PhysicsScene2D, kMemPhysics2D);
    scene->handle = m_NextHandle++;
    CreateWorld(*scene);
    m_Scenes[scene->handle] = scene;
    return scene->handle;
}

void PhysicsManager2D::DestroyPhysicsScene(int32_t handle)
{
    auto it = m_Scenes.find(handle);
    if (it == m_Scenes.end())
        return;
    PhysicsScene2D* scene = it->second;
    m_Scenes.erase(it);
    DestroyWorld(*scene);
    VX_DELETE(scene, kMemPhysics2D);
}

PhysicsScene2D* PhysicsManager2D::FindPhysicsScene(int32_t handle) const
{
    auto it = m_Scenes.find(handle);
    return it != m_Scenes.end() ? it->second : nullptr;
}

void PhysicsManager2D::CreateWorld(PhysicsScene2D& scene)
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    const Vector2f gravity = settings ? settings->GetGravity() : Vector2f(0.0f, 0.0f);
    scene.world = VX_NEW(b2World, kMemPhysics2D, b2Vec2(gravity.x, gravity.y));
    b2BodyDef ground;
    ground.type = b2_staticBody;
    ground.allowSleep = true;
    ground.awake = false;
    scene.groundBody = scene.world->CreateBody(&ground);
}

void PhysicsManager2D::DestroyWorld(PhysicsScene2D& scene)
{
    if (scene.world == nullptr)
        return;
    scene.world->DestroyBody(scene.groundBody);
    scene.groundBody = nullptr;
    VX_DELETE(scene.world, kMemPhysics2D);
    scene.world = nullptr;
}

void PhysicsManager2D::ResetEmptyWorlds()
{
    for (auto& entry : m_Scenes)
    {
        PhysicsScene2D& scene = *entry.second;
        if (!IsEmpty(scene))
            continue;
        DestroyWorld(scene);
        CreateWorld(scene);
    }
}

void PhysicsManager2D::ApplyGravityToWorlds(const Vector2f& gravity)
{
    const bool wakes = gravity.x != 0.0f || gravity.y != 0.0f;
    for (auto& entry : m_Scenes)
    {
        b2World* world = entry.second->world;
        if (world == nullptr)
            continue;
        world->m_gravity = b2Vec2(gravity.x, gravity.y);
        if (!wakes)
            continue;
        for (b2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
            if (body->GetType() == b2_dynamicBody && body->m_gravityScale != 0.0f)
            {
                body->m_flags |= b2Body::e_awakeFlag;
                body->m_sleepTime = 0.0f;
            }
    }
}
