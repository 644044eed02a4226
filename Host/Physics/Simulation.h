#pragma once
// What a scene's step is made of and reports through: tasks and the dispatcher that runs them,
// the pair filter, the simulation-event callback with its pair records, broad-phase regions and
// the (empty) character-controller manager.
#include <atomic>
#include <cstdint>
#include "Host/Physics/KitMath.h"
#include "Host/Physics/Objects.h"

namespace host::physics
{
// ---- tasks ----

class PxTaskManager;

// A unit of work handed to a dispatcher; the dispatcher calls run, then release.
class PxBaseTask
{
public:
    virtual ~PxBaseTask() = default;
    virtual void run() = 0;
    virtual const char* getName() const = 0;
    virtual void addReference() = 0;
    virtual void removeReference() = 0;
    virtual int32_t getReference() const = 0;
    virtual void release() = 0;
};

// Runs tasks somewhere: the engine hands its job system in.
class PxCpuDispatcher
{
public:
    virtual ~PxCpuDispatcher() = default;
    virtual void submitTask(PxBaseTask& task) = 0;
    virtual uint32_t getWorkerCount() const = 0;
};

// The dispatcher a scene submits through; without one a task runs on the thread that frees it.
class PxTaskManager
{
public:
    explicit PxTaskManager(PxCpuDispatcher* dispatcher) : m_Dispatcher(dispatcher) {}
    PxCpuDispatcher* getCpuDispatcher() const { return m_Dispatcher; }
    void submit(PxBaseTask& task);

private:
    PxCpuDispatcher* m_Dispatcher;
};

// A task that is submitted once its last reference goes; its release frees one reference of
// its continuation.
class PxLightCpuTask : public PxBaseTask
{
public:
    void setContinuation(PxTaskManager& manager, PxBaseTask* continuation)
    {
        mTm = &manager;
        mCont = continuation;
        mRefCount.store(1, std::memory_order_relaxed);
        if (continuation)
            continuation->addReference();
    }
    void addReference() override { mRefCount.fetch_add(1, std::memory_order_acq_rel); }
    void removeReference() override
    {
        if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1 && mTm)
            mTm->submit(*this);
    }
    int32_t getReference() const override { return mRefCount.load(std::memory_order_acquire); }
    void release() override
    {
        if (mCont)
            mCont->removeReference();
    }

protected:
    void* mContext = nullptr;
    PxTaskManager* mTm = nullptr;
    PxBaseTask* mCont = nullptr;
    std::atomic<int32_t> mRefCount{0};
};

// ---- the pair filter ----

enum SceneFlag : uint32_t
{
    SceneFlag_EnableCCD = 0x4,
    SceneFlag_AdaptiveForce = 0x10,
    SceneFlag_KinematicStaticPairs = 0x20,
    SceneFlag_KinematicKinematicPairs = 0x40,
    SceneFlag_PersistentContactManifold = 0x200,
    SceneFlag_TriggerTriggerReports = 0x10000,
    SceneFlag_EnhancedDeterminism = 0x100000,
};

enum PairFlag : uint32_t
{
    PairFlag_SolveContact = 0x1,
    PairFlag_NotifyTouchFound = 0x4,
    PairFlag_NotifyTouchPersists = 0x8,
    PairFlag_NotifyTouchLost = 0x10,
    PairFlag_NotifyContactPoints = 0x200,
    PairFlag_DetectDiscreteContact = 0x400,
    PairFlag_DetectCCDContact = 0x800,
};

enum FilterFlag : uint16_t
{
    FilterFlag_Default = 0,
    FilterFlag_Kill = 1,
    FilterFlag_Suppress = 2,
};

// What the filter knows of a shape's actor and kind.
enum FilterObjectFlag : uint32_t
{
    FilterObject_RigidStatic = 0,
    FilterObject_RigidDynamic = 1,
    FilterObject_Kinematic = 16,
    FilterObject_Trigger = 32,
};
using PxFilterObjectAttributes = uint32_t;

// Called once for every new pair of shapes the broad phase finds; answers kill, suppress or
// default, with the pair's flags in `pairFlags`. Runs on worker tasks: a pure function.
using PxSimulationFilterShader = uint16_t (*)(PxFilterObjectAttributes attributes0, PxFilterData data0, PxFilterObjectAttributes attributes1, PxFilterData data1, uint32_t& pairFlags, const void* constantBlock, uint32_t constantBlockSize);

// Solve and discrete detection for every pair; triggers get touch found and lost.
uint16_t PxDefaultSimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData data0, PxFilterObjectAttributes attributes1, PxFilterData data1, uint32_t& pairFlags, const void* constantBlock, uint32_t constantBlockSize);

// ---- reports ----

struct PxContactPairPoint
{
    Vec3 position;
    float separation = 0;
    Vec3 normal; // the way shape 0 moves to leave shape 1
    uint32_t internalFaceIndex0 = UINT32_MAX;
    Vec3 impulse;
    uint32_t internalFaceIndex1 = UINT32_MAX;
};

enum ContactPairFlag : uint16_t
{
    ContactPairFlag_RemovedShape0 = 1,
    ContactPairFlag_RemovedShape1 = 2,
    ContactPairFlag_HasImpulses = 16,
};

struct PxContactPair
{
    // A removed shape's pointer names it only: the shape is gone.
    PxShape* shapes[2] = {nullptr, nullptr};
    uint16_t flags = 0;
    uint32_t events = 0; // PairFlag notify bits: 4 found, 8 persists, 16 lost
    uint32_t contactCount = 0;
    // The pair's points into `out`, at most `capacity`; impulses are zero without the
    // has-impulses flag.
    uint32_t extractContacts(PxContactPairPoint* out, uint32_t capacity) const;
    const PxContactPairPoint* points = nullptr;
};

enum ContactPairHeaderFlag : uint16_t
{
    ContactPairHeaderFlag_RemovedActor0 = 1,
    ContactPairHeaderFlag_RemovedActor1 = 2,
};

struct PxContactPairHeader
{
    PxRigidActor* actors[2] = {nullptr, nullptr};
    uint16_t flags = 0;
    const PxContactPair* pairs = nullptr;
    uint32_t nbPairs = 0;
};

enum TriggerPairFlag : uint8_t
{
    TriggerPairFlag_RemovedShapeTrigger = 1,
    TriggerPairFlag_RemovedShapeOther = 2,
};

struct PxTriggerPair
{
    PxShape* triggerShape = nullptr;
    PxRigidActor* triggerActor = nullptr;
    PxShape* otherShape = nullptr;
    PxRigidActor* otherActor = nullptr;
    uint32_t status = 0; // PairFlag_NotifyTouchFound or PairFlag_NotifyTouchLost
    uint8_t flags = 0;
};

struct PxConstraintInfo
{
    void* constraint = nullptr;
    void* externalReference = nullptr;
    uint32_t type = 0;
};

// Called on the thread that fetches a step's results. No joint exists in this kit, so
// onConstraintBreak is never called; it is here for the callers that implement it.
class PxSimulationEventCallback
{
public:
    virtual void onConstraintBreak(PxConstraintInfo* constraints, uint32_t count) = 0;
    virtual void onWake(PxActor** actors, uint32_t count) = 0;
    virtual void onSleep(PxActor** actors, uint32_t count) = 0;
    virtual void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, uint32_t count) = 0;
    virtual void onTrigger(PxTriggerPair* pairs, uint32_t count) = 0;
    virtual void onAdvance(const PxRigidBody* const* bodies, const Pose* poses, uint32_t count) = 0;
    virtual ~PxSimulationEventCallback() = default;
};

// ---- broad-phase regions ----

struct PxBroadPhaseRegion
{
    Bounds3 bounds;
    void* userData = nullptr;
};

struct PxBroadPhaseExt
{
    // Cuts `world` into n × n regions across the two axes other than `upAxis` (each region
    // keeps the world's whole height) into `regions`, which holds n × n; returns the count.
    static uint32_t createRegionsFromWorldBounds(PxBroadPhaseRegion* regions, const Bounds3& world, uint32_t n, uint32_t upAxis = 1);
};

// ---- character controllers ----

// A kinematic capsule or box that a controller manager moves; this kit makes none, so only
// callers that make their own meet one.
class PxController
{
public:
    virtual ~PxController() = default;
    virtual PxRigidDynamic* getActor() const = 0;
    void* getUserData() const { return userData; }
    void* userData = nullptr;
};

// Whether two controllers collide while one moves.
class PxControllerFilterCallback
{
public:
    virtual ~PxControllerFilterCallback() = default;
    virtual bool filter(const PxController& a, const PxController& b) = 0;
};

// A touch of a moving controller; the position is in double precision.
struct PxControllerHit
{
    PxController* controller = nullptr;
    double worldPos[3] = {0, 0, 0};
    Vec3 worldNormal;
    Vec3 dir;
    float length = 0;
};
struct PxControllerShapeHit : PxControllerHit
{
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
};
struct PxControllersHit : PxControllerHit
{
    PxController* other = nullptr;
};
struct PxControllerObstacleHit : PxControllerHit
{
    const void* userData = nullptr;
};

// Told of every touch while a controller moves.
class PxUserControllerHitReport
{
public:
    virtual void onShapeHit(const PxControllerShapeHit& hit) = 0;
    virtual void onControllerHit(const PxControllersHit& hit) = 0;
    virtual void onObstacleHit(const PxControllerObstacleHit& hit) = 0;
    virtual ~PxUserControllerHitReport() = default;
};

// Made and released with a scene; this kit makes no controllers, so it stays empty.
class PxControllerManager
{
public:
    uint32_t getNbControllers() const { return 0; }
    PxScene& getScene() const { return *m_Scene; }
    void release();

    PxControllerManager(PxScene& scene, bool lockingEnabled) : m_Scene(&scene), m_Locking(lockingEnabled) {}
    bool isLockingEnabled() const { return m_Locking; }

private:
    PxScene* m_Scene;
    bool m_Locking;
};
PxControllerManager* PxCreateControllerManager(PxScene& scene, bool lockingEnabled = false);
} // namespace host::physics
