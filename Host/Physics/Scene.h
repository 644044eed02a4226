#pragma once
// A scene: the actors added to it, the query side over their scene-query shapes (one tree of
// bounds for static and one for dynamic actors, rebuilt or refitted lazily before a query) and
// the simulation step with its reports (Step.cpp).
#include <cstdint>
#include "Host/Physics/BoundsTree.h"
#include "Host/Physics/Objects.h"
#include "Host/Physics/Queries.h"
#include "Host/Physics/Simulation.h"

namespace host::physics
{
enum class BroadPhaseType : int32_t
{
    SweepAndPrune = 0,
    MultiBoxPruning = 1,
};

enum class FrictionType : int32_t
{
    Patch = 0,
    OneDirectional = 1,
    TwoDirectional = 2,
};

enum ActorTypeFlag : uint8_t
{
    ActorTypeFlag_RigidStatic = 1,
    ActorTypeFlag_RigidDynamic = 2,
};

struct PxSceneDesc
{
    Vec3 gravity;
    PxTolerancesScale scale;
    float bounceThresholdVelocity;
    float wakeCounterResetValue = 0.4f;
    BroadPhaseType broadPhaseType = BroadPhaseType::SweepAndPrune;
    FrictionType frictionType = FrictionType::Patch;
    uint32_t flags = 0; // SceneFlag bits
    PxSimulationFilterShader filterShader = PxDefaultSimulationFilterShader;
    const void* filterShaderData = nullptr;
    uint32_t filterShaderDataSize = 0;
    PxCpuDispatcher* cpuDispatcher = nullptr; // null: steps run on the thread that simulates
    PxSimulationEventCallback* simulationEventCallback = nullptr;
    void* userData = nullptr;
    explicit PxSceneDesc(const PxTolerancesScale& s) : scale(s), bounceThresholdVelocity(0.2f * s.speed) {}
};

// What a scene's step keeps between steps (Step.h), made and destroyed with the scene.
struct StepState;
StepState* CreateStepState(PxScene& scene);
void DestroyStepState(StepState* state);

class PxScene
{
public:
    void addActor(PxActor& actor);
    void removeActor(PxActor& actor, bool wakeOnLostTouch = true);
    // Actors of the kinds in `types` (ActorTypeFlag bits), in the order they were added.
    uint32_t getNbActors(uint8_t types) const;
    uint32_t getActors(uint8_t types, PxActor** buffer, uint32_t size, uint32_t start = 0) const;
    void setGravity(const Vec3& g);
    const Vec3& getGravity() const { return m_Gravity; }
    void setBounceThresholdVelocity(float v);
    float getBounceThresholdVelocity() const { return m_BounceThreshold; }
    void setFrictionType(FrictionType t) { m_FrictionType = t; }
    FrictionType getFrictionType() const { return m_FrictionType; }
    float getWakeCounterResetValue() const { return m_WakeCounterReset; }
    PxPhysics& getPhysics() const { return *m_Physics; }
    uint32_t getFlags() const { return m_Flags; }
    PxSimulationFilterShader getFilterShader() const { return m_FilterShader; }
    PxTaskManager* getTaskManager() const { return const_cast<PxTaskManager*>(&m_TaskManager); }
    PxCpuDispatcher* getCpuDispatcher() const { return m_TaskManager.getCpuDispatcher(); }
    // Only client 0 exists.
    void setSimulationEventCallback(PxSimulationEventCallback* callback, uint32_t client = 0);
    PxSimulationEventCallback* getSimulationEventCallback(uint32_t client = 0) const { return client == 0 ? m_EventCallback : nullptr; }
    // Regions of the multi-box broad phase; returns the region's handle. Shapes outside every
    // region take part in no pair. Refused with sweep and prune.
    uint32_t addBroadPhaseRegion(const PxBroadPhaseRegion& region, bool populateRegion = false);
    uint32_t getNbBroadPhaseRegions() const;

    // Starts one step of `elapsedTime` seconds on the dispatcher; the completion task loses one
    // reference when the step is done. No kit call but fetchResults is allowed until then.
    // The scratch block is not used.
    bool simulate(float elapsedTime, PxBaseTask* completionTask = nullptr, void* scratchMemBlock = nullptr, uint32_t scratchMemBlockSize = 0, bool controlSimulation = true);
    // Whether the running step is done (waiting for it when asked).
    bool checkResults(bool block = false);
    // Ends the step: poses and velocities become visible and every report of the step goes to
    // the event callback on this thread. False while the step runs and `block` is false.
    bool fetchResults(bool block = false, uint32_t* errorState = nullptr);
    bool isSimulating() const { return m_Simulating; }
    // Its actors leave it first (they are not released).
    void release();
    void* userData = nullptr;

    // The hits of a ray along a unit direction over the scene's query shapes. True when the
    // callback received any hit.
    bool raycast(const Vec3& origin, const Vec3& unitDir, float distance, PxRaycastCallback& hits, uint16_t hitFlags = HitFlag_Default, const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr) const;
    bool sweep(const PxGeometry& geometry, const Pose& pose, const Vec3& unitDir, float distance, PxSweepCallback& hits, uint16_t hitFlags = HitFlag_Default, const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr, float inflation = 0) const;
    bool overlap(const PxGeometry& geometry, const Pose& pose, PxOverlapCallback& hits, const PxQueryFilterData& filterData = PxQueryFilterData(), PxQueryFilterCallback* filterCall = nullptr) const;

    PxScene(PxPhysics& physics, const PxSceneDesc& desc);
    ~PxScene();
    // Kept up to date by actors and shapes: a shape joined, left or changed its query flag; a
    // query shape moved or changed its geometry.
    void noteShapeSetChanged() { m_QueryTreesStale = true; }
    void noteShapeMoved(PxShape& shape);
    // A shape leaves the simulation (its actor left or it was detached): touching pairs end
    // with a removed-shape report at the next fetch and wake their other actor when asked.
    void noteShapeRemoved(PxShape& shape, bool wakeOnLostTouch, bool actorRemoved);

private:
    struct QueryTree
    {
        KitVector<PxShape*> shapes;
        KitVector<Bounds3> bounds;
        BoundsTree tree;
        bool needsRefit = false;
    };
    void refreshQueryTrees() const;
    template <class Visit>
    void walkShapes(uint16_t flags, const Bounds3* region, Visit&& visit) const;
    template <class Hit, class Test>
    bool runQuery(PxHitCallback<Hit>& hits, float distance, uint16_t hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall, const Bounds3* region, const Vec3* rayOrigin, const Vec3* rayDir, Test&& test) const;

    PxPhysics* m_Physics;
    KitVector<PxActor*> m_Actors;
    Vec3 m_Gravity;
    float m_BounceThreshold;
    float m_WakeCounterReset;
    FrictionType m_FrictionType;
    uint32_t m_Flags;
    BroadPhaseType m_BroadPhaseType;
    PxSimulationFilterShader m_FilterShader;
    const void* m_FilterShaderData;
    uint32_t m_FilterShaderDataSize;
    PxTaskManager m_TaskManager;
    PxSimulationEventCallback* m_EventCallback;
    bool m_Simulating = false;
    StepState* m_Step;
    friend struct StepState;
    mutable QueryTree m_Static, m_Dynamic;
    mutable bool m_QueryTreesStale = true;
};
} // namespace host::physics
