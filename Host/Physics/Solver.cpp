// The island solver and the continuous pass of a step.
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
#include <algorithm>
#include "Host/Physics/Queries.h"
#include "Host/Physics/Step.h"

namespace host::physics
{
using namespace stepping;

namespace
{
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
    // A body's velocities, or its push velocities, at an offset, and an impulse applied to them.
    using Velocities = Vec3 SolverBody::*;
    auto speedAt = [&](Velocities linear, Velocities angular, uint32_t i, const Vec3& r) {
        const SolverBody& b = body(i);
        return b.*linear + (b.*angular).cross(r);
    };
    auto kick = [&](Velocities linear, Velocities angular, uint32_t i, const Vec3& r, const Vec3& j) {
        if (i == kFixed || bodies[i].kinematic)
            return;
        SolverBody& b = bodies[i];
        b.*linear += j * b.invMass;
        b.*angular += b.invInertia * r.cross(j);
    };
    auto velocityAt = [&](uint32_t i, const Vec3& r) { return speedAt(&SolverBody::v, &SolverBody::w, i, r); };
    auto push = [&](uint32_t i, const Vec3& r, const Vec3& j) { kick(&SolverBody::v, &SolverBody::w, i, r, j); };
    auto pushAt = [&](uint32_t i, const Vec3& r) { return speedAt(&SolverBody::vPush, &SolverBody::wPush, i, r); };
    auto pushApart = [&](uint32_t i, const Vec3& r, const Vec3& j) { kick(&SolverBody::vPush, &SolverBody::wPush, i, r, j); };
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
        Vec3 slip = velocityAt(f.a, f.rA) - velocityAt(f.b, f.rB);
        for (uint32_t d = 0; d < f.directions; ++d)
            total += f.t[d] * (-slip.dot(f.t[d]) * f.mass[d]);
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
} // namespace host::physics
