// The physics step and its companions: pushing transform changes into the kit, stepping a
// scene, writing poses back parent before child, and the interpolation between steps.
#include <algorithm>
#include <cmath>
#include "Runtime/Application/PlayerLoop.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsGlue.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsScene.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace px = host::physics;

namespace
{
constexpr size_t kStackInterpolationCount = 124;

Transform& TransformAt(const TransformAccess& access) { return *access.hierarchy->transforms[access.index]; }

uint64_t SystemBit(int32_t system) { return system >= 0 ? uint64_t(1) << system : 0; }

// The change bits of what the step itself writes: collider and body position, rotation, scale.
uint64_t WrittenSystemsMask()
{
    const PhysicsTransformSystems& s = GetPhysicsState().transformSystems;
    return SystemBit(s.colliderScale) | SystemBit(s.colliderPositionRotation) | SystemBit(s.bodyPosition) | SystemBit(s.bodyRotation);
}

void ClearWrittenChanges()
{
    if (TransformChangeDispatch* changes = GetTransformChangeDispatchIfExists())
        changes->GetAndClearAnyChanged(WrittenSystemsMask());
}

// Changes a transform interest only when it differs; nothing without a transform in a hierarchy.
template <class Dispatch>
void SetInterest(Dispatch& dispatch, Vexal::Component& component, int32_t system, bool enable)
{
    if (system < 0 || component.GetGameObjectPtr() == nullptr)
        return;
    Transform* transform = static_cast<Transform*>(component.GetGameObject().QueryTransform());
    if (transform == nullptr)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    if (access.hierarchy != nullptr && dispatch.IsSystemInterested(*access.hierarchy, access.index, system) != enable)
        dispatch.SetSystemInterested(*access.hierarchy, access.index, system, enable);
}

void SetTransformChangeInterest(Vexal::Component& component, int32_t system, bool enable) { SetInterest(GetTransformChangeDispatch(), component, system, enable); }

void SetTransformHierarchyInterest(Vexal::Component& component, int32_t system, bool enable)
{
    SetInterest(GetTransformHierarchyChangeDispatch(), component, system, enable);
}

template <class Visit>
void ForEachCollider(GameObject& gameObject, Visit&& visit)
{
    for (int c = 0; c < gameObject.GetComponentCount(); ++c)
    {
        Vexal::Component* component = gameObject.GetComponentPtrAtIndex(c);
        if (component->Is<Collider>())
            visit(*static_cast<Collider*>(component));
    }
}

void PhysicsResetInterpolatedTransformPositionCallback()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    const TimeManager* time = GetTimeManagerPtr();
    if (manager != nullptr && time != nullptr && time->IsFixedStepDue() && IsWorldPlayingThisFrame())
        manager->ResetInterpolatedTransformPosition();
}

void PhysicsFixedUpdateCallback()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return;
    if (IsWorldPlayingThisFrame())
        manager->FixedUpdate();
    else
        manager->SyncTransforms();
}

void PhysicsUpdateCallback()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && IsWorldPlayingThisFrame())
        manager->InterpolateBodies();
}
} // namespace

void InstallPhysicsPlayerLoopCallbacks(bool install)
{
    PlayerLoopCallbackTable& table = GetPlayerLoopCallbacks();
    table.Slot(PlayerLoopSystem::EarlyUpdate_PhysicsResetInterpolatedTransformPosition) = install ? &PhysicsResetInterpolatedTransformPositionCallback : nullptr;
    table.Slot(PlayerLoopSystem::FixedUpdate_PhysicsFixedUpdate) = install ? &PhysicsFixedUpdateCallback : nullptr;
    table.Slot(PlayerLoopSystem::PreUpdate_PhysicsUpdate) = install ? &PhysicsUpdateCallback : nullptr;
}

void OnColliderHierarchyChanged(const TransformAccess* pairs, uint32_t count)
{
    const PhysicsTransformSystems& systems = GetPhysicsState().transformSystems;
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform& transform = TransformAt(pairs[i]);
        ForEachCollider(transform.GetGameObject(), [&](Collider& collider) {
            if (!collider.RecreateIfRigidbodyChanged())
                return;
            // The new shape already sits where the transform is.
            TransformHierarchy& h = *pairs[i].hierarchy;
            for (int32_t system : {systems.colliderScale, systems.colliderPositionRotation})
                if (system >= 0)
                    h.systemChanged[pairs[i].index] &= ~SystemBit(system);
        });
    }
}

void OnRigidbodyHierarchyChanged(const TransformAccess* pairs, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        GameObject& gameObject = TransformAt(pairs[i]).GetGameObject();
        for (int c = 0; c < gameObject.GetComponentCount(); ++c)
            if (Vexal::Component* component = gameObject.GetComponentPtrAtIndex(c); component->Is<Rigidbody>())
                static_cast<Rigidbody*>(component)->FindParentBody(nullptr);
    }
}

// ---- interests ----

void PhysicsManager::UpdateColliderTransformInterest(Collider& collider, bool enable)
{
    PhysicsState& state = GetPhysicsState();
    const int32_t key = collider.GetGameObjectPtr() != nullptr ? collider.GetGameObject().GetInstanceID() : 0;
    auto it = state.colliderCounts.find(key);
    if (enable)
    {
        if (it != state.colliderCounts.end())
        {
            ++it->second;
            return;
        }
        state.colliderCounts[key] = 1;
    }
    else
    {
        if (it == state.colliderCounts.end() || --it->second > 0)
            return;
        state.colliderCounts.erase(it);
    }
    const PhysicsTransformSystems& systems = state.transformSystems;
    SetTransformChangeInterest(collider, systems.colliderScale, enable);
    SetTransformChangeInterest(collider, systems.colliderPositionRotation, enable);
    SetTransformHierarchyInterest(collider, systems.colliderHierarchy, enable);
}

void PhysicsManager::UpdateRigidbodyTransformInterest(Rigidbody& body, bool enable)
{
    const PhysicsTransformSystems& systems = GetPhysicsState().transformSystems;
    SetTransformChangeInterest(body, systems.bodyPosition, enable);
    SetTransformChangeInterest(body, systems.bodyRotation, enable);
    SetTransformChangeInterest(body, systems.bodyAnimation, enable);
    SetTransformHierarchyInterest(body, systems.rigidbodyHierarchy, enable);
}

// ---- syncing transforms ----

void PhysicsManager::AutoSyncTransforms()
{
    if (m_AutoSyncTransforms)
        SyncTransforms();
}

void PhysicsManager::SyncTransforms()
{
    TransformChangeDispatch* changes = GetTransformChangeDispatchIfExists();
    const PhysicsTransformSystems& systems = GetPhysicsState().transformSystems;
    if (changes == nullptr || systems.bodyPosition < 0)
        return;
    const uint64_t bitT = SystemBit(systems.bodyPosition), bitR = SystemBit(systems.bodyRotation), bitA = SystemBit(systems.bodyAnimation);
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    dynamic_array<uint64_t> masks(kMemTempAlloc);
    changes->GetAndClearChangedTransformsAndMasks(bitT | bitR | bitA, changed, masks);
    for (size_t i = 0; i < changed.size(); ++i)
    {
        Transform& transform = TransformAt(changed[i]);
        Rigidbody* body = transform.GetGameObject().QueryComponent<Rigidbody>();
        if (body == nullptr)
            continue;
        const bool moved = (masks[i] & bitT) != 0, turned = (masks[i] & bitR) != 0;
        const bool teleport = !((masks[i] & bitA) != 0 && body->GetIsKinematic());
        if (moved && turned)
            body->SyncFromTransform(teleport);
        else if (moved)
            body->SetPositionFromTransform(transform.GetPosition(), teleport, true);
        else if (turned)
            body->SetRotationFromTransform(transform.GetRotation(), teleport, true);
    }

    const uint64_t bitS = SystemBit(systems.colliderScale), bitTR = SystemBit(systems.colliderPositionRotation);
    changed.clear();
    masks.clear();
    changes->GetAndClearChangedTransformsAndMasks(bitS | bitTR, changed, masks);
    for (size_t i = 0; i < changed.size(); ++i)
    {
        const bool poseChanged = (masks[i] & bitTR) != 0, scaled = (masks[i] & bitS) != 0;
        ForEachCollider(TransformAt(changed[i]).GetGameObject(), [&](Collider& collider) { collider.TransformChanged(poseChanged, scaled, false); });
    }
}

// ---- the step ----

void PhysicsManager::FixedUpdate()
{
    if (!m_AutoSimulation)
        return;
    const TimeManager* time = GetTimeManagerPtr();
    Simulate(GetDefaultPhysicsSceneHandle(), time != nullptr ? time->GetFixedDeltaTime() : 0.02f);
}

void PhysicsManager::Simulate(PhysicsSceneHandle handle, float step)
{
    PhysicsScene* scene = GetPhysicsScene(handle);
    if (scene == nullptr)
    {
        WarningString("Physics.Simulate(...) was called with an invalid scene handle therefore the simulation was not run.");
        return;
    }
    if (!(step > 0.0f))
    {
        WarningString("Physics.Simulate(...) was called with a negative time. This is not supported therefore the simulation was not run.");
        return;
    }
    if (scene->m_IsSimulating)
    {
        WarningString("Physics.Simulate(...) was called from a physics callback. This is not supported as it can cause many side effects therefore the "
                      "simulation was not run.");
        return;
    }
    ReportDeferredMessages();
    if (GetPhysicsSDK() == nullptr || scene->GetKitScene() == nullptr)
        return;
    SyncTransforms();
    // The kit has no visual debugger here, so an empty scene is never stepped.
    if (scene->IsKitSceneEmpty())
        return;

    JobFence capture;
    scene->ScheduleInterpolationCapture(capture);
    scene->m_IsSimulating = true;
    const TimeManager* time = GetTimeManagerPtr();
    scene->m_StepTime = time != nullptr ? time->GetFixedTime().time : 0.0;
    scene->m_StepLength = step;
    SyncJobFence(capture);

    px::PxScene& kitScene = *scene->GetKitScene();
    CompletionTask& completion = GetPhysicsState().completionTask;
    completion.Prepare(kitScene);
    kitScene.simulate(step, &completion, nullptr, 0, false);
    completion.removeReference();
    completion.WaitUntilDone();
    kitScene.fetchResults(true);

    for (int depth = 0; depth < kPhysicsDepthListCount; ++depth)
        scene->GetDepthList(depth).ForEach([](Rigidbody& body) {
            px::PxRigidDynamic* actor = body.GetActor();
            if (actor == nullptr || body.GetGameObjectPtr() == nullptr)
                return;
            if (body.IsSleeping())
            {
                const Rigidbody* parent = body.GetParentBody();
                if (parent == nullptr || parent->IsSleeping())
                    return;
            }
            if (body.GetFollowTransform() && body.GetIsKinematic())
            {
                body.SyncFromTransform(true);
                return;
            }
            if (body.GetConstraints() != 0)
                body.ApplyConstraints();
            const px::Pose& pose = actor->getGlobalPose();
            GameObject& gameObject = body.GetGameObject();
            static_cast<Transform*>(gameObject.QueryTransform())->SetPositionAndRotation(FromKit(pose.p), FromKit(pose.q));
            if ((gameObject.GetSupportedMessages() & SupportedMessageBit(kDidVelocityChange)) != 0)
            {
                const Vector3f velocity = FromKit(actor->getLinearVelocity());
                MessageData data = MessageData::Record(MessageParameterTypes::Vector3f, &velocity);
                gameObject.SendMessageAny(kDidVelocityChange, data);
            }
        });
    ClearWrittenChanges();
    scene->ProcessReports();
    scene->m_IsSimulating = false;
}

// ---- interpolation ----

void PhysicsManager::ResetInterpolatedTransformPosition()
{
    PhysicsScene* scene = GetPhysicsScene(GetDefaultPhysicsSceneHandle());
    if (scene == nullptr || scene->GetInterpolationList().Empty())
        return;
    SyncTransforms();
    scene->GetInterpolationList().ForEach([](RigidbodyInterpolation& record) {
        Rigidbody& body = *record.body;
        if (body.GetActor() == nullptr || body.IsSleeping() || body.GetGameObjectPtr() == nullptr)
            return;
        const px::Pose& pose = body.GetActor()->getGlobalPose();
        static_cast<Transform*>(body.GetGameObject().QueryTransform())->SetPositionAndRotation(FromKit(pose.p), FromKit(pose.q));
    });
    ClearWrittenChanges();
}

void InterpolateBody(RigidbodyInterpolation& record, float t, float elapsed)
{
    Rigidbody& body = *record.body;
    px::PxRigidDynamic* actor = body.GetActor();
    if (record.disabled != 0 || actor == nullptr || actor->isSleeping() || body.GetGameObjectPtr() == nullptr)
        return;
    const Vector3f p = FromKit(actor->getGlobalPose().p);
    const Quaternionf q = FromKit(actor->getGlobalPose().q);
    Vector3f position;
    Quaternionf rotation;
    if (body.GetInterpolation() == 1)
    {
        position = p * t + record.previousPosition * (1.0f - t);
        rotation = QuaternionSlerp(record.previousRotation, q, t);
    }
    else if (body.GetInterpolation() == 2)
    {
        position = p + FromKit(actor->getLinearVelocity()) * elapsed;
        const Vector3f w = FromKit(actor->getAngularVelocity());
        const float length = Magnitude(w);
        Quaternionf d(0.0f, 0.0f, 0.0f, 1.0f);
        if (length > 1e-5f)
        {
            const float h = length * elapsed * 0.5f;
            const Vector3f axis = w * (std::sin(h) / length);
            d = Quaternionf(axis.x, axis.y, axis.z, std::cos(h));
            const float dl = Magnitude(d);
            d = dl < 1e-5f ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f) : d / dl;
        }
        rotation = d * q;
    }
    else
        return;
    static_cast<Transform*>(body.GetGameObject().QueryTransform())->SetPositionAndRotation(position, rotation);
}

void PhysicsManager::InterpolateBodies()
{
    PhysicsScene* scene = GetPhysicsScene(GetDefaultPhysicsSceneHandle());
    if (!m_InterpolationEnabled || scene == nullptr || scene->GetInterpolationList().Empty())
        return;
    SyncTransforms();
    const TimeManager* time = GetTimeManagerPtr();
    const double now = time != nullptr ? time->GetCurTime() : scene->m_StepTime;
    const double elapsed = now - scene->m_StepTime;
    double t = scene->m_StepLength > 0.0f ? elapsed / double(scene->m_StepLength) : 1.0;
    t = std::clamp(t, 0.0, 1.0);
    // Extrapolation goes no further than one step: under scripted stepping the next step may
    // never come, and the body would fly on along its last velocity.
    const double extrapolated = std::clamp(elapsed, 0.0, double(scene->m_StepLength));

    struct Entry
    {
        RigidbodyInterpolation* record;
        int depth;
    };
    Entry stack[kStackInterpolationCount];
    dynamic_array<Entry> heap(kMemTempAlloc);
    const size_t count = scene->GetInterpolationList().Size();
    Entry* entries = stack;
    if (count > kStackInterpolationCount)
    {
        heap.resize_uninitialized(count);
        entries = heap.data();
    }
    size_t n = 0;
    scene->GetInterpolationList().ForEach([&](RigidbodyInterpolation& record) {
        const Rigidbody& body = *record.body;
        const int depth = body.GetGameObjectPtr() != nullptr ? static_cast<Transform*>(body.GetGameObject().QueryTransform())->GetHierarchyDepth() : 0;
        entries[n++] = Entry{&record, depth};
    });
    std::sort(entries, entries + n, [](const Entry& a, const Entry& b) { return a.depth < b.depth; });
    for (size_t i = 0; i < n; ++i)
    {
        const bool extrapolate = entries[i].record->body->GetInterpolation() == 2;
        InterpolateBody(*entries[i].record, float(t), float(extrapolate ? extrapolated : elapsed));
    }
    ClearWrittenChanges();
}
