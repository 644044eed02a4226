// One step of a scene, cut into stages that run as tasks on the scene's dispatcher:
//   prepare (1 task)   kinematic targets become velocities; awake bodies take gravity, forces
//                      and damping; the broad phase finds the pairs, the filter judges new ones
//   contacts (n tasks) each pair's manifold, written into the pair
//   islands (1 task)   bodies joined by touching pairs; islands with an awake body wake whole
//   solve (n tasks)    each island: sequential impulses, then positions, then its sleep test
//   finish (1 task)    poses written to the actors, one continuous pass, triggers, reports
// Parallel stages write only into the slot of their pair or island, and every list is in a
// fixed order (pairs by the creation order of their shapes, bodies by the scene's actor
// order), so results do not depend on the number of workers or the order tasks ran.
//
// The integrator (semi-implicit Euler), for a body of mass m over a step h:
//   v' = (v + h·(g + F/m + a)) · max(0, 1 − h·linearDamping), ω likewise with the world inverse
//   inertia, then |ω'| is held to the body's maximum; the contact impulses change v' and ω';
//   x'' = x + h·v', and the rotation turns by h·ω' (first order, normalised).
// A body falling from rest is therefore at −g·h²·n(n+1)/2 after n steps, moving at −g·h·n.
//
// Contacts: a point whose separation s is positive is speculative (the bodies may close at
// most s this step). An overlap (s < 0) is pushed out at 0.4·(−s − 0.005)/h, at most the bodies'
// maximum depenetration speed, during the position iterations, through push velocities of its
// own that move the bodies this step and are then dropped, so the push leaves no speed behind.
// Velocity iterations follow without the push. An approach faster than the bounce threshold
// that closes the gap this step leaves at restitution × the approach speed the body had
// before this step's gravity (so a restitution of 1 retraces the fall). The points of one pair
// are solved together: first as one push at their centre, then each point's share from the
// same velocities, so a face resting on a face is not tipped by the order of its corners.
// Pairs are solved from the fixed bodies up through each pile, sweeping forwards and
// backwards in turn. Friction types: patch (0) applies one friction anchor per manifold at the
// centre of its points, in two directions, bounded by μ × the manifold's whole normal impulse;
// one-directional (1) one direction per point, along the sliding motion; two-directional (2)
// two directions per point, each point bounded by μ × its normal impulse. μ is the static
// coefficient while the contact barely slides (below 0.01 m/s at the start of the step), the
// dynamic one otherwise.
//
// Sleep: a body whose kinetic energy per unit mass, (|v|² + ω·Iω / m) / 2, stays below its
// sleep threshold counts its wake counter down by h; an island whose bodies all reached zero
// falls asleep with zero velocities. Any other body restarts its counter at the scene's
// 0.4 s.
//
// Scene flags taken: continuous detection (4) allows the swept pass, kinematic-static (0x20)
// and kinematic-kinematic (0x40) pairs reach the filter, trigger-trigger pairs (0x10000) are
// reported. Persistent manifolds (0x200) and enhanced determinism (0x100000) are how this
// kit always works; adaptive force (0x10) is accepted and changes nothing.
#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include "Host/Physics/BroadPhase.h"
#include "Host/Physics/Contacts.h"
#include "Host/Physics/Queries.h"
#include "Host/Physics/Scene.h"
#include "Host/Physics/Step.h"

namespace host::physics
{
namespace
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

uint64_t PairKey(const PxShape* a, const PxShape* b)
{
    uint32_t x = a->m_CreationIndex, y = b->m_CreationIndex;
    return x < y ? (uint64_t(x) << 32) | y : (uint64_t(y) << 32) | x;
}

float Combine(CombineMode mode, float a, float b)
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

PxMaterial* FirstMaterial(const PxShape& s)
{
    PxMaterial* m = nullptr;
    s.getMaterials(&m, 1);
    return m;
}

Vec3 AngularFromTurn(const Quat& from, const Quat& to, float h)
{
    Quat d = to * from.getConjugate();
    if (d.w < 0)
        d = {-d.x, -d.y, -d.z, -d.w};
    Vec3 axis{d.x, d.y, d.z};
    float s = axis.magnitude();
    if (s < 1e-9f)
        return {};
    float angle = 2.0f * std::atan2(s, d.w);
    return axis * (angle / (s * h));
}

Quat Turn(const Quat& q, const Vec3& w, float h)
{
    Quat spin{w.x, w.y, w.z, 0};
    Quat dq = spin * q;
    float k = 0.5f * h;
    return Quat{q.x + dq.x * k, q.y + dq.y * k, q.z + dq.z * k, q.w + dq.w * k}.getNormalized();
}

float InnerRadius(const PxShape& s)
{
    const PxGeometryHolder& g = s.getGeometry();
    switch (g.getType())
    {
        case GeometryType::Box: return std::fmin(g.box().halfExtents.x, std::fmin(g.box().halfExtents.y, g.box().halfExtents.z));
        case GeometryType::Sphere: return g.sphere().radius;
        case GeometryType::Capsule: return g.capsule().radius;
        case GeometryType::ConvexMesh:
        {
            Vec3 e = g.convexMesh().convexMesh->getLocalBounds().getExtents();
            return std::fmin(e.x, std::fmin(e.y, e.z));
        }
        default: return 0;
    }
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
} // namespace

struct StepState
{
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

namespace
{
void StageTask::run() { state->runPart(stage, part, parts); }
void StageTask::release() { state->partDone(stage); }
} // namespace

StepState* CreateStepState(PxScene& scene) { return KitNew<StepState>(scene); }
void DestroyStepState(StepState* state) { KitDelete(state); }

void PxTaskManager::submit(PxBaseTask& task)
{
    if (m_Dispatcher)
        return m_Dispatcher->submitTask(task);
    task.run();
    task.release();
}

// ---- stages ----

void StepState::launch(uint32_t stage, bool runFirstHere)
{
    size_t items = stage == Stage_Contacts ? active.size() : stage == Stage_Solve ? islands.size()
                                                                                  : 1;
    uint32_t parts = partsFor(stage, items);
    remaining.store(parts, std::memory_order_release);
    for (uint32_t i = 0; i < parts; ++i)
    {
        StageTask& t = tasks[stage][i];
        t.state = this, t.stage = stage, t.part = i, t.parts = parts;
    }
    for (uint32_t i = runFirstHere ? 1 : 0; i < parts; ++i)
        scene.getTaskManager()->submit(tasks[stage][i]);
    if (runFirstHere)
    {
        tasks[stage][0].run();
        tasks[stage][0].release();
    }
}

void StepState::runPart(uint32_t stage, uint32_t part, uint32_t parts)
{
    auto range = [&](size_t n, auto&& each) {
        for (size_t i = n * part / parts, e = n * (part + 1) / parts; i < e; ++i)
            each(uint32_t(i));
    };
    switch (stage)
    {
        case Stage_Prepare: prepare(); break;
        case Stage_Contacts: range(active.size(), [&](uint32_t i) { contacts(i); }); break;
        case Stage_Islands: buildIslands(); break;
        case Stage_Solve:
        {
            // Islands go to parts by their share of the pairs, so one big pile is not paired
            // with half of the rest; which part solves an island changes nothing in it.
            size_t total = 0, before = 0;
            for (const Island& is : islands)
                total += is.pairCount + 1;
            for (uint32_t i = 0; i < islands.size(); ++i)
            {
                if (before * parts / total == part)
                    solve(i);
                before += islands[i].pairCount + 1;
            }
            break;
        }
        case Stage_Finish: finish(); break;
    }
}

void StepState::partDone(uint32_t stage)
{
    if (remaining.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (stage + 1 < Stage_Count)
        return launch(stage + 1, true);
    PxBaseTask* task = completion;
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        doneSignal.notify_all();
    }
    if (task)
        task->removeReference();
}

bool StepState::wakeBody(PxRigidActor* actor)
{
    if (!actor || actor->getType() != ActorType::RigidDynamic)
        return false;
    auto* d = static_cast<PxRigidDynamic*>(actor);
    if (d->isKinematic())
        return false;
    d->wakeUp();
    return true;
}

void StepState::prepare()
{
    const Vec3 g = scene.getGravity();
    bodies.clear();
    dynamics.clear();
    shapes.clear();
    boxes.clear();
    for (uint32_t actorIndex = 0; actorIndex < scene.m_Actors.size(); ++actorIndex)
    {
        PxActor* a = scene.m_Actors[actorIndex];
        auto* rigid = static_cast<PxRigidActor*>(a);
        rigid->m_StepIndex = kFixed;
        if (a->getActorFlags() & ActorFlag_DisableSimulation)
            continue;
        if (a->getType() == ActorType::RigidDynamic)
        {
            auto* d = static_cast<PxRigidDynamic*>(a);
            SolverBody b;
            b.actor = d;
            b.cmLocal = d->getCMassLocalPose();
            b.com = d->getGlobalPose() * b.cmLocal;
            b.startP = b.com.p, b.startQ = b.com.q;
            b.kinematic = d->isKinematic();
            b.speculative = b.kinematic || (d->getRigidBodyFlags() & RigidBodyFlag_EnableSpeculativeCCD);
            b.wakeCounter = d->getWakeCounter();
            if (b.kinematic)
            {
                Pose target;
                if (d->takeKinematicTarget(target))
                {
                    Pose to = target * b.cmLocal;
                    b.v = b.vStart = (to.p - b.com.p) / h;
                    b.w = b.wStart = AngularFromTurn(b.com.q, to.q, h);
                    b.moving = true;
                }
            }
            else
            {
                b.invMass = d->getInvMass();
                Mat33 r = Mat33::fromQuat(b.com.q);
                b.invInertia = r * Mat33::diagonal(d->getMassSpaceInvInertiaTensor()) * r.getTranspose();
                b.awake = !d->isSleeping();
                b.vStart = d->getLinearVelocity(), b.wStart = d->getAngularVelocity();
                if (b.awake)
                {
                    Vec3 gravity = (d->getActorFlags() & ActorFlag_DisableGravity) ? Vec3() : g;
                    b.v = d->getLinearVelocity() + (gravity + d->m_PendingForce * b.invMass + d->m_PendingAcceleration) * h;
                    b.w = d->getAngularVelocity() + (b.invInertia * d->m_PendingTorque + d->m_PendingAngularAcceleration) * h;
                    b.v *= std::fmax(0.0f, 1.0f - h * d->getLinearDamping());
                    b.w *= std::fmax(0.0f, 1.0f - h * d->getAngularDamping());
                    float wm = b.w.magnitude();
                    if (wm > d->getMaxAngularVelocity())
                        b.w *= d->getMaxAngularVelocity() / wm;
                }
                d->clearForce();
                d->clearTorque();
            }
            rigid->m_StepIndex = uint32_t(bodies.size());
            bodies.push_back(b);
            dynamics.push_back(d);
        }
        for (uint32_t i = 0, n = rigid->getNbShapes(); i < n; ++i)
        {
            PxShape* s = nullptr;
            rigid->getShapes(&s, 1, i);
            if (!(s->getFlags() & (ShapeFlag_SimulationShape | ShapeFlag_TriggerShape)))
                continue;
            Pose pose = s->getWorldPose();
            Bounds3 bounds = PxGeometryQuery::getWorldBounds(s->getGeometry().any(), pose, 1.0f);
            bool fixed = rigid->m_StepIndex == kFixed;
            if (!fixed)
            {
                // Where the body's motion may take the shape this step.
                const SolverBody& b = bodies[rigid->m_StepIndex];
                Vec3 move = b.v * h;
                bounds.include(Bounds3(bounds.minimum + move, bounds.maximum + move));
                float turn = b.w.magnitude() * h * (pose.p - b.com.p).magnitude();
                bounds = Bounds3(bounds.minimum - Vec3(turn, turn, turn), bounds.maximum + Vec3(turn, turn, turn));
            }
            float c = s->getContactOffset();
            bounds = Bounds3(bounds.minimum - Vec3(c, c, c), bounds.maximum + Vec3(c, c, c));
            shapes.push_back({s, rigid->m_StepIndex});
            boxes.push_back({bounds, actorIndex, fixed});
        }
    }

    bool useRegions = scene.m_BroadPhaseType == BroadPhaseType::MultiBoxPruning;
    KitVector<uint32_t> outside;
    FindOverlaps(boxes, regions.data(), uint32_t(regions.size()), useRegions, overlaps, &outside);
    if (!outside.empty())
        VX_PHYSICS_REPORT(ErrorCode::DebugWarning, "PxScene::simulate: %u shapes lie outside every broad-phase region and collide with nothing", unsigned(outside.size()));

    // Merge the overlaps into the pair table: new pairs meet the filter, gone pairs lose touch.
    for (auto& [key, p] : pairs)
    {
        (void)key;
        p.wasTouching = p.touching;
        p.ccdHit = p.sweptThrough = false;
    }
    // Both lists in key order, walked together: pairs that stay keep their manifolds.
    struct Found
    {
        uint64_t key;
        uint32_t i, j;
        bool operator<(const Found& o) const { return key < o.key; }
    };
    KitVector<Found> found;
    found.reserve(overlaps.size());
    for (auto [i, j] : overlaps)
    {
        if (shapes[i].shape->m_CreationIndex > shapes[j].shape->m_CreationIndex)
            std::swap(i, j);
        found.push_back({PairKey(shapes[i].shape, shapes[j].shape), i, j});
    }
    std::sort(found.begin(), found.end());
    const uint32_t sceneFlags = scene.getFlags();
    auto makePair = [&](const ShapeEntry& a, const ShapeEntry& b) {
        bool kin0 = a.body != kFixed && bodies[a.body].kinematic, kin1 = b.body != kFixed && bodies[b.body].kinematic;
        bool fixed0 = a.body == kFixed || kin0, fixed1 = b.body == kFixed || kin1;
        Pair p;
        p.shape[0] = a.shape, p.shape[1] = b.shape;
        p.actor[0] = a.shape->getActor(), p.actor[1] = b.shape->getActor();
        p.trigger = ((a.shape->getFlags() | b.shape->getFlags()) & ShapeFlag_TriggerShape) != 0;
        bool bothTriggers = (a.shape->getFlags() & b.shape->getFlags() & ShapeFlag_TriggerShape) != 0;
        if (fixed0 && fixed1)
        {
            bool kk = kin0 && kin1, ks = kin0 != kin1;
            p.dropped = !((kk && (sceneFlags & SceneFlag_KinematicKinematicPairs)) || (ks && (sceneFlags & SceneFlag_KinematicStaticPairs)));
        }
        if (bothTriggers && !(sceneFlags & SceneFlag_TriggerTriggerReports))
            p.dropped = true;
        if (!p.dropped)
        {
            auto attributes = [](const PxShape& s, bool dynamic, bool kinematic) {
                return (dynamic ? FilterObject_RigidDynamic : FilterObject_RigidStatic) | (kinematic ? FilterObject_Kinematic : 0u) | ((s.getFlags() & ShapeFlag_TriggerShape) ? FilterObject_Trigger : 0u);
            };
            uint32_t flags = 0;
            uint16_t verdict = scene.m_FilterShader(attributes(*a.shape, a.body != kFixed, kin0), a.shape->getSimulationFilterData(), attributes(*b.shape, b.body != kFixed, kin1), b.shape->getSimulationFilterData(), flags, scene.m_FilterShaderData,
                                                    scene.m_FilterShaderDataSize);
            p.dropped = (verdict & (FilterFlag_Kill | FilterFlag_Suppress)) != 0;
            p.flags = flags;
            if (p.trigger || (fixed0 && fixed1))
                p.flags &= ~uint32_t(PairFlag_SolveContact);
        }
        return p;
    };
    active.clear();
    auto it = pairs.begin();
    size_t k = 0;
    while (it != pairs.end() || k < found.size())
    {
        if (it != pairs.end() && (k == found.size() || it->first < found[k].key))
        {
            // Gone from the broad phase.
            Pair& p = it->second;
            if (!p.dropped && p.wasTouching)
                removals.push_back({it->first, {p.shape[0], p.shape[1]}, {p.actor[0], p.actor[1]}, p.flags, p.trigger, p.trigger && (p.shape[0]->getFlags() & ShapeFlag_TriggerShape), 0});
            it = pairs.erase(it);
            continue;
        }
        if (it == pairs.end() || found[k].key < it->first)
            it = pairs.emplace_hint(it, found[k].key, makePair(shapes[found[k].i], shapes[found[k].j]));
        // Body indices are this step's.
        Pair& p = it->second;
        p.body[0] = p.actor[0]->m_StepIndex, p.body[1] = p.actor[1]->m_StepIndex;
        if (!p.dropped)
            active.push_back(&p);
        ++it, ++k;
    }
}

void StepState::contacts(uint32_t index)
{
    Pair& p = *active[index];
    if (p.trigger)
        return; // triggers are judged on the final poses, in finish
    auto asleep = [&](uint32_t b) { return b == kFixed || (!bodies[b].awake && !bodies[b].moving); };
    if (asleep(p.body[0]) && asleep(p.body[1]))
        return; // nothing moved: the manifold stands
    Pose pose0 = p.shape[0]->getWorldPose(), pose1 = p.shape[1]->getWorldPose();
    float reach = p.shape[0]->getContactOffset() + p.shape[1]->getContactOffset();
    float distance = reach;
    bool speculative = (p.body[0] != kFixed && bodies[p.body[0]].speculative) || (p.body[1] != kFixed && bodies[p.body[1]].speculative);
    if (speculative)
    {
        Vec3 v0 = p.body[0] != kFixed ? bodies[p.body[0]].v : Vec3(), v1 = p.body[1] != kFixed ? bodies[p.body[1]].v : Vec3();
        distance += (v0 - v1).magnitude() * h;
    }
    ContactPointData fresh[kMaxGeneratedPoints];
    uint32_t n = GenerateContacts(p.shape[0]->getGeometry().any(), pose0, p.shape[1]->getGeometry().any(), pose1, distance, fresh);
    const Pose& actor0 = p.actor[0]->getGlobalPose();
    const Pose& actor1 = p.actor[1]->getGlobalPose();
    ManifoldPoint next[kMaxManifoldPoints + kMaxGeneratedPoints];
    uint32_t m = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        ManifoldPoint q;
        q.position = fresh[i].position, q.normal = fresh[i].normal, q.separation = fresh[i].separation;
        q.face0 = fresh[i].face0, q.face1 = fresh[i].face1;
        q.localA = actor0.transformInv(q.position + q.normal * (q.separation * 0.5f));
        q.localB = actor1.transformInv(q.position - q.normal * (q.separation * 0.5f));
        for (uint32_t k = 0; k < p.count; ++k)
            if ((p.points[k].localA - q.localA).magnitudeSquared() < kWarmMatch * kWarmMatch)
            {
                q.normalImpulse = p.points[k].normalImpulse, q.frictionImpulse = p.points[k].frictionImpulse;
                break;
            }
        next[m++] = q;
    }
    // A pair that yields few points keeps its earlier ones while they still hold, so a
    // resting patch builds up over steps.
    bool boxes = p.shape[0]->getGeometryType() == GeometryType::Box && p.shape[1]->getGeometryType() == GeometryType::Box;
    if (!boxes && n > 0 && n < 3)
        for (uint32_t k = 0; k < p.count; ++k)
        {
            const ManifoldPoint& old = p.points[k];
            Vec3 wa = actor0.transform(old.localA), wb = actor1.transform(old.localB);
            Vec3 gap = wa - wb;
            float s = gap.dot(old.normal);
            if (s > distance || (gap - old.normal * s).magnitude() > kKeepDrift || old.normal.dot(next[0].normal) < 0.95f)
                continue;
            Vec3 at = (wa + wb) * 0.5f;
            bool near = false;
            for (uint32_t i = 0; i < n; ++i)
                near = near || (next[i].position - at).magnitudeSquared() < kWarmMatch * kWarmMatch;
            if (near)
                continue;
            ManifoldPoint kept = old;
            kept.position = at, kept.separation = s;
            next[m++] = kept;
        }
    if (m > kMaxManifoldPoints)
    {
        ContactPointData shapesOnly[kMaxManifoldPoints + kMaxGeneratedPoints];
        for (uint32_t i = 0; i < m; ++i)
            shapesOnly[i] = {next[i].position, next[i].normal, next[i].separation, i, 0};
        uint32_t r = ReduceContacts(shapesOnly, m);
        ManifoldPoint reduced[kMaxManifoldPoints];
        for (uint32_t i = 0; i < r; ++i)
            reduced[i] = next[shapesOnly[i].face0];
        std::copy(reduced, reduced + r, next);
        m = r;
    }
    p.count = m;
    std::copy(next, next + m, p.points);
    p.touching = false;
    for (uint32_t i = 0; i < m; ++i)
        p.touching = p.touching || p.points[i].separation <= reach;
    if (m == 0)
        p.patchImpulse = {};
}

void StepState::buildIslands()
{
    // Union of the free bodies joined by solved, touching pairs; the lowest body names its set.
    KitVector<uint32_t> parent(bodies.size());
    for (uint32_t i = 0; i < parent.size(); ++i)
        parent[i] = i;
    auto root = [&](uint32_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    auto isFree = [&](uint32_t b) { return b != kFixed && !bodies[b].kinematic; };
    for (Pair* p : active)
        if (!p->trigger && (p->flags & PairFlag_SolveContact) && p->count && isFree(p->body[0]) && isFree(p->body[1]))
        {
            uint32_t a = root(p->body[0]), b = root(p->body[1]);
            if (a != b)
                parent[std::max(a, b)] = std::min(a, b);
        }
    islands.clear();
    islandBodies.clear();
    islandPairs.clear();
    KitVector<uint32_t> islandOf(bodies.size(), UINT32_MAX);
    KitVector<uint32_t> bodyCount, pairCount;
    for (uint32_t i = 0; i < bodies.size(); ++i)
    {
        bodies[i].island = UINT32_MAX;
        if (!isFree(i))
            continue;
        uint32_t r = root(i);
        if (islandOf[r] == UINT32_MAX)
        {
            islandOf[r] = uint32_t(islands.size());
            islands.push_back({});
            bodyCount.push_back(0);
            pairCount.push_back(0);
        }
        bodies[i].island = islandOf[r];
        ++bodyCount[islandOf[r]];
    }
    auto pairIsland = [&](const Pair& p) { return isFree(p.body[0]) ? bodies[p.body[0]].island : isFree(p.body[1]) ? bodies[p.body[1]].island
                                                                                                                   : UINT32_MAX; };
    for (Pair* p : active)
        if (!p->trigger && (p->flags & PairFlag_SolveContact) && p->count && pairIsland(*p) != UINT32_MAX)
            ++pairCount[pairIsland(*p)];
    uint32_t bodyAt = 0, pairAt = 0;
    for (uint32_t k = 0; k < islands.size(); ++k)
    {
        islands[k].bodyBegin = bodyAt, islands[k].pairBegin = pairAt;
        bodyAt += bodyCount[k], pairAt += pairCount[k];
    }
    islandBodies.resize(bodyAt);
    islandPairs.resize(pairAt);
    for (uint32_t i = 0; i < bodies.size(); ++i)
        if (bodies[i].island != UINT32_MAX)
        {
            Island& is = islands[bodies[i].island];
            islandBodies[is.bodyBegin + is.bodyCount++] = i;
            if (bodies[i].awake)
                is.active = true;
            uint32_t pos, vel;
            bodies[i].actor->getSolverIterationCounts(pos, vel);
            is.positionIterations = std::max(is.positionIterations, pos);
            is.velocityIterations = std::max(is.velocityIterations, vel);
        }
    for (uint32_t idx = 0; idx < active.size(); ++idx)
    {
        Pair& p = *active[idx];
        if (p.trigger || !(p.flags & PairFlag_SolveContact) || !p.count)
            continue;
        uint32_t k = pairIsland(p);
        if (k == UINT32_MAX)
            continue;
        Island& is = islands[k];
        islandPairs[is.pairBegin + is.pairCount++] = idx;
        for (uint32_t b : p.body)
            if (b != kFixed && bodies[b].kinematic && bodies[b].moving)
                is.active = true;
    }
    // Pairs are solved from what holds the pile up towards its top: the level of a body is its
    // count of pairs away from a fixed or kinematic body, and each island's pairs are sorted by
    // the lower level of their bodies, so one sweep carries support all the way up.
    {
        // Bodies' neighbours through solved pairs, then a breadth-first walk from the fixed ones.
        auto solved = [&](const Pair& p) { return !p.trigger && (p.flags & PairFlag_SolveContact) && p.count; };
        KitVector<uint32_t> start(bodies.size() + 1, 0), neighbours;
        KitVector<uint32_t> level(bodies.size(), UINT32_MAX), queue;
        for (Pair* p : active)
            if (solved(*p) && isFree(p->body[0]) && isFree(p->body[1]))
                ++start[p->body[0] + 1], ++start[p->body[1] + 1];
        for (size_t i = 1; i < start.size(); ++i)
            start[i] += start[i - 1];
        neighbours.resize(start.back());
        KitVector<uint32_t> fill(start.begin(), start.end() - 1);
        for (Pair* p : active)
            if (solved(*p))
            {
                bool free0 = isFree(p->body[0]), free1 = isFree(p->body[1]);
                if (free0 && free1)
                    neighbours[fill[p->body[0]]++] = p->body[1], neighbours[fill[p->body[1]]++] = p->body[0];
                else if (free0 != free1)
                {
                    uint32_t b = free0 ? p->body[0] : p->body[1];
                    if (level[b] == UINT32_MAX)
                        level[b] = 0, queue.push_back(b);
                }
            }
        for (size_t q = 0; q < queue.size(); ++q)
            for (uint32_t k = start[queue[q]]; k < start[queue[q] + 1]; ++k)
                if (level[neighbours[k]] == UINT32_MAX)
                    level[neighbours[k]] = level[queue[q]] + 1, queue.push_back(neighbours[k]);
        KitVector<uint32_t> pairLevel(active.size(), UINT32_MAX);
        for (uint32_t idx = 0; idx < active.size(); ++idx)
            for (uint32_t b : active[idx]->body)
                if (isFree(b))
                    pairLevel[idx] = std::min(pairLevel[idx], level[b]);
        for (Island& is : islands)
            std::stable_sort(islandPairs.begin() + is.pairBegin, islandPairs.begin() + is.pairBegin + is.pairCount, [&](uint32_t x, uint32_t y) { return pairLevel[x] < pairLevel[y]; });
    }
    // An island with anything awake wakes whole.
    for (Island& is : islands)
        if (is.active)
            for (uint32_t i = 0; i < is.bodyCount; ++i)
            {
                SolverBody& b = bodies[islandBodies[is.bodyBegin + i]];
                if (!b.awake)
                {
                    b.awake = true;
                    b.wakeCounter = scene.getWakeCounterResetValue();
                    b.v = b.actor->getLinearVelocity() + scene.getGravity() * h * ((b.actor->getActorFlags() & ActorFlag_DisableGravity) ? 0.0f : 1.0f);
                    b.w = b.actor->getAngularVelocity();
                }
            }
}

namespace
{
struct Row
{
    uint32_t a, b;
    Vec3 at, rA, rB, n;
    Vec3 angA, angB;   // rA × n, rB × n
    Vec3 turnA, turnB; // the inverse inertias times those (zero for a body that does not move)
    float invMassA = 0, invMassB = 0;
    float mass = 0;
    float pushTarget = 0, velocityTarget = 0;
    float pushImpulse = 0;
    float* impulse;
};

struct FrictionRow
{
    uint32_t a, b;
    Vec3 rA, rB;
    Vec3 t[2];
    float mass[2] = {0, 0};
    float mu = 0;
    uint32_t normalBegin = 0, normalCount = 0; // the normal rows that bound it
    uint32_t directions = 2;
    Vec3* impulse;
};
} // namespace

void StepState::solve(uint32_t k)
{
    Island& is = islands[k];
    if (!is.active)
        return;
    static const SolverBody kNone{};
    auto body = [&](uint32_t i) -> const SolverBody& { return i == kFixed ? kNone : bodies[i]; };
    auto velocityAt = [&](uint32_t i, const Vec3& r) {
        const SolverBody& b = body(i);
        return b.v + b.w.cross(r);
    };
    auto push = [&](uint32_t i, const Vec3& r, const Vec3& j) {
        if (i == kFixed || bodies[i].kinematic)
            return;
        SolverBody& b = bodies[i];
        b.v += j * b.invMass;
        b.w += b.invInertia * r.cross(j);
    };
    auto pushAt = [&](uint32_t i, const Vec3& r) {
        const SolverBody& b = body(i);
        return b.vPush + b.wPush.cross(r);
    };
    auto pushApart = [&](uint32_t i, const Vec3& r, const Vec3& j) {
        if (i == kFixed || bodies[i].kinematic)
            return;
        SolverBody& b = bodies[i];
        b.vPush += j * b.invMass;
        b.wPush += b.invInertia * r.cross(j);
    };
    for (uint32_t i = 0; i < is.bodyCount; ++i)
    {
        SolverBody& b = bodies[islandBodies[is.bodyBegin + i]];
        b.vPush = b.wPush = {};
    }
    auto effectiveMass = [&](uint32_t a, uint32_t b, const Vec3& rA, const Vec3& rB, const Vec3& d) {
        const SolverBody &A = body(a), &B = body(b);
        Vec3 ca = rA.cross(d), cb = rB.cross(d);
        float kk = A.invMass + B.invMass + ca.dot(A.invInertia * ca) + cb.dot(B.invInertia * cb);
        return kk > 0 ? 1.0f / kk : 0.0f;
    };
    const FrictionType friction = scene.getFrictionType();
    const float bounce = scene.getBounceThresholdVelocity();
    KitVector<Row> rows;
    KitVector<FrictionRow> frictions;
    struct Patch
    {
        uint32_t first, count;
        float centreMass;
        Vec3 centreA, centreB;
    };
    KitVector<Patch> patches;
    for (uint32_t q = 0; q < is.pairCount; ++q)
    {
        Pair& p = *active[islandPairs[is.pairBegin + q]];
        PxMaterial *m0 = FirstMaterial(*p.shape[0]), *m1 = FirstMaterial(*p.shape[1]);
        CombineMode fm = std::max(m0->getFrictionCombineMode(), m1->getFrictionCombineMode());
        CombineMode rm = std::max(m0->getRestitutionCombineMode(), m1->getRestitutionCombineMode());
        float staticMu = Combine(fm, m0->getStaticFriction(), m1->getStaticFriction());
        float dynamicMu = Combine(fm, m0->getDynamicFriction(), m1->getDynamicFriction());
        float e = Combine(rm, m0->getRestitution(), m1->getRestitution());
        float rest = p.shape[0]->getRestOffset() + p.shape[1]->getRestOffset();
        float maxPush = 1e32f;
        for (uint32_t b : p.body)
            if (b != kFixed && !bodies[b].kinematic)
                maxPush = std::fmin(maxPush, bodies[b].actor->getMaxDepenetrationVelocity());
        uint32_t a = p.body[0], b = p.body[1];
        uint32_t first = uint32_t(rows.size());
        Vec3 centre, normal;
        float slide = 0;
        for (uint32_t i = 0; i < p.count; ++i)
        {
            ManifoldPoint& pt = p.points[i];
            // Re-aimed at this step's poses.
            Vec3 wa = p.actor[0]->getGlobalPose().transform(pt.localA), wb = p.actor[1]->getGlobalPose().transform(pt.localB);
            float s = (wa - wb).dot(pt.normal) - rest;
            Vec3 at = (wa + wb) * 0.5f;
            Row r;
            r.a = a, r.b = b, r.n = pt.normal, r.at = at;
            r.rA = at - body(a).com.p, r.rB = at - body(b).com.p;
            if (a == kFixed)
                r.rA = {};
            if (b == kFixed)
                r.rB = {};
            r.mass = effectiveMass(a, b, r.rA, r.rB, r.n);
            r.angA = r.rA.cross(r.n), r.angB = r.rB.cross(r.n);
            bool movesA = a != kFixed && !bodies[a].kinematic, movesB = b != kFixed && !bodies[b].kinematic;
            r.turnA = movesA ? bodies[a].invInertia * r.angA : Vec3();
            r.turnB = movesB ? bodies[b].invInertia * r.angB : Vec3();
            r.invMassA = movesA ? bodies[a].invMass : 0.0f;
            r.invMassB = movesB ? bodies[b].invMass : 0.0f;
            float vn = (velocityAt(a, r.rA) - velocityAt(b, r.rB)).dot(r.n);
            bool bounces = e > 0 && -vn > bounce && (s <= 0 || vn * h < -s);
            // The bounce reverses the approach the body had before this step's gravity, so a
            // restitution of 1 retraces the fall step for step.
            auto startVelocityAt = [&](uint32_t i, const Vec3& rr) {
                const SolverBody& sb = body(i);
                return sb.vStart + sb.wStart.cross(rr);
            };
            float vnStart = std::fmin(0.0f, (startVelocityAt(a, r.rA) - startVelocityAt(b, r.rB)).dot(r.n));
            if (bounces)
                r.velocityTarget = -e * vnStart;
            else if (s > 0)
                r.velocityTarget = -s / h;
            // A bounce carries the body out by itself: pushing as well would lift its flight.
            if (s < 0 && !bounces)
                r.pushTarget = std::fmin(maxPush, kPushRate * std::fmax(0.0f, -s - kSlop) / h);
            r.impulse = &pt.normalImpulse;
            rows.push_back(r);
            Vec3 rel = velocityAt(a, r.rA) - velocityAt(b, r.rB);
            slide = std::fmax(slide, (rel - r.n * rel.dot(r.n)).magnitude());
            centre += at;
            normal += pt.normal;
        }
        {
            Vec3 c = centre / float(p.count);
            Vec3 ca = a == kFixed ? Vec3() : c - body(a).com.p, cb = b == kFixed ? Vec3() : c - body(b).com.p;
            patches.push_back({first, p.count, effectiveMass(a, b, ca, cb, normal.getNormalized()), ca, cb});
        }
        float mu = slide < kStaticSlide ? staticMu : dynamicMu;
        if (mu <= 0)
            continue;
        auto tangents = [&](const Vec3& n, const Vec3& rA, const Vec3& rB, Vec3 out[2]) {
            Vec3 rel = velocityAt(a, rA) - velocityAt(b, rB);
            Vec3 t = rel - n * rel.dot(n);
            if (t.magnitudeSquared() < 1e-10f)
                t = std::fabs(n.x) < 0.57f ? Vec3(1, 0, 0).cross(n) : Vec3(0, 1, 0).cross(n);
            out[0] = t.getNormalized();
            out[1] = n.cross(out[0]);
        };
        auto addFriction = [&](const Vec3& at, const Vec3& n, uint32_t normalBegin, uint32_t normalCount, uint32_t directions, Vec3* impulse) {
            FrictionRow f;
            f.a = a, f.b = b;
            f.rA = a == kFixed ? Vec3() : at - body(a).com.p;
            f.rB = b == kFixed ? Vec3() : at - body(b).com.p;
            tangents(n, f.rA, f.rB, f.t);
            for (uint32_t d = 0; d < 2; ++d)
                f.mass[d] = effectiveMass(a, b, f.rA, f.rB, f.t[d]);
            f.mu = mu, f.normalBegin = normalBegin, f.normalCount = normalCount, f.directions = directions;
            // Only the part of the kept impulse that lies in this step's tangent plane.
            *impulse = *impulse - n * impulse->dot(n);
            if (directions == 1)
                *impulse = f.t[0] * impulse->dot(f.t[0]);
            f.impulse = impulse;
            frictions.push_back(f);
        };
        if (friction == FrictionType::Patch)
            addFriction(centre / float(p.count), normal.getNormalized(), first, p.count, 2, &p.patchImpulse);
        else
            for (uint32_t i = 0; i < p.count; ++i)
                addFriction(rows[first + i].at, rows[first + i].n, first + i, 1, friction == FrictionType::OneDirectional ? 1 : 2, &p.points[i].frictionImpulse);
    }
    // Warm start from the impulses the pairs kept.
    for (const Row& r : rows)
    {
        push(r.a, r.rA, r.n * *r.impulse);
        push(r.b, r.rB, r.n * -*r.impulse);
    }
    for (const FrictionRow& f : frictions)
    {
        push(f.a, f.rA, *f.impulse);
        push(f.b, f.rB, -*f.impulse);
    }
    auto solveFriction = [&](FrictionRow& f) {
        float normalSum = 0;
        for (uint32_t i = 0; i < f.normalCount; ++i)
            normalSum += *rows[f.normalBegin + i].impulse;
        float limit = f.mu * normalSum;
        Vec3 old = *f.impulse;
        Vec3 total = old;
        for (uint32_t d = 0; d < f.directions; ++d)
        {
            float vt = (velocityAt(f.a, f.rA) - velocityAt(f.b, f.rB)).dot(f.t[d]);
            total += f.t[d] * (-vt * f.mass[d]);
        }
        float len = total.magnitude();
        if (len > limit)
            total = len > 0 ? total * (limit / len) : Vec3();
        Vec3 delta = total - old;
        *f.impulse = total;
        push(f.a, f.rA, delta);
        push(f.b, f.rB, -delta);
    };
    // A patch's points are solved together: each takes its share from the same velocities, so
    // a body resting on its face is not tipped towards whichever corner came first.
    auto normalSpeed = [&](const Row& r) {
        const SolverBody &A = body(r.a), &B = body(r.b);
        return r.n.dot(A.v - B.v) + r.angA.dot(A.w) - r.angB.dot(B.w);
    };
    auto applyNormal = [&](const Row& r, float lambda) {
        if (r.invMassA > 0)
        {
            SolverBody& A = bodies[r.a];
            A.v += r.n * (lambda * r.invMassA);
            A.w += r.turnA * lambda;
        }
        if (r.invMassB > 0)
        {
            SolverBody& B = bodies[r.b];
            B.v -= r.n * (lambda * r.invMassB);
            B.w -= r.turnB * lambda;
        }
    };
    auto solvePatch = [&](uint32_t begin, uint32_t count, bool bias, float centreMass, const Vec3& centreA, const Vec3& centreB) {
        float lambdas[kMaxManifoldPoints];
        float share = 1.0f / float(count);
        if (count > 1)
        {
            // First the patch as a whole, at its centre: what stops or lifts the body at once.
            const Row& r0 = rows[begin];
            float want = 0;
            for (uint32_t i = 0; i < count; ++i)
            {
                Row& r = rows[begin + i];
                want += r.velocityTarget - normalSpeed(r);
            }
            float lambda = want * share * centreMass;
            float applied = 0;
            for (uint32_t i = 0; i < count; ++i)
            {
                Row& r = rows[begin + i];
                float total = std::fmax(0.0f, *r.impulse + lambda * share);
                applied += total - *r.impulse;
                *r.impulse = total;
            }
            push(r0.a, centreA, r0.n * applied);
            push(r0.b, centreB, r0.n * -applied);
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            Row& r = rows[begin + i];
            float total = std::fmax(0.0f, *r.impulse + (r.velocityTarget - normalSpeed(r)) * r.mass * share);
            lambdas[i] = total - *r.impulse;
            *r.impulse = total;
        }
        for (uint32_t i = 0; i < count; ++i)
            applyNormal(rows[begin + i], lambdas[i]);
        if (!bias)
            return;
        // The push out of overlaps works on velocities of its own, so it moves the bodies apart
        // without leaving them any speed.
        for (uint32_t i = 0; i < count; ++i)
        {
            Row& r = rows[begin + i];
            lambdas[i] = 0;
            if (r.pushTarget <= 0 && r.pushImpulse <= 0)
                continue;
            float vn = (pushAt(r.a, r.rA) - pushAt(r.b, r.rB)).dot(r.n);
            float total = std::fmax(0.0f, r.pushImpulse + (r.pushTarget - vn) * r.mass * share);
            lambdas[i] = total - r.pushImpulse;
            r.pushImpulse = total;
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            Row& r = rows[begin + i];
            pushApart(r.a, r.rA, r.n * lambdas[i]);
            pushApart(r.b, r.rB, r.n * -lambdas[i]);
        }
    };
    // Sweeps alternate direction over the pairs.
    auto iterate = [&](bool bias, bool backwards) {
        for (size_t fi = 0; fi < frictions.size(); ++fi)
            solveFriction(frictions[backwards ? frictions.size() - 1 - fi : fi]);
        for (size_t gi = 0; gi < patches.size(); ++gi)
        {
            const Patch& g = patches[backwards ? patches.size() - 1 - gi : gi];
            solvePatch(g.first, g.count, bias, g.centreMass, g.centreA, g.centreB);
        }
    };
    for (uint32_t i = 0; i < is.positionIterations; ++i)
        iterate(true, i & 1);
    for (uint32_t i = 0; i < is.velocityIterations; ++i)
        iterate(false, (is.positionIterations + i) & 1);

    // Positions, then the island's sleep test.
    bool allStill = true;
    for (uint32_t i = 0; i < is.bodyCount; ++i)
    {
        SolverBody& b = bodies[islandBodies[is.bodyBegin + i]];
        float wm = b.w.magnitude();
        if (wm > b.actor->getMaxAngularVelocity())
            b.w *= b.actor->getMaxAngularVelocity() / wm;
        b.com.p += (b.v + b.vPush) * h;
        b.com.q = Turn(b.com.q, b.w + b.wPush, h);
        Mat33 r = Mat33::fromQuat(b.com.q);
        Vec3 inertia = b.actor->getMassSpaceInertiaTensor();
        Vec3 local = r.getTranspose() * b.w;
        float energy = 0.5f * (b.v.magnitudeSquared() + local.dot(inertia.multiply(local)) * b.invMass);
        if (energy < b.actor->getSleepThreshold())
            b.wakeCounter = std::fmax(0.0f, b.wakeCounter - h);
        else
            b.wakeCounter = scene.getWakeCounterResetValue();
        allStill = allStill && b.wakeCounter == 0;
    }
    for (uint32_t i = 0; i < is.bodyCount; ++i)
        bodies[islandBodies[is.bodyBegin + i]].asleepAfter = allStill;
}

void StepState::continuousPass()
{
    if (!(scene.getFlags() & SceneFlag_EnableCCD))
        return;
    KitVector<Pair*> swept;
    for (Pair* p : active)
        if (!p->trigger && (p->flags & PairFlag_DetectCCDContact) && (p->flags & PairFlag_SolveContact))
            swept.push_back(p);
    if (swept.empty())
        return;
    // One sweep per fast body: its shapes along its motion against the pairs that ask for it.
    for (uint32_t i = 0; i < bodies.size(); ++i)
    {
        SolverBody& b = bodies[i];
        if (b.kinematic || !b.awake)
            continue;
        Vec3 move = b.com.p - b.startP;
        float length = move.magnitude();
        if (length <= 0)
            continue;
        Vec3 dir = move / length;
        float best = INFINITY;
        Vec3 bestNormal;
        Pair* bestPair = nullptr;
        PxMaterial* otherMaterial = nullptr;
        for (Pair* p : swept)
        {
            int side = p->body[0] == i ? 0 : p->body[1] == i ? 1
                                                             : -1;
            if (side < 0)
                continue;
            PxShape& mine = *p->shape[side];
            PxShape& other = *p->shape[1 - side];
            if (length <= InnerRadius(mine))
                continue;
            Pose start = Pose(b.startP, b.startQ) * b.cmLocal.getInverse() * mine.getLocalPose();
            PxSweepHit hit;
            if (!PxGeometryQuery::sweep(dir, length, mine.getGeometry().any(), start, other.getGeometry().any(), other.getWorldPose(), hit))
                continue;
            if (hit.distance <= 0 || hit.distance >= best)
                continue;
            best = hit.distance, bestNormal = hit.normal, bestPair = p, otherMaterial = FirstMaterial(other);
            if (bestNormal.dot(dir) > 0)
                bestNormal = -bestNormal;
            (void)otherMaterial;
        }
        if (!bestPair)
            continue;
        // Stop at the time of impact, short of the surface by the contact offsets' half.
        float back = std::fmin(best, 0.5f * (bestPair->shape[0]->getContactOffset() + bestPair->shape[1]->getContactOffset()));
        b.com.p = b.startP + dir * (best - back);
        b.com.q = b.startQ;
        float vn = b.v.dot(bestNormal);
        if (vn < 0)
        {
            PxMaterial *m0 = FirstMaterial(*bestPair->shape[0]), *m1 = FirstMaterial(*bestPair->shape[1]);
            float e = Combine(std::max(m0->getRestitutionCombineMode(), m1->getRestitutionCombineMode()), m0->getRestitution(), m1->getRestitution());
            if (-vn <= scene.getBounceThresholdVelocity())
                e = 0;
            b.v -= bestNormal * (vn * (1 + e));
        }
        bestPair->ccdHit = true;
        b.asleepAfter = false;
    }
}

void StepState::updateTriggers()
{
    for (Pair* p : active)
    {
        if (!p->trigger)
            continue;
        Pose pose0 = p->shape[0]->getWorldPose(), pose1 = p->shape[1]->getWorldPose();
        const PxGeometry &g0 = p->shape[0]->getGeometry().any(), &g1 = p->shape[1]->getGeometry().any();
        p->touching = (IsConvexKind(g0.getType()) || IsConvexKind(g1.getType())) && PxGeometryQuery::overlap(g0, pose0, g1, pose1);
        if (p->touching || p->wasTouching || !(p->flags & PairFlag_DetectCCDContact))
            continue;
        // A fast shape that crossed the trigger within the step: swept from its start.
        for (int side = 0; side < 2 && !p->sweptThrough; ++side)
        {
            uint32_t bi = p->body[side];
            if (bi == kFixed || !IsConvexKind(p->shape[side]->getGeometryType()))
                continue;
            const SolverBody& b = bodies[bi];
            Vec3 move = b.com.p - b.startP;
            float length = move.magnitude();
            if (length <= 0)
                continue;
            Pose start = Pose(b.startP, b.startQ) * b.cmLocal.getInverse() * p->shape[side]->getLocalPose();
            PxSweepHit hit;
            p->sweptThrough = PxGeometryQuery::sweep(move / length, length, p->shape[side]->getGeometry().any(), start, p->shape[1 - side]->getGeometry().any(), p->shape[1 - side]->getWorldPose(), hit);
        }
    }
}

void StepState::finish()
{
    continuousPass();
    // Poses and velocities go to the actors in the scene's order.
    for (uint32_t i = 0; i < bodies.size(); ++i)
    {
        SolverBody& b = bodies[i];
        PxRigidDynamic& d = *b.actor;
        if (b.kinematic)
        {
            if (b.moving)
            {
                Pose to(b.startP + b.v * h, Turn(b.startQ, b.w, h));
                d.PxRigidActor::setGlobalPose(to * b.cmLocal.getInverse(), false);
            }
            d.setStepState(b.v, b.w, d.getWakeCounter());
            continue;
        }
        bool wasAsleep = d.isSleeping();
        if (!b.awake)
            continue;
        d.PxRigidActor::setGlobalPose(b.com * b.cmLocal.getInverse(), false);
        if (b.asleepAfter)
        {
            d.putToSleep();
            if (d.getActorFlags() & ActorFlag_SendSleepNotifies)
                slept.push_back(&d);
        }
        else
        {
            d.setStepState(b.v, b.w, b.wakeCounter);
            if (wasAsleep && (d.getActorFlags() & ActorFlag_SendSleepNotifies))
                woken.push_back(&d);
        }
    }
    updateTriggers();
    buildReports();
}

void StepState::buildReports()
{
    headers.clear();
    contactPairs.clear();
    contactPoints.clear();
    triggerPairs.clear();
    struct Entry
    {
        uint64_t key;
        PxShape* shape[2];
        PxRigidActor* actor[2];
        uint32_t pairFlags;
        uint16_t headerFlags;
        uint32_t events;
        const Pair* pair;
        bool trigger, triggerFirst;
    };
    KitVector<Entry> entries;
    for (const PendingRemoval& r : removals)
        entries.push_back({r.key, {r.shape[0], r.shape[1]}, {r.actor[0], r.actor[1]}, r.flags, r.headerFlags, PairFlag_NotifyTouchLost, nullptr, r.trigger, r.triggerFirst});
    removals.clear();
    for (Pair* p : active)
    {
        bool touching = p->touching || p->ccdHit;
        uint32_t events = 0;
        if (touching && !p->wasTouching)
            events |= PairFlag_NotifyTouchFound;
        if (touching && p->wasTouching && !p->trigger)
            events |= PairFlag_NotifyTouchPersists;
        if (!touching && p->wasTouching)
            events |= PairFlag_NotifyTouchLost;
        if (p->sweptThrough)
            events |= PairFlag_NotifyTouchFound | PairFlag_NotifyTouchLost;
        if (!events)
            continue;
        entries.push_back({PairKey(p->shape[0], p->shape[1]), {p->shape[0], p->shape[1]}, {p->actor[0], p->actor[1]}, p->flags, 0, events, p, p->trigger, p->trigger && (p->shape[0]->getFlags() & ShapeFlag_TriggerShape)});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) { return x.key < y.key; });
    struct Span
    {
        size_t pointBegin;
    };
    KitVector<Span> spans;
    for (const Entry& e : entries)
    {
        uint32_t flags = e.pairFlags;
        if (e.trigger)
        {
            // The trigger side first.
            bool swap = !e.triggerFirst;
            uint8_t removed = uint8_t(e.headerFlags & 3);
            for (uint32_t status : {uint32_t(PairFlag_NotifyTouchFound), uint32_t(PairFlag_NotifyTouchLost)})
                if ((e.events & status) && (flags & status))
                {
                    PxTriggerPair t;
                    int ti = swap ? 1 : 0;
                    t.triggerShape = e.shape[ti], t.triggerActor = e.actor[ti];
                    t.otherShape = e.shape[1 - ti], t.otherActor = e.actor[1 - ti];
                    t.status = status;
                    t.flags = uint8_t(((removed & 1) ? (ti == 0 ? TriggerPairFlag_RemovedShapeTrigger : TriggerPairFlag_RemovedShapeOther) : 0) | ((removed & 2) ? (ti == 1 ? TriggerPairFlag_RemovedShapeTrigger : TriggerPairFlag_RemovedShapeOther) : 0));
                    triggerPairs.push_back(t);
                }
            continue;
        }
        uint32_t events = e.events & flags & (PairFlag_NotifyTouchFound | PairFlag_NotifyTouchPersists | PairFlag_NotifyTouchLost);
        if (!events)
            continue;
        PxContactPair cp;
        cp.shapes[0] = e.shape[0], cp.shapes[1] = e.shape[1];
        cp.events = events;
        cp.flags = uint16_t(e.headerFlags & 3);
        size_t begin = contactPoints.size();
        if (e.pair && (flags & PairFlag_NotifyContactPoints) && e.pair->touching)
        {
            cp.flags |= ContactPairFlag_HasImpulses;
            const Pair& p = *e.pair;
            for (uint32_t i = 0; i < p.count; ++i)
            {
                const ManifoldPoint& m = p.points[i];
                PxContactPairPoint pt;
                pt.position = m.position, pt.separation = m.separation, pt.normal = m.normal;
                pt.internalFaceIndex0 = m.face0, pt.internalFaceIndex1 = m.face1;
                pt.impulse = m.normal * m.normalImpulse + m.frictionImpulse + p.patchImpulse / float(p.count);
                contactPoints.push_back(pt);
            }
        }
        cp.contactCount = uint32_t(contactPoints.size() - begin);
        spans.push_back({begin});
        // One header per run of pairs between the same two actors.
        bool sameActors = !headers.empty() && headers.back().actors[0] == e.actor[0] && headers.back().actors[1] == e.actor[1];
        if (!sameActors)
        {
            PxContactPairHeader hd;
            hd.actors[0] = e.actor[0], hd.actors[1] = e.actor[1];
            hd.flags = uint16_t(e.pair ? 0 : (e.headerFlags >> 2));
            hd.nbPairs = 0;
            hd.pairs = reinterpret_cast<const PxContactPair*>(contactPairs.size());
            headers.push_back(hd);
        }
        ++headers.back().nbPairs;
        contactPairs.push_back(cp);
    }
    for (size_t i = 0; i < contactPairs.size(); ++i)
        contactPairs[i].points = contactPairs[i].contactCount ? contactPoints.data() + spans[i].pointBegin : nullptr;
    for (PxContactPairHeader& hd : headers)
        hd.pairs = contactPairs.data() + reinterpret_cast<size_t>(hd.pairs);
}

void StepState::forgetShape(PxShape& shape, bool wake, bool actorRemoved)
{
    for (auto it = pairs.begin(); it != pairs.end();)
    {
        Pair& p = it->second;
        int side = p.shape[0] == &shape ? 0 : p.shape[1] == &shape ? 1
                                                                   : -1;
        if (side < 0)
        {
            ++it;
            continue;
        }
        if (!p.dropped && p.touching)
        {
            // Header flags ride above the two shape bits until the report is built.
            uint16_t removed = uint16_t(1u << side);
            uint16_t header = uint16_t(removed | (actorRemoved ? removed << 2 : 0));
            // A pair already reported removed for its other side keeps both marks.
            auto same = std::find_if(removals.begin(), removals.end(), [&](const PendingRemoval& r) { return r.key == it->first; });
            if (same != removals.end())
                same->headerFlags |= header;
            else
                removals.push_back({it->first, {p.shape[0], p.shape[1]}, {p.actor[0], p.actor[1]}, p.flags, p.trigger, p.trigger && (p.shape[0]->getFlags() & ShapeFlag_TriggerShape), header});
            if (wake)
                wakeBody(p.actor[1 - side]);
        }
        it = pairs.erase(it);
    }
}

// ---- the scene's side ----

void PxScene::setSimulationEventCallback(PxSimulationEventCallback* callback, uint32_t client)
{
    if (client != 0)
        return VX_PHYSICS_INVALID("PxScene::setSimulationEventCallback: only client 0 exists");
    m_EventCallback = callback;
}

uint32_t PxScene::addBroadPhaseRegion(const PxBroadPhaseRegion& region, bool)
{
    if (m_BroadPhaseType != BroadPhaseType::MultiBoxPruning)
    {
        VX_PHYSICS_REPORT(ErrorCode::InvalidOperation, "PxScene::addBroadPhaseRegion: only the multi-box broad phase has regions");
        return UINT32_MAX;
    }
    if (region.bounds.isEmpty() || !region.bounds.minimum.isFinite() || !region.bounds.maximum.isFinite())
    {
        VX_PHYSICS_INVALID("PxScene::addBroadPhaseRegion: the region's bounds are not valid");
        return UINT32_MAX;
    }
    m_Step->regions.push_back(region.bounds);
    return uint32_t(m_Step->regions.size() - 1);
}

uint32_t PxScene::getNbBroadPhaseRegions() const { return uint32_t(m_Step->regions.size()); }

void PxScene::noteShapeRemoved(PxShape& shape, bool wakeOnLostTouch, bool actorRemoved)
{
    if (m_Simulating)
        VX_PHYSICS_REPORT(ErrorCode::InvalidOperation, "PxScene: a shape left the scene while a step ran");
    m_Step->forgetShape(shape, wakeOnLostTouch, actorRemoved);
}

bool PxScene::simulate(float elapsedTime, PxBaseTask* completionTask, void*, uint32_t, bool)
{
    if (m_Simulating)
    {
        VX_PHYSICS_REPORT(ErrorCode::InvalidOperation, "PxScene::simulate: the last step's results were not fetched");
        return false;
    }
    if (!(elapsedTime > 0) || !std::isfinite(elapsedTime))
    {
        VX_PHYSICS_INVALID("PxScene::simulate: the step must be positive and finite");
        return false;
    }
    m_Simulating = true;
    m_Step->h = elapsedTime;
    m_Step->completion = completionTask;
    if (completionTask)
        completionTask->addReference();
    {
        std::lock_guard<std::mutex> lock(m_Step->mutex);
        m_Step->done = false;
    }
    m_Step->launch(Stage_Prepare, false);
    return true;
}

bool PxScene::checkResults(bool block)
{
    if (!m_Simulating)
        return true;
    std::unique_lock<std::mutex> lock(m_Step->mutex);
    if (block)
        m_Step->doneSignal.wait(lock, [&] { return m_Step->done; });
    return m_Step->done;
}

bool PxScene::fetchResults(bool block, uint32_t* errorState)
{
    if (errorState)
        *errorState = 0;
    if (!m_Simulating)
        return false;
    if (!checkResults(block))
        return false;
    m_Simulating = false;
    StepState& s = *m_Step;
    if (m_EventCallback)
    {
        if (!s.woken.empty())
            m_EventCallback->onWake(s.woken.data(), uint32_t(s.woken.size()));
        if (!s.slept.empty())
            m_EventCallback->onSleep(s.slept.data(), uint32_t(s.slept.size()));
        for (const PxContactPairHeader& h : s.headers)
            m_EventCallback->onContact(h, h.pairs, h.nbPairs);
        if (!s.triggerPairs.empty())
            m_EventCallback->onTrigger(s.triggerPairs.data(), uint32_t(s.triggerPairs.size()));
    }
    s.woken.clear();
    s.slept.clear();
    s.headers.clear();
    s.triggerPairs.clear();
    return true;
}

// ---- small pieces ----

uint32_t PxContactPair::extractContacts(PxContactPairPoint* out, uint32_t capacity) const
{
    uint32_t n = std::min(capacity, contactCount);
    for (uint32_t i = 0; i < n; ++i)
    {
        out[i] = points[i];
        if (!(flags & ContactPairFlag_HasImpulses))
            out[i].impulse = {};
    }
    return n;
}

uint16_t PxDefaultSimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData, PxFilterObjectAttributes attributes1, PxFilterData, uint32_t& pairFlags, const void*, uint32_t)
{
    if ((attributes0 | attributes1) & FilterObject_Trigger)
        pairFlags = PairFlag_NotifyTouchFound | PairFlag_NotifyTouchLost | PairFlag_DetectDiscreteContact;
    else
        pairFlags = PairFlag_SolveContact | PairFlag_DetectDiscreteContact;
    return FilterFlag_Default;
}

uint32_t PxBroadPhaseExt::createRegionsFromWorldBounds(PxBroadPhaseRegion* regions, const Bounds3& world, uint32_t n, uint32_t upAxis)
{
    if (n == 0 || upAxis > 2 || world.isEmpty())
    {
        VX_PHYSICS_INVALID("PxBroadPhaseExt::createRegionsFromWorldBounds: subdivisions, up axis or bounds are not valid");
        return 0;
    }
    int a0 = upAxis == 0 ? 1 : 0, a1 = upAxis == 2 ? 1 : 2;
    Vec3 size = world.maximum - world.minimum;
    uint32_t k = 0;
    for (uint32_t j = 0; j < n; ++j)
        for (uint32_t i = 0; i < n; ++i)
        {
            Bounds3 b = world;
            b.minimum[a0] = world.minimum[a0] + size[a0] * float(i) / float(n);
            b.maximum[a0] = world.minimum[a0] + size[a0] * float(i + 1) / float(n);
            b.minimum[a1] = world.minimum[a1] + size[a1] * float(j) / float(n);
            b.maximum[a1] = world.minimum[a1] + size[a1] * float(j + 1) / float(n);
            regions[k].bounds = b;
            regions[k].userData = nullptr;
            ++k;
        }
    return k;
}

void PxControllerManager::release() { KitDelete(this); }

PxControllerManager* PxCreateControllerManager(PxScene& scene, bool lockingEnabled) { return KitNew<PxControllerManager>(scene, lockingEnabled); }
} // namespace host::physics
