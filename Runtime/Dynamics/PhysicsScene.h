#pragma once
// The engine's record around one kit scene: the kit scene with its controller manager and
// material, the broad-phase regions, the bodies by hierarchy depth (written back parent before
// child) and the interpolation records whose poses are captured before each step.
#include <cstdint>
#include "Host/Physics/PhysicsKit.h"
#include "Runtime/Dynamics/PhysicsList.h"
#include "Runtime/Dynamics/Public/PhysicsSceneHandle.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/DynamicArray.h"

class Rigidbody;
class Transform;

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
    dynamic_array<uint32_t> m_BroadPhaseRegions;
    PhysicsList<Rigidbody> m_DepthLists[kPhysicsDepthListCount];
    PhysicsList<RigidbodyInterpolation> m_InterpolationList;
};

// The kit's pair filter of every physics scene: layers, ignore rules, triggers, reports and
// continuous detection from the two shapes' filter words.
uint16_t PhysicsScenePairFilter(host::physics::PxFilterObjectAttributes attributes0, host::physics::PxFilterData data0,
                                host::physics::PxFilterObjectAttributes attributes1, host::physics::PxFilterData data1, uint32_t& pairFlags,
                                const void* constantBlock, uint32_t constantBlockSize);
