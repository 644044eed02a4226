#pragma once
// What a scene's step works on and keeps from one step to the next: the bodies of the step,
// the pairs with their manifolds, the islands, the reports waiting for fetchResults, and the
// stage tasks. Shared by the step (Step.cpp), the solver (Solver.cpp) and the reports
// (Reports.cpp); made and destroyed with the scene.
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include "Host/Physics/BroadPhase.h"
#include "Host/Physics/Contacts.h"
#include "Host/Physics/Scene.h"

namespace host::physics
{
namespace stepping
{
constexpr float kPushRate = 0.4f;
constexpr float kSlop = 0.005f;
constexpr float kStaticSlide = 0.01f;
constexpr float kWarmMatch = 0.05f;
constexpr float kKeepDrift = 0.02f;
constexpr uint32_t kFixed = UINT32_MAX;
constexpr size_t kPairsPerPart = 64;

struct SolverBody
{
    PxRigidDynamic* actor = nullptr;
    Pose com, cmLocal;
    Vec3 startP;
    Quat startQ;
    Vec3 v, w;
    Vec3 vStart, wStart; // before this step's gravity and forces
    Vec3 vPush, wPush;   // the step's push out of overlaps: moves the body, then is forgotten
    float invMass = 0;
    Mat33 invInertia = Mat33::diagonal({0, 0, 0});
    bool kinematic = false, awake = false, moving = false, asleepAfter = false, speculative = false;
    float wakeCounter = 0;
    uint32_t island = UINT32_MAX;
};

struct ManifoldPoint
{
    Vec3 localA, localB; // on each actor, in its space
    Vec3 position, normal;
    float separation = 0;
    float normalImpulse = 0;
    Vec3 frictionImpulse;
    uint32_t face0 = UINT32_MAX, face1 = UINT32_MAX;
};

struct Pair
{
    PxShape* shape[2] = {nullptr, nullptr};
    PxRigidActor* actor[2] = {nullptr, nullptr};
    uint32_t body[2] = {kFixed, kFixed};
    uint32_t flags = 0;
    bool dropped = false; // killed or suppressed by the filter
    bool trigger = false;
    bool touching = false, wasTouching = false, ccdHit = false, sweptThrough = false;
    uint32_t count = 0;
    ManifoldPoint points[kMaxManifoldPoints];
    Vec3 patchImpulse;
};

struct ShapeEntry
{
    PxShape* shape = nullptr;
    uint32_t body;
};

struct Island
{
    uint32_t bodyBegin = 0, bodyCount = 0, pairBegin = 0, pairCount = 0;
    bool active = false;
    uint32_t positionIterations = 1, velocityIterations = 1;
};

struct PendingRemoval
{
    uint64_t key;
    PxShape* shape[2];
    PxRigidActor* actor[2];
    uint32_t flags; // the pair's flags
    bool trigger;
    bool triggerFirst;    // shape 0 is the trigger (a removed shape cannot be asked)
    uint16_t headerFlags; // removed shapes in bits 0 and 1, removed actors in bits 2 and 3
};

enum Stage : uint32_t
{
    Stage_Prepare,
    Stage_Contacts,
    Stage_Islands,
    Stage_Solve,
    Stage_Finish,
    Stage_Count,
};

inline uint64_t PairKey(const PxShape* a, const PxShape* b)
{
    uint32_t x = a->m_CreationIndex, y = b->m_CreationIndex;
    return x < y ? (uint64_t(x) << 32) | y : (uint64_t(y) << 32) | x;
}

inline float Combine(CombineMode mode, float a, float b)
{
    switch (mode)
    {
        case CombineMode::Average: return (a + b) * 0.5f;
        case CombineMode::Multiply: return a * b;
        case CombineMode::Minimum: return std::fmin(a, b);
        case CombineMode::Maximum: return std::fmax(a, b);
    }
    return a;
}

inline PxMaterial* FirstMaterial(const PxShape& s)
{
    PxMaterial* m = nullptr;
    s.getMaterials(&m, 1);
    return m;
}

// Turns a rotation by the angular velocity w over h (first order, normalised).
inline Quat Turn(const Quat& q, const Vec3& w, float h)
{
    Quat spin{w.x, w.y, w.z, 0};
    Quat dq = spin * q;
    float k = 0.5f * h;
    return Quat{q.x + dq.x * k, q.y + dq.y * k, q.z + dq.z * k, q.w + dq.w * k}.getNormalized();
}

// Runs one part of one stage; releasing the last part of a stage starts the next.
struct StageTask : PxLightCpuTask
{
    StepState* state = nullptr;
    uint32_t stage = 0, part = 0, parts = 1;
    void run() override;
    const char* getName() const override { return "PhysicsStep"; }
    void release() override;
};
} // namespace stepping

using stepping::kPairsPerPart;
using stepping::Stage_Contacts;
using stepping::Stage_Count;
using stepping::Stage_Finish;
using stepping::Stage_Islands;
using stepping::Stage_Prepare;
using stepping::Stage_Solve;

struct StepState
{
    using SolverBody = stepping::SolverBody;
    using Pair = stepping::Pair;
    using ShapeEntry = stepping::ShapeEntry;
    using Island = stepping::Island;
    using PendingRemoval = stepping::PendingRemoval;
    using StageTask = stepping::StageTask;
    explicit StepState(PxScene& s) : scene(s) {}
    PxScene& scene;
    float h = 0;
    PxBaseTask* completion = nullptr;

    KitVector<SolverBody> bodies;
    KitVector<PxRigidDynamic*> dynamics;
    KitVector<ShapeEntry> shapes;
    KitVector<BroadPhaseBox> boxes;
    KitVector<std::pair<uint32_t, uint32_t>> overlaps;
    std::map<uint64_t, Pair, std::less<uint64_t>, KitAllocator<std::pair<const uint64_t, Pair>>> pairs;
    KitVector<Pair*> active;
    KitVector<Island> islands;
    KitVector<uint32_t> islandBodies, islandPairs;
    KitVector<Bounds3> regions;
    KitVector<PendingRemoval> removals;

    // The reports of the finished step, handed out by fetchResults.
    KitVector<PxContactPairHeader> headers;
    KitVector<PxContactPair> contactPairs;
    KitVector<PxContactPairPoint> contactPoints;
    KitVector<PxTriggerPair> triggerPairs;
    KitVector<PxActor*> woken, slept;

    StageTask tasks[Stage_Count][64];
    std::atomic<uint32_t> remaining{0};
    std::mutex mutex;
    std::condition_variable doneSignal;
    bool done = true;

    uint32_t partsFor(uint32_t stage, size_t items) const
    {
        if (stage == Stage_Prepare || stage == Stage_Islands || stage == Stage_Finish)
            return 1;
        PxCpuDispatcher* d = scene.getCpuDispatcher();
        uint32_t workers = d ? std::max<uint32_t>(1, d->getWorkerCount()) : 1;
        // A part is worth a hand-over only with enough in it.
        size_t worth = stage == Stage_Contacts ? items / kPairsPerPart : items;
        return uint32_t(std::clamp<size_t>(worth, 1, std::min<uint32_t>(workers, 64)));
    }
    // Hands the stage's parts to the dispatcher; the thread that ended the last stage keeps
    // the first part for itself instead of waiting for a worker to pick it up.
    void launch(uint32_t stage, bool runFirstHere);
    void runPart(uint32_t stage, uint32_t part, uint32_t parts);
    void partDone(uint32_t stage);

    void prepare();
    void contacts(uint32_t pairIndex);
    void buildIslands();
    void solve(uint32_t island);
    void finish();
    void continuousPass();
    void updateTriggers();
    void buildReports();
    void forgetShape(PxShape& shape, bool wake, bool actorRemoved);
    bool wakeBody(PxRigidActor* actor);
};
} // namespace host::physics
