#include "Modules/Physics2D/Manager/PhysicsManager2D.h"
#include <cmath>
#include <initializer_list>
#include <optional>
#include "Modules/Physics2D/Manager/Joint2DServices.h"
#include "Modules/Physics2D/Manager/PhysicsContacts2D.h"
#include "Modules/Physics2D/Manager/PhysicsQuery2D.h"
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Modules/Physics2D/Solver/b2World.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"


namespace
{
// The write-back reaches each rigidbody's body, game object, transform and hierarchy block,
// all scattered over the heap: those are asked for a few rigidbodies ahead, each stage
// reading only what an earlier stage brought in.
void PrefetchWriteBackAhead(const dynamic_array<Rigidbody2D*>& order, size_t i)
{
    const size_t count = order.size();
    auto gameObjectAt = [&](size_t k) { return order[k]->GetGameObjectPtr(); };
    auto transformAt = [&](size_t k) {
        const GameObject* go = gameObjectAt(k);
        return go != nullptr ? static_cast<const Transform*>(go->QueryTransform()) : nullptr;
    };
    if (i + 10 < count)
    {
        const char* rb = reinterpret_cast<const char*>(order[i + 10]);
        for (size_t offset = 0; offset < sizeof(Rigidbody2D); offset += 64)
            __builtin_prefetch(rb + offset);
    }
    if (i + 8 < count)
    {
        if (const b2Body* body = order[i + 8]->GetBody())
        {
            __builtin_prefetch(&body->m_flags);
            __builtin_prefetch(&body->m_sweep.a);
        }
        __builtin_prefetch(gameObjectAt(i + 8));
    }
    if (i + 6 < count)
        if (const GameObject* go = gameObjectAt(i + 6); go != nullptr && go->GetComponentCount() > 0)
            __builtin_prefetch(go->GetComponentContainer().data());
    if (i + 4 < count)
        __builtin_prefetch(transformAt(i + 4));
    if (i + 3 < count)
        if (const Transform* transform = transformAt(i + 3))
            __builtin_prefetch(transform->GetHierarchyUnsynced());
    if (i + 2 < count)
        if (const Transform* transform = transformAt(i + 2))
            if (const TransformHierarchy* h = transform->GetHierarchyUnsynced())
            {
                const int32_t index = transform->GetHierarchyIndexUnsynced();
                __builtin_prefetch(h->localTransforms + index);
                __builtin_prefetch(h->parentIndices + index);
                __builtin_prefetch(h->systemChanged + index);
            }
}

void ResetEmptyWorldsCallback()
{
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->ResetEmptyWorlds();
}

// The kept collision argument belongs to the domain that goes.
void ReleaseCollisionCacheCallback()
{
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->ReleaseCollisionCache();
}

void FixedUpdateCallback()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (manager == nullptr)
        return;
    if (IsWorldPlaying())
        manager->FixedUpdate();
    else
        manager->SyncTransforms();
}

void InterpolateCallback()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (manager != nullptr && IsWorldPlaying())
        manager->InterpolatePoses();
}

Transform* TransformAt(const TransformAccess& access) { return access.hierarchy->transforms[access.index]; }

bool IsFiniteBodyPose(const b2Body& body)
{
    return std::isfinite(body.GetPosition().x) && std::isfinite(body.GetPosition().y) && std::isfinite(body.GetAngle());
}

Quaternionf ZRotation(float angle) { return Quaternionf(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f)); }

uint64_t SystemMask(std::initializer_list<int32_t> systems)
{
    uint64_t mask = 0;
    for (int32_t system : systems)
        if (system >= 0)
            mask |= uint64_t(1) << system;
    return mask;
}

uint64_t PairKeyOf(const Collider2D& a, const Collider2D& b)
{
    const int32_t lo = a.GetInstanceID() < b.GetInstanceID() ? a.GetInstanceID() : b.GetInstanceID();
    const int32_t hi = a.GetInstanceID() < b.GetInstanceID() ? b.GetInstanceID() : a.GetInstanceID();
    return (uint64_t(uint32_t(lo)) << 32) | uint32_t(hi);
}

// The pose passes over the interpolation list, split into job ranges of the settings'
// per-job count; without worker threads the ranges run here.
struct PoseJob
{
    dynamic_array<RigidbodyMoveAndPose*>* list;
    void (*visit)(RigidbodyMoveAndPose& record, const PoseJob& job);
    float fraction;
    float elapsed;
    JobRange ranges[kMaxJobRangeCount];
    int rangeCount;
};

void RunPoseRange(void* userData, unsigned index)
{
    const PoseJob& job = *static_cast<const PoseJob*>(userData);
    const JobRange& range = job.ranges[index];
    for (int64_t i = range.startIndex; i < range.startIndex + range.itemCount; ++i)
        if (RigidbodyMoveAndPose* record = (*job.list)[size_t(i)])
            job.visit(*record, job);
}

void SchedulePoseJob(PoseJob& job, JobFence& fence)
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    const int64_t perJob = settings ? settings->GetJobOptions().m_InterpolationPosesPerJob : 100;
    const int64_t n = int64_t(job.list->size());
    job.rangeCount = FillJobRanges(job.ranges, n, CalculateJobCountAtLeastOne(n, perJob));
    if (GetJobQueueThreadCount() > 0 && job.rangeCount > 0)
        ScheduleJobForEach(fence, &RunPoseRange, &job, unsigned(job.rangeCount));
    else
        for (int r = 0; r < job.rangeCount; ++r)
            RunPoseRange(&job, unsigned(r));
}

// The previous pose is taken before the step moves the last one on.
void CopyPreviousPose(RigidbodyMoveAndPose& record, const PoseJob&)
{
    if (!record.owner->GetSimulated())
        return;
    if (record.owner->GetInterpolation() != kInterpolateNone)
    {
        record.previous = record.lastSimulated;
        record.poseValid = true;
    }
    else
        record.poseValid = false;
}

bool IsShown(const RigidbodyMoveAndPose& record)
{
    const Rigidbody2D& rb = *record.owner;
    return rb.GetSimulated() && rb.GetInterpolation() != kInterpolateNone && record.poseValid && rb.GetBody() != nullptr && rb.GetBody()->IsAwake();
}

void ComputeShownPose(RigidbodyMoveAndPose& record, const PoseJob& job)
{
    if (!IsShown(record))
        return;
    const Rigidbody2D& rb = *record.owner;
    const float fraction = job.fraction, elapsed = job.elapsed;
    Pose2D pose;
    if (rb.GetInterpolation() == kInterpolate)
    {
        pose.position = Vector3f(fraction * record.lastSimulated.position.x + (1.0f - fraction) * record.previous.position.x,
                                 fraction * record.lastSimulated.position.y + (1.0f - fraction) * record.previous.position.y, record.previous.position.z);
        pose.rotation = QuaternionSlerp(record.previous.rotation, record.lastSimulated.rotation, fraction);
    }
    else
    {
        const Vector2f velocity = rb.GetVelocityUnsynced();
        pose.position = Vector3f(record.lastSimulated.position.x + elapsed * velocity.x, record.lastSimulated.position.y + elapsed * velocity.y,
                                 record.previous.position.z);
        const float omega = rb.GetAngularVelocityDegrees();
        if (std::fabs(omega) <= 1e-6f)
            pose.rotation = record.lastSimulated.rotation;
        else
        {
            Quaternionf turn(0.0f, 0.0f, 0.0f, 1.0f);
            if (std::fabs(omega) > 1e-5f)
            {
                const float theta = omega * 0.017453292f * elapsed;
                const Quaternionf dq(0.0f, 0.0f, std::sin(0.5f * theta), std::cos(0.5f * theta));
                const float norm = Magnitude(dq);
                if (norm >= 1e-5f)
                    turn = dq / norm;
            }
            pose.rotation = turn * record.lastSimulated.rotation;
        }
    }
    record.current = pose;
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

bool IsCollisionIgnored(const PhysicsScene2D& scene, const Collider2D* a, const Collider2D* b)
{
    if (a == nullptr || b == nullptr || a == b)
        return false;
    return scene.ignoredPairs.count(PairKeyOf(*a, *b)) != 0;
}

void IgnoreCollision(PhysicsScene2D& scene, const Collider2D& a, const Collider2D& b)
{
    if (&a != &b)
        scene.ignoredPairs.insert(PairKeyOf(a, b));
}

void RemoveIgnoredPairs(PhysicsScene2D& scene, const Collider2D& collider)
{
    const uint32_t id = uint32_t(collider.GetInstanceID());
    for (auto it = scene.ignoredPairs.begin(); it != scene.ignoredPairs.end();)
    {
        if (uint32_t(*it >> 32) == id || uint32_t(*it) == id)
            it = scene.ignoredPairs.erase(it);
        else
            ++it;
    }
}

void AutoSyncPhysics2DTransforms()
{
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->AutoSyncTransforms();
}

PhysicsManager2D::~PhysicsManager2D()
{
    while (!m_Scenes.empty())
        DestroyPhysicsScene(m_Scenes.begin()->first);
}

void PhysicsManager2D::Initialize()
{
    PlayerLoopCallbackTable& loop = GetPlayerLoopCallbacks();
    loop.Slot(PlayerLoopSystem::FixedUpdate_Physics2DFixedUpdate) = &FixedUpdateCallback;
    loop.Slot(PlayerLoopSystem::PreUpdate_Physics2DUpdate) = &InterpolateCallback;
    GlobalCallbacks::Get().afterLevelObjectsUnloaded.Register(&ResetEmptyWorldsCallback);
    if (CallbackArray* callbacks = GetBeforeDomainUnloadCallbacks())
        callbacks->Register(&ReleaseCollisionCacheCallback);

    TransformChangeDispatch& changes = GetTransformChangeDispatch();
    m_RigidbodyChangeT = changes.RegisterSystem("Rigidbody2D position", kTransformChangePosition);
    m_RigidbodyChangeR = changes.RegisterSystem("Rigidbody2D rotation", kTransformChangeRotation);
    m_RigidbodyChangeS = changes.RegisterSystem("Rigidbody2D scale", kTransformChangeScale);
    m_RigidbodyChangeAnim = changes.RegisterSystem("Rigidbody2D animation", kTransformChangeAnimated);
    m_ColliderChangeTRS = changes.RegisterSystem("Collider2D", kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale);
    TransformHierarchyChangeDispatch& hierarchy = GetTransformHierarchyChangeDispatch();
    m_RigidbodyHierarchy = hierarchy.RegisterSystem("Rigidbody2D parent", kHierarchyChangeParent, &OnRigidbodyHierarchyChanged);
    m_ColliderHierarchy = hierarchy.RegisterSystem("Collider2D parent", kHierarchyChangeParent, &OnColliderHierarchyChanged);

    m_DefaultHandle = CreatePhysicsScene();
    m_Initialized = true;
}

void PhysicsManager2D::Cleanup()
{
    if (!m_Initialized)
        return;
    ReleaseCollisionCache();
    TransformChangeDispatch& changes = GetTransformChangeDispatch();
    for (int32_t* handle : {&m_RigidbodyChangeT, &m_RigidbodyChangeR, &m_RigidbodyChangeS, &m_RigidbodyChangeAnim, &m_ColliderChangeTRS})
        changes.UnregisterSystem(*handle);
    TransformHierarchyChangeDispatch& hierarchy = GetTransformHierarchyChangeDispatch();
    hierarchy.UnregisterSystem(m_RigidbodyHierarchy);
    hierarchy.UnregisterSystem(m_ColliderHierarchy);
    GlobalCallbacks::Get().afterLevelObjectsUnloaded.Unregister(&ResetEmptyWorldsCallback);
    if (CallbackArray* callbacks = GetBeforeDomainUnloadCallbacks())
        callbacks->Unregister(&ReleaseCollisionCacheCallback);
    DestroyPhysicsScene(m_DefaultHandle);
    m_DefaultHandle = -1;
    m_Initialized = false;
}

ScriptingObjectPtr PhysicsManager2D::CreateCollision2D(void* nativeData, ScriptingMethodPtr)
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return m_ScriptingCollisions.GetScriptingCollision(*static_cast<const ContactRecord2D*>(nativeData),
                                                       settings != nullptr && settings->GetReuseCollisionCallbacks());
}

void PhysicsManager2D::FindParticleCollisions(int32_t scene, float timeStep, const ParticleBlock2D* blocks, int32_t particleCount,
                                              const ParticleCollisionSettings2D& settings, dynamic_array<ParticleCollision2D>& collisions,
                                              dynamic_array<ForceAtPoint2D>& forces)
{
    ::FindParticleCollisions(FindPhysicsScene(scene), timeStep, blocks, particleCount, settings, collisions, forces);
}

void PhysicsManager2D::ParticleOverlapQuery(ParticleTestBlock2D* blocks, int32_t particleCount, const int32_t* colliders, int32_t colliderCount)
{
    dynamic_array<Collider2D*> found(kMemTempAlloc);
    for (int32_t i = 0; i < colliderCount; ++i)
        if (Collider2D* collider = dynamic_cast<Collider2D*>(Object::IDToPointer(colliders[i])))
            found.push_back(collider);
    TestParticlesInColliders(blocks, particleCount, found.data(), int32_t(found.size()));
}

bool PhysicsManager2D::GetFirstRayIntersection(int32_t scene, const Vector3f& origin, const Vector3f& direction, float distance, int32_t layerMask,
                                               RaycastHit2D& hit)
{
    AutoSyncTransforms();
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    if (GetRayIntersection(FindPhysicsScene(scene), origin, direction, distance, layerMask, hits) == 0)
        return false;
    hit = hits[0];
    return true;
}

GameObject* PhysicsManager2D::GetRayHitGameObject(const RaycastHit2D& hit)
{
    Object* object = Object::IDToPointer(hit.collider);
    if (object == nullptr || !object->Is<Collider2D>())
        return nullptr;
    Collider2D& collider = *static_cast<Collider2D*>(object);
    if (Rigidbody2D* rb = collider.GetAttachedRigidbody(false))
        return rb->GetGameObjectPtr();
    return collider.GetGameObjectPtr();
}

void PhysicsManager2D::ApplyForcesAtPoints(const ForceAtPoint2D* forces, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        b2Body* body = forces[i].rigidbody != nullptr ? forces[i].rigidbody->GetBody() : nullptr;
        if (body == nullptr || body->GetType() != b2_dynamicBody)
            continue;
        if (!body->IsAwake())
        {
            body->MarkAwake();
            body->m_sleepTime = 0.0f;
        }
        const b2Vec2 f(forces[i].force.x, forces[i].force.y);
        body->m_force += f;
        body->m_torque += b2Cross(b2Vec2(forces[i].point.x, forces[i].point.y) - body->GetWorldCenter(), f);
    }
}

Vector2f PhysicsManager2D::GetRigidbodyVelocity(Rigidbody2D& rigidbody) { return rigidbody.GetVelocity(); }
bool PhysicsManager2D::IsRigidbodyKinematic(Rigidbody2D& rigidbody) { return rigidbody.GetBodyType() == kRigidbodyKinematic; }

void PhysicsManager2D::SetAutoSyncTransforms(bool value)
{
    if (Physics2DSettings* settings = GetPhysics2DSettingsPtr())
        settings->SetAutoSyncTransforms(value);
}

bool PhysicsManager2D::GetAutoSyncTransforms() const
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return settings != nullptr && settings->GetAutoSyncTransforms();
}

// ---- scenes ----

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

int32_t PhysicsManager2D::GetPhysicsSceneHandle(GameObject& gameObject) const
{
    Transform* transform = static_cast<Transform*>(gameObject.QueryTransform());
    RuntimeScene* scene = transform ? transform->GetScene() : nullptr;
    // Scenes loaded without local physics share the default scene.
    return scene != nullptr && scene->physicsScene2D > 0 ? scene->physicsScene2D : 0;
}

PhysicsScene2D* PhysicsManager2D::FindPhysicsSceneForGameObject(GameObject& gameObject) const
{
    return FindPhysicsScene(GetPhysicsSceneHandle(gameObject));
}

void PhysicsManager2D::CreateWorld(PhysicsScene2D& scene)
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    const Vector2f gravity = settings ? settings->GetGravity() : Vector2f(0.0f, 0.0f);
    scene.world = VX_NEW(b2World, kMemPhysics2D, b2Vec2(gravity.x, gravity.y));
    scene.contacts = VX_NEW(PhysicsContacts2D, kMemPhysics2D);
    scene.contactListener = VX_NEW(WorldContactListener2D, kMemPhysics2D, *scene.contacts);
    scene.world->SetContactListener(scene.contactListener);
    scene.contactFilter = VX_NEW(WorldContactFilter2D, kMemPhysics2D, scene);
    scene.world->SetContactFilter(scene.contactFilter);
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
    scene.world->SetContactListener(nullptr);
    scene.world->DestroyBody(scene.groundBody);
    scene.groundBody = nullptr;
    VX_DELETE(scene.world, kMemPhysics2D);
    scene.world = nullptr;
    VX_DELETE(scene.contactListener, kMemPhysics2D);
    VX_DELETE(scene.contactFilter, kMemPhysics2D);
    VX_DELETE(scene.contacts, kMemPhysics2D);
    scene.contactListener = nullptr;
    scene.contactFilter = nullptr;
    scene.contacts = nullptr;
    scene.ignoredPairs.clear();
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
                body->MarkAwake();
                body->m_sleepTime = 0.0f;
            }
    }
}

void PhysicsManager2D::StepWorld(PhysicsScene2D& scene, int32_t velocityIterations, int32_t positionIterations, float step)
{
    scene.contacts->IncrementStep();
    scene.world->Step(step, velocityIterations, positionIterations);
}

// ---- rigidbodies and colliders ----

void PhysicsManager2D::AddRigidbody(PhysicsScene2D& scene, Rigidbody2D& rigidbody)
{
    int depth = rigidbody.GetTransform().GetHierarchyDepth();
    if (depth >= kRigidbodyDepthBuckets)
    {
        ErrorStringObject("Rigidbody2D hierarchy too deep to perform ordering.  Nested Rigidbody2D might not update in the correct order.",
                          rigidbody.GetInstanceID());
        depth = kRigidbodyDepthBuckets - 1;
    }
    scene.depthBuckets[depth].push_back(rigidbody.GetSceneNode());
    scene.orderDirty = true;
}

void PhysicsManager2D::RemoveRigidbody(PhysicsScene2D& scene, Rigidbody2D& rigidbody)
{
    rigidbody.GetSceneNode().RemoveFromList();
    RigidbodyMoveAndPose& record = rigidbody.GetMoveAndPose();
    if (record.interpolationSlot >= 0 && size_t(record.interpolationSlot) < scene.interpolation.size())
        scene.interpolation[size_t(record.interpolationSlot)] = nullptr;
    record.interpolationSlot = -1;
    scene.orderDirty = true;
}

void PhysicsManager2D::SetRigidbodyInterest(Rigidbody2D& rigidbody, bool interested)
{
    const TransformAccess access = rigidbody.GetTransform().GetTransformAccess();
    TransformChangeDispatch& changes = GetTransformChangeDispatch();
    for (int32_t system : {m_RigidbodyChangeT, m_RigidbodyChangeR, m_RigidbodyChangeS, m_RigidbodyChangeAnim})
        if (system >= 0)
            changes.SetSystemInterested(*access.hierarchy, access.index, system, interested);
    if (m_RigidbodyHierarchy >= 0)
        GetTransformHierarchyChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, m_RigidbodyHierarchy, interested);
}

void PhysicsManager2D::RegisterRigidbodyTransform(Rigidbody2D& rigidbody) { SetRigidbodyInterest(rigidbody, true); }
void PhysicsManager2D::UnregisterRigidbodyTransform(Rigidbody2D& rigidbody) { SetRigidbodyInterest(rigidbody, false); }

void PhysicsManager2D::RegisterColliderTransform(Collider2D& collider)
{
    int32_t& count = m_ColliderCounts[collider.GetGameObject().GetInstanceID()];
    if (count++ > 0)
        return;
    const TransformAccess access = static_cast<Transform*>(collider.GetGameObject().QueryTransform())->GetTransformAccess();
    if (m_ColliderChangeTRS >= 0)
        GetTransformChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, m_ColliderChangeTRS, true);
    if (m_ColliderHierarchy >= 0)
        GetTransformHierarchyChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, m_ColliderHierarchy, true);
}

void PhysicsManager2D::UnregisterColliderTransform(Collider2D& collider)
{
    auto it = m_ColliderCounts.find(collider.GetGameObject().GetInstanceID());
    if (it == m_ColliderCounts.end() || --it->second > 0)
        return;
    m_ColliderCounts.erase(it);
    Transform* transform = static_cast<Transform*>(collider.GetGameObject().QueryTransform());
    if (transform == nullptr || transform->GetHierarchyUnsynced() == nullptr)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    if (m_ColliderChangeTRS >= 0)
        GetTransformChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, m_ColliderChangeTRS, false);
    if (m_ColliderHierarchy >= 0)
        GetTransformHierarchyChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, m_ColliderHierarchy, false);
}

void PhysicsManager2D::OnRigidbodyHierarchyChanged(const TransformAccess* transforms, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        GameObject& gameObject = TransformAt(transforms[i])->GetGameObject();
        Rigidbody2D* rigidbody = static_cast<Rigidbody2D*>(gameObject.QueryComponentExactType(Rigidbody2D::GetTypeStatic()));
        if (rigidbody == nullptr)
            continue;
        rigidbody->UpdateParentRigidbody(nullptr);
        rigidbody->ReregisterWithScene();
        rigidbody->GetMoveAndPose().poseValid = false;
    }
}

void PhysicsManager2D::OnColliderHierarchyChanged(const TransformAccess* transforms, uint32_t count)
{
    dynamic_array<Vexal::Component*> colliders(kMemTempAlloc);
    for (uint32_t i = 0; i < count; ++i)
    {
        GameObject& gameObject = TransformAt(transforms[i])->GetGameObject();
        // Every collider moves, not only the first: the rest would keep fixtures on the old body.
        for (int c = 0; c < gameObject.GetComponentCount(); ++c)
        {
            Vexal::Component* component = gameObject.GetComponentPtrAtIndex(c);
            if (component->Is<Collider2D>() && component->GetEnabled() && gameObject.IsActiveInHierarchy())
                colliders.push_back(component);
        }
    }
    for (Vexal::Component* component : colliders)
        static_cast<Collider2D*>(component)->ReattachToRigidbody();
}

// ---- per frame ----

void PhysicsManager2D::AutoSyncTransforms()
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    if (settings != nullptr && settings->GetAutoSyncTransforms())
        SyncTransforms();
}

void PhysicsManager2D::ClearTransformChanges()
{
    GetTransformChangeDispatch().GetAndClearAnyChanged(SystemMask({m_RigidbodyChangeT, m_RigidbodyChangeR, m_RigidbodyChangeS, m_RigidbodyChangeAnim, m_ColliderChangeTRS}));
}

void PhysicsManager2D::SyncTransforms()
{
    if (m_RigidbodyChangeT < 0)
        return;
    TransformChangeDispatch& changes = GetTransformChangeDispatch();
    const uint64_t bitT = uint64_t(1) << m_RigidbodyChangeT, bitR = uint64_t(1) << m_RigidbodyChangeR;
    const uint64_t bitS = uint64_t(1) << m_RigidbodyChangeS, bitA = uint64_t(1) << m_RigidbodyChangeAnim;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    dynamic_array<uint64_t> masks(kMemTempAlloc);
    changes.GetAndClearChangedTransformsAndMasks(bitT | bitR | bitS | bitA, changed, masks);
    for (size_t i = 0; i < changed.size(); ++i)
    {
        Transform& transform = *TransformAt(changed[i]);
        Rigidbody2D* rigidbody = transform.GetGameObject().QueryComponent<Rigidbody2D>();
        if (rigidbody == nullptr || rigidbody->GetBody() == nullptr)
            continue;
        b2Body& body = *rigidbody->GetBody();
        RigidbodyMoveAndPose& record = rigidbody->GetMoveAndPose();
        const bool t = (masks[i] & bitT) != 0, r = (masks[i] & bitR) != 0, s = (masks[i] & bitS) != 0;
        const bool byAnimation = (masks[i] & bitA) != 0 && body.GetType() != b2_staticBody;
        bool moved = t;
        if (t && record.poseValid && rigidbody->GetInterpolation() == kInterpolate)
        {
            const Vector3f p = transform.GetPosition();
            moved = std::fabs(p.x - record.current.position.x) > 1e-4f || std::fabs(p.y - record.current.position.y) > 1e-4f;
        }
        bool bodySet = false;
        if (t || r)
        {
            transform.GetPositionAndRotation(record.current.position, record.current.rotation);
            b2Vec2 position = t ? b2Vec2(record.current.position.x, record.current.position.y) : body.GetPosition();
            float angle = body.GetAngle();
            if (r)
                angle = ZAngleOfRotation(record.current.rotation);
            if (r || moved)
            {
                body.SetTransform(position, angle);
                rigidbody->RefreshAttachedColliders();
                rigidbody->UpdateConstraints(false);
                bodySet = true;
            }
        }
        if (!byAnimation)
        {
            if (bodySet)
            {
                record.poseValid = false;
                record.previous = record.current;
                record.lastSimulated = record.current;
            }
            if (t)
                rigidbody->FinishMovePosition();
            if (r)
                rigidbody->FinishMoveRotation();
            if (t || r || s)
                rigidbody->RecreateJoints();
        }
    }

    changed.clear();
    changes.GetAndClearChangedTransforms(m_ColliderChangeTRS, changed);
    dynamic_array<Collider2D*> rebuild(kMemTempAlloc);
    for (const TransformAccess& access : changed)
    {
        GameObject& gameObject = TransformAt(access)->GetGameObject();
        for (int c = 0; c < gameObject.GetComponentCount(); ++c)
        {
            Vexal::Component* component = gameObject.GetComponentPtrAtIndex(c);
            if (!component->Is<Collider2D>() || !component->GetEnabled())
                continue;
            Collider2D& collider = *static_cast<Collider2D*>(component);
            b2Body* body = nullptr;
            Matrix4x4f relative;
            collider.GetBodyAndRelativeTransform(body, relative, nullptr);
            const Rigidbody2D* owner = body != nullptr ? static_cast<const Rigidbody2D*>(body->m_userData) : nullptr;
            const Vector3f scale = owner != nullptr ? owner->GetTransform().GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
            const Vector3f d = scale - collider.GetBodyScaleAtCreation();
            bool changedShape = d.x * d.x + d.y * d.y + d.z * d.z > 1e-5f * 1e-5f;
            for (int e = 0; e < 16 && !changedShape; ++e)
                changedShape = std::fabs(relative[e] - collider.GetRelativeTransform()[e]) > 1e-5f;
            if (changedShape)
                rebuild.push_back(&collider);
        }
    }
    for (Collider2D* collider : rebuild)
        collider->RecreateFixtures(nullptr);
}

void PhysicsManager2D::FixedUpdate()
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    if (settings == nullptr || !settings->GetAutoSimulation())
        return;
    PhysicsScene2D* scene = FindPhysicsScene(m_DefaultHandle);
    const TimeManager* time = GetTimeManagerPtr();
    if (scene != nullptr)
        Simulate(*scene, time ? time->GetFixedDeltaTime() : 0.02f);
}

bool PhysicsManager2D::Simulate(PhysicsScene2D& scene, float step)
{
    if (IsEmpty(scene))
        return true;
    if (step < 0.0f)
    {
        WarningString("2D Physics Simulate(...) was called with a negative time.  This is not supported therefore the simulation was not run.");
        return false;
    }
    if (scene.simulating)
    {
        WarningString("2D Physics Simulate(...) was called from a physics callback.  This is not supported as it can cause many side effects therefore "
                      "the simulation was not run.");
        return false;
    }
    scene.simulating = true;
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    {
        SyncTransforms();
        // The job step's phases follow each other closer than a blocked worker wakes; no
        // script runs until the messages below, so the workers stay awake until then. A
        // sleeping world's step schedules no job: they would only spin.
        std::optional<WorkersAwakeScope> awake;
        if (settings != nullptr && settings->GetJobOptions().useMultithreading && !scene.world->IsAsleep())
            awake.emplace();
        const TimeManager* time = GetTimeManagerPtr();
        scene.lastSimulationTime = time ? time->GetFixedTime().time : 0.0;
        scene.lastStep = step;

        // The previous poses are copied while the world steps: the step does not touch them.
        PoseJob previous{&scene.interpolation, &CopyPreviousPose, 0.0f, 0.0f, {}, 0};
        JobFence previousFence;
        SchedulePoseJob(previous, previousFence);

        StepWorld(scene, settings ? settings->GetVelocityIterations() : 8, settings ? settings->GetPositionIterations() : 3, step);
        SyncJobFence(previousFence);
        WriteBackPoses(scene);
        ClearTransformChanges();
    }
    if (Joint2DServices* joints = GetJoint2DServices())
        joints->BreakJoints(scene, step);
    scene.contacts->ReportContacts(nullptr, IsWorldPlaying());
    scene.simulating = false;
    return true;
}

void PhysicsManager2D::WriteBackPoses(PhysicsScene2D& scene)
{
    // The poses written here are no moves for the manager's own systems to take back.
    const uint64_t own = SystemMask({m_RigidbodyChangeT, m_RigidbodyChangeR, m_RigidbodyChangeS, m_RigidbodyChangeAnim, m_ColliderChangeTRS});
    const bool rebuild = scene.orderDirty;
    dynamic_array<Rigidbody2D*>& order = scene.writeBackOrder;
    if (rebuild)
    {
        scene.interpolation.clear_dealloc();
        scene.interpolation.reserve(size_t(scene.world->GetBodyCount() > 1 ? scene.world->GetBodyCount() - 1 : 0));
        // Adding or removing a rigidbody marks the order, so between rebuilds the list holds the buckets as they are.
        order.clear();
        for (int bucket = 0; bucket < kRigidbodyDepthBuckets; ++bucket)
        {
            const Rigidbody2DListNode& head = scene.depthBuckets[bucket];
            for (const Rigidbody2DListNode* node = head.begin(); node != head.end(); node = node->GetNext())
                order.push_back(node->GetOwner());
            if (bucket == 0)
                scene.writeBackRootCount = order.size();
        }
    }
    // A step that found the world asleep moved no root; of the roots only a move asked
    // since the last write-back would have something to finish.
    const size_t first = !rebuild && !scene.moveAsked && scene.world->SteppedAsleep() ? scene.writeBackRootCount : 0;
    scene.moveAsked = false;
    scene.writeBackVisits = order.size() - first;
    // The write-back may re-list nothing while it runs.
    for (size_t i = first; i < order.size(); ++i)
    {
        PrefetchWriteBackAhead(order, i);
        Rigidbody2D& rb = *order[i];
        const bool nested = i >= scene.writeBackRootCount;
        b2Body* body = rb.GetBody();
        RigidbodyMoveAndPose& record = rb.GetMoveAndPose();
        const bool passesSleep = rb.GetParentRigidbody() != nullptr || (body != nullptr && body->IsAwake()) ||
                                 (rb.GetBodyType() == kRigidbodyStatic && nested);
        if (rb.GetSimulated() && passesSleep && body != nullptr)
        {
            Transform& transform = rb.GetTransform();
            const Rigidbody2D* parent = rb.GetParentRigidbody();
            if (rb.GetBodyType() == kRigidbodyKinematic && parent != nullptr && parent->GetBody() != nullptr && parent->GetBody()->IsAwake())
            {
                Vector3f p;
                Quaternionf q;
                transform.GetPositionAndRotation(p, q);
                body->SetTransform(b2Vec2(p.x, p.y), ZAngleOfRotation(q));
                body->m_sleepTime = 0.0f;
                body->Wake();
                record.lastSimulated = record.current = Pose2D{p, q};
            }
            else
            {
                if (!IsFiniteBodyPose(*body))
                    rb.ResetBodyToOrigin();
                // One synchronised access serves both the read and the write.
                const TransformAccess access = transform.GetTransformAccess();
                Vector3f p;
                Quaternionf q;
                GetWorldPositionAndRotation(*access.hierarchy, access.index, p, q);
                // A rotation about Z alone becomes the body's angle; a tilt out of the plane is kept.
                const bool aboutZ = q.x == 0.0f && q.y == 0.0f;
                const Quaternionf rotation = aboutZ ? ZRotation(body->GetAngle()) : ZRotation(body->GetAngle() - ZAngleOfRotation(q)) * (q.w < 0.0f ? -q : q);
                const Pose2D pose{Vector3f(body->GetPosition().x, body->GetPosition().y, p.z), rotation};
                if (SetPositionAndRotationInHierarchy(*access.hierarchy, access.index, pose.position, pose.rotation, own))
                    transform.QueueHierarchyForChangeDispatch();
                record.current = pose;
                record.lastSimulated = pose;
            }
        }
        rb.FinishMovePosition();
        rb.FinishMoveRotation();
        if (rebuild && rb.GetInterpolation() != kInterpolateNone)
        {
            record.interpolationSlot = int32_t(scene.interpolation.size());
            scene.interpolation.push_back(&record);
        }
    }
    scene.orderDirty = false;
}

void PhysicsManager2D::InterpolatePoses()
{
    PhysicsScene2D* scene = FindPhysicsScene(m_DefaultHandle);
    if (scene == nullptr || IsEmpty(*scene) || scene->lastStep < 1.1920929e-7f || scene->interpolation.empty())
        return;
    SyncTransforms();
    const TimeManager* time = GetTimeManagerPtr();
    const double elapsedDouble = (time ? time->GetCurTime() : 0.0) - scene->lastSimulationTime;
    double fractionDouble = elapsedDouble / double(scene->lastStep);
    fractionDouble = fractionDouble < 0.0 ? 0.0 : (fractionDouble > 1.0 ? 1.0 : fractionDouble);
    const float fraction = float(fractionDouble);
    const float elapsed = float(elapsedDouble);

    PoseJob shownPoses{&scene->interpolation, &ComputeShownPose, fraction, elapsed, {}, 0};
    JobFence fence;
    SchedulePoseJob(shownPoses, fence);
    SyncJobFence(fence);
    for (RigidbodyMoveAndPose* record : scene->interpolation)
        if (record != nullptr && IsShown(*record))
            record->owner->GetTransform().SetPositionAndRotation(record->current.position, record->current.rotation);
    ClearTransformChanges();
}
