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
// Scene flags taken: continuous detection (4) allows the swept pass, kinematic-static (0x20)
// and kinematic-kinematic (0x40) pairs reach the filter, trigger-trigger pairs (0x10000) are
// reported. Persistent manifolds (0x200) and enhanced determinism (0x100000) are how this
// kit always works; adaptive force (0x10) is accepted and changes nothing.
// The solver's rules are in Solver.cpp, the reports' in Reports.cpp.
#include <algorithm>
#include "Host/Physics/Queries.h"
#include "Host/Physics/Step.h"

namespace host::physics
{
using namespace stepping;

namespace
{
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
} // namespace

namespace stepping
{
void StageTask::run() { state->runPart(stage, part, parts); }
void StageTask::release() { state->partDone(stage); }
} // namespace stepping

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
