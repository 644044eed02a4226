#pragma once
// The engine's record around one kit scene: the kit scene with its controller manager and
// material, the broad-phase regions, the bodies by hierarchy depth (written back parent before
// child), the interpolation records whose poses are captured before each step, and the reports
// of a step with the touching trigger pairs that outlive it.
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>
#include "Host/Physics/PhysicsKit.h"
#include "Runtime/Dynamics/MessageParameters.h"
#include "Runtime/Dynamics/PhysicsList.h"
#include "Runtime/Dynamics/Public/PhysicsSceneHandle.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/DynamicArray.h"

class Collider;
class Object;
class PhysicsScene;
class Rigidbody;
class Transform;
struct EngineMessage;

inline constexpr int kPhysicsDepthListCount = 64;

// A body's pose before the running step, for interpolation. The body keeps `actor` and
// `interpolate` (its "m_Interpolate") up to date while the record is linked.
struct RigidbodyInterpolation
{
    PhysicsListNode<RigidbodyInterpolation> link{this};
    Vector3f previousPosition{0.0f, 0.0f, 0.0f};
    Quaternionf previousRotation{0.0f, 0.0f, 0.0f, 1.0f};
    Rigidbody* body = nullptr;
    int32_t disabled = 1;
    host::physics::PxRigidActor* actor = nullptr;
    uint8_t interpolate = 0;
};

// Bits of a collider shape's third simulation filter word.
enum ShapeFilterKind : uint32_t
{
    kShapeFilterStaticActor = 1,
    kShapeFilterDynamicActor = 2,
    kShapeFilterContinuousAgainstStatic = 4,
    kShapeFilterContinuousAgainstDynamic = 8,
    kShapeFilterCollisionsDisabled = 16,
    kShapeFilterMeshOrHeightField = 32,
};

// Takes the kit's reports of a step into its scene's buffers.
class SimulationCallbackReceiver : public host::physics::PxSimulationEventCallback
{
public:
    explicit SimulationCallbackReceiver(PhysicsScene& scene) : m_Scene(scene) {}
    void onConstraintBreak(host::physics::PxConstraintInfo* constraints, uint32_t count) override;
    void onWake(host::physics::PxActor**, uint32_t) override {}
    void onSleep(host::physics::PxActor**, uint32_t) override {}
    void onContact(const host::physics::PxContactPairHeader& header, const host::physics::PxContactPair* pairs, uint32_t count) override;
    void onTrigger(host::physics::PxTriggerPair* pairs, uint32_t count) override;
    void onAdvance(const host::physics::PxRigidBody* const*, const host::physics::Pose*, uint32_t) override {}

private:
    PhysicsScene& m_Scene;
};

// A touching trigger pair by its two kit shapes.
struct TriggerPairKey
{
    const host::physics::PxShape* trigger = nullptr;
    const host::physics::PxShape* other = nullptr;
    bool operator<(const TriggerPairKey& o) const { return trigger != o.trigger ? trigger < o.trigger : other < o.other; }
    bool operator==(const TriggerPairKey& o) const { return trigger == o.trigger && other == o.other; }
};

struct TriggerPairState
{
    bool marked = false; // leaves the set at the end of the next dispatch
    Collider* trigger = nullptr;
    Collider* other = nullptr;
};

// Touching pairs that persist across steps, with the keys to drop and each collider's keys.
struct TriggerPairSet
{
    std::map<TriggerPairKey, TriggerPairState> pairs;
    std::vector<TriggerPairKey> removals;
    std::unordered_map<const Collider*, std::vector<TriggerPairKey>> byCollider;

    // Marks an unmarked entry for removal; false when absent or already marked.
    bool Mark(const TriggerPairKey& key);
    void Insert(const TriggerPairKey& key, Collider* trigger, Collider* other);
    // Marks every key the collider takes part in (absent keys are inserted marked).
    void Forget(const Collider& collider);
    // Erases the entries still marked of the removal list.
    void Purge();
};

// What a broken constraint's external reference names: the component owning the kit joint,
// and the joint's current force.
struct PhysicsJointOwner
{
    virtual ~PhysicsJointOwner() = default;
    virtual Object* GetOwnerComponent() = 0;
    virtual void GetJointForce(Vector3f& linear, Vector3f& angular) = 0;
};

class PhysicsScene
{
public:
    PhysicsScene(MemLabelId label, PhysicsSceneHandle handle);
    ~PhysicsScene();
    PhysicsScene(const PhysicsScene&) = delete;
    PhysicsScene& operator=(const PhysicsScene&) = delete;

    // From the physics manager's settings when there is one.
    void CreateKitScene();
    void ReleaseKitScene();
    // No kit scene counts as not empty.
    bool IsKitSceneEmpty() const;

    PhysicsList<Rigidbody>& GetDepthList(int index) { return m_DepthLists[index]; }
    // Moves the body's link to the list of its transform's depth (63 for anything deeper).
    void AddBodyToDepthList(PhysicsListNode<Rigidbody>& link, const Transform& transform);
    PhysicsList<RigidbodyInterpolation>& GetInterpolationList() { return m_InterpolationList; }
    // Captures every interpolation record's pose on jobs; the fence stays empty without records.
    void ScheduleInterpolationCapture(JobFence& fence);

    PhysicsSceneHandle GetHandle() const { return m_Handle; }
    host::physics::PxScene* GetKitScene() const { return m_KitScene; }
    host::physics::PxControllerManager* GetControllerManager() const { return m_ControllerManager; }
    host::physics::PxMaterial* GetMaterial() const { return m_Material; }
    const dynamic_array<uint32_t>& GetBroadPhaseRegions() const { return m_BroadPhaseRegions; }
    dynamic_array<int32_t>& GetBrokenJoints() { return m_BrokenJoints; }
    void AddBrokenJoint(int32_t instanceID, PhysicsJointOwner& owner);

    // ---- reports ----
    std::vector<Collision>& GetCollisions() { return m_Collisions; }
    std::vector<TriggerEvent>& GetTriggerEvents() { return m_TriggerEvents; }
    TriggerPairSet& GetTriggerPairs() { return m_TriggerPairs; }
    TriggerPairSet& GetTriggerStayPairs() { return m_TriggerStayPairs; }
    // Sends the buffered messages of the step with immediate destruction refused.
    void ProcessReports();
    void SendTriggerMessage(Collider& trigger, Collider& other, const EngineMessage& message);
    void AddBodyTriggerPairsToStaySet(const Rigidbody& body);
    void AddColliderTriggerPairsToStaySet(const Collider& collider);
    void ForgetBodyTriggerPairs(const Rigidbody& body);
    void ForgetColliderTriggerPairs(const Collider& collider);

    double m_StepTime = 0.0;
    float m_StepLength = 0.0f;
    bool m_IsSimulating = false;

private:
    MemLabelId m_Label;
    PhysicsSceneHandle m_Handle;
    host::physics::PxScene* m_KitScene = nullptr;
    host::physics::PxControllerManager* m_ControllerManager = nullptr;
    host::physics::PxMaterial* m_Material = nullptr;
    dynamic_array<int32_t> m_BrokenJoints;
    std::vector<PhysicsJointOwner*> m_BrokenJointOwners;
    std::vector<Collision> m_Collisions;
    std::vector<TriggerEvent> m_TriggerEvents;
    TriggerPairSet m_TriggerPairs;
    TriggerPairSet m_TriggerStayPairs;
    SimulationCallbackReceiver m_Receiver{*this};
    dynamic_array<uint32_t> m_BroadPhaseRegions;
    PhysicsList<Rigidbody> m_DepthLists[kPhysicsDepthListCount];
    PhysicsList<RigidbodyInterpolation> m_InterpolationList;
};

// The kit's pair filter of every physics scene: layers, ignore rules, triggers, reports and
// continuous detection from the two shapes' filter words.
uint16_t PhysicsScenePairFilter(host::physics::PxFilterObjectAttributes attributes0, host::physics::PxFilterData data0,
                                host::physics::PxFilterObjectAttributes attributes1, host::physics::PxFilterData data1, uint32_t& pairFlags,
                                const void* constantBlock, uint32_t constantBlockSize);
