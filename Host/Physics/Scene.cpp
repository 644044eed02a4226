#include "Host/Physics/Scene.h"
#include <algorithm>
#include <type_traits>

namespace host::physics
{
PxScene::PxScene(PxPhysics& physics, const PxSceneDesc& desc)
    : userData(desc.userData), m_Physics(&physics), m_Gravity(desc.gravity), m_BounceThreshold(desc.bounceThresholdVelocity), m_WakeCounterReset(desc.wakeCounterResetValue), m_FrictionType(desc.frictionType), m_Flags(desc.flags),
      m_BroadPhaseType(desc.broadPhaseType), m_FilterShader(desc.filterShader ? desc.filterShader : PxDefaultSimulationFilterShader), m_FilterShaderData(desc.filterShaderData), m_FilterShaderDataSize(desc.filterShaderDataSize),
      m_TaskManager(desc.cpuDispatcher), m_EventCallback(desc.simulationEventCallback), m_Step(CreateStepState(*this))
{
}

PxScene::~PxScene()
{
    if (m_Simulating)
        fetchResults(true);
    for (PxActor* a : m_Actors)
        a->m_Scene = nullptr;
    DestroyStepState(m_Step);
}

void PxScene::release()
{
    --m_Physics->m_SceneCount;
    KitDelete(this);
}

void PxScene::addActor(PxActor& actor)
{
    if (actor.getScene())
        return VX_PHYSICS_REPORT(ErrorCode::InvalidOperation, "PxScene::addActor: the actor is already in a scene");
    m_Actors.push_back(&actor);
    actor.m_Scene = this;
    if (actor.getType() == ActorType::RigidDynamic)
    {
        auto& body = static_cast<PxRigidDynamic&>(actor);
        body.m_WakeCounterReset = m_WakeCounterReset;
    }
    m_QueryTreesStale = true;
}

void PxScene::removeActor(PxActor& actor, bool wakeOnLostTouch)
{
    auto it = std::find(m_Actors.begin(), m_Actors.end(), &actor);
    if (it == m_Actors.end())
        return VX_PHYSICS_REPORT(ErrorCode::InvalidOperation, "PxScene::removeActor: the actor is not in this scene");
    auto& rigid = static_cast<PxRigidActor&>(actor);
    for (uint32_t i = 0, n = rigid.getNbShapes(); i < n; ++i)
    {
        PxShape* shape = nullptr;
        rigid.getShapes(&shape, 1, i);
        noteShapeRemoved(*shape, wakeOnLostTouch, true);
    }
    m_Actors.erase(it);
    actor.m_Scene = nullptr;
    m_QueryTreesStale = true;
}

static bool OfTypes(const PxActor* a, uint8_t types) { return (types & (a->getType() == ActorType::RigidStatic ? ActorTypeFlag_RigidStatic : ActorTypeFlag_RigidDynamic)) != 0; }

uint32_t PxScene::getNbActors(uint8_t types) const
{
    return uint32_t(std::count_if(m_Actors.begin(), m_Actors.end(), [&](PxActor* a) { return OfTypes(a, types); }));
}

uint32_t PxScene::getActors(uint8_t types, PxActor** buffer, uint32_t size, uint32_t start) const
{
    uint32_t seen = 0, written = 0;
    for (PxActor* a : m_Actors)
        if (OfTypes(a, types) && seen++ >= start && written < size)
            buffer[written++] = a;
    return written;
}

void PxScene::setGravity(const Vec3& g)
{
    if (!g.isFinite())
        return VX_PHYSICS_INVALID("PxScene::setGravity: gravity is not finite");
    m_Gravity = g;
}

void PxScene::setBounceThresholdVelocity(float v)
{
    if (!IsNonNegative(v))
        return VX_PHYSICS_INVALID("PxScene::setBounceThresholdVelocity: threshold must be finite and not negative");
    m_BounceThreshold = v;
}

// ---- the query trees ----

void PxScene::noteShapeMoved(PxShape& shape)
{
    if (m_QueryTreesStale)
        return;
    QueryTree& t = shape.getActor()->getType() == ActorType::RigidStatic ? m_Static : m_Dynamic;
    if (shape.m_QuerySlot >= t.shapes.size() || t.shapes[shape.m_QuerySlot] != &shape)
    {
        m_QueryTreesStale = true;
        return;
    }
    t.bounds[shape.m_QuerySlot] = PxGeometryQuery::getWorldBounds(shape.getGeometry().any(), shape.getWorldPose(), 1.0f);
    t.needsRefit = true;
}

void PxScene::refreshQueryTrees() const
{
    if (m_QueryTreesStale)
    {
        for (QueryTree* t : {&m_Static, &m_Dynamic})
        {
            t->shapes.clear();
            t->bounds.clear();
        }
        for (PxActor* a : m_Actors)
        {
            auto* actor = static_cast<PxRigidActor*>(a);
            QueryTree& t = actor->getType() == ActorType::RigidStatic ? m_Static : m_Dynamic;
            uint32_t count = actor->getNbShapes();
            for (uint32_t i = 0; i < count; ++i)
            {
                PxShape* s = nullptr;
                actor->getShapes(&s, 1, i);
                if (!(s->getFlags() & ShapeFlag_SceneQueryShape))
                    continue;
                s->m_QuerySlot = uint32_t(t.shapes.size());
                t.shapes.push_back(s);
                t.bounds.push_back(PxGeometryQuery::getWorldBounds(s->getGeometry().any(), s->getWorldPose(), 1.0f));
            }
        }
        for (QueryTree* t : {&m_Static, &m_Dynamic})
        {
            t->tree.build(t->bounds.data(), uint32_t(t->bounds.size()));
            t->needsRefit = false;
        }
        m_QueryTreesStale = false;
    }
    for (QueryTree* t : {&m_Static, &m_Dynamic})
        if (t->needsRefit)
        {
            t->tree.refit(t->bounds.data());
            t->needsRefit = false;
        }
}

namespace
{
template <class Hit>
constexpr bool kHasDistance = std::is_base_of_v<PxLocationHit, Hit>;

template <class Hit>
float DistanceOf(const Hit& h)
{
    if constexpr (kHasDistance<Hit>)
        return h.distance;
    else
        return 0;
}
} // namespace

template <class Hit, class Test>
bool PxScene::runQuery(PxHitCallback<Hit>& hits, float distance, uint16_t hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall, const Bounds3* region, const Vec3* rayOrigin, const Vec3* rayDir, Test&& test) const
{
    refreshQueryTrees();
    hits.hasBlock = false;
    hits.nbTouches = 0;
    bool anyHit = false, stop = false, refused = false;
    float reach = distance;
    Vec3 inverse;
    if (rayDir)
        inverse = {1.0f / rayDir->x, 1.0f / rayDir->y, 1.0f / rayDir->z};
    const bool pre = filterCall && (filterData.flags & QueryFlag_Prefilter);
    const bool post = filterCall && (filterData.flags & QueryFlag_Postfilter);

    auto visit = [&](PxShape* shape) {
        PxRigidActor* actor = shape->getActor();
        uint16_t flags = hitFlags;
        PxQueryHitType kind = PxQueryHitType::Block;
        if (pre)
            kind = filterCall->preFilter(filterData.data, shape, actor, flags);
        if (kind == PxQueryHitType::None)
            return true;
        Hit hit;
        if (!test(*shape, flags, reach, hit))
            return true;
        hit.actor = actor;
        hit.shape = shape;
        if (post)
            kind = filterCall->postFilter(filterData.data, hit);
        if (kind == PxQueryHitType::Block && (filterData.flags & QueryFlag_NoBlock))
            kind = PxQueryHitType::Touch;
        if (kind == PxQueryHitType::None || DistanceOf(hit) > reach)
            return true;
        anyHit = true;
        if (kind == PxQueryHitType::Block)
        {
            hits.block = hit;
            hits.hasBlock = true;
            if constexpr (kHasDistance<Hit>)
                reach = hit.distance;
            // An overlap has no distance to shrink, so its first block is its answer.
            stop = (filterData.flags & QueryFlag_AnyHit) || !kHasDistance<Hit>;
            return !stop;
        }
        if (hits.maxNbTouches == 0)
            return true;
        if (hits.nbTouches == hits.maxNbTouches)
        {
            if (!hits.processTouches(hits.touches, hits.nbTouches))
            {
                stop = refused = true;
                return false;
            }
            hits.nbTouches = 0;
        }
        hits.touches[hits.nbTouches++] = hit;
        return true;
    };
    for (const QueryTree* t : {&m_Static, &m_Dynamic})
    {
        if (stop || !(filterData.flags & (t == &m_Static ? QueryFlag_Static : QueryFlag_Dynamic)))
            continue;
        t->tree.walk(
            [&](const Bounds3& b) { return rayOrigin ? RayMeetsBox(*rayOrigin, inverse, reach, b) : b.intersects(*region); },
            [&](uint32_t item) { return visit(t->shapes[item]); });
    }
    if constexpr (kHasDistance<Hit>)
        if (hits.hasBlock)
        {
            uint32_t kept = 0;
            for (uint32_t i = 0; i < hits.nbTouches; ++i)
                if (hits.touches[i].distance <= hits.block.distance)
                    hits.touches[kept++] = hits.touches[i];
            hits.nbTouches = kept;
        }
    if (hits.nbTouches && !refused)
        hits.processTouches(hits.touches, hits.nbTouches);
    hits.finalizeQuery();
    return anyHit;
}

bool PxScene::raycast(const Vec3& origin, const Vec3& unitDir, float distance, PxRaycastCallback& hits, uint16_t hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall) const
{
    if (!origin.isFinite() || !unitDir.isFinite() || std::fabs(unitDir.magnitudeSquared() - 1) > 1e-3f || !(distance >= 0))
    {
        VX_PHYSICS_INVALID("PxScene::raycast: origin, unit direction or distance is not valid");
        return false;
    }
    return runQuery(hits, distance, hitFlags, filterData, filterCall, nullptr, &origin, &unitDir, [&](const PxShape& shape, uint16_t flags, float reach, PxRaycastHit& hit) {
        return PxGeometryQuery::raycast(origin, unitDir, shape.getGeometry().any(), shape.getWorldPose(), reach, flags, 1, &hit) > 0;
    });
}

bool PxScene::sweep(const PxGeometry& geometry, const Pose& pose, const Vec3& unitDir, float distance, PxSweepCallback& hits, uint16_t hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall, float inflation) const
{
    if (!pose.isValid() || !unitDir.isFinite() || std::fabs(unitDir.magnitudeSquared() - 1) > 1e-3f || !(distance >= 0) || !IsConvexKind(geometry.getType()) || !IsValidGeometry(geometry))
    {
        VX_PHYSICS_INVALID("PxScene::sweep: pose, unit direction, distance or geometry is not valid");
        return false;
    }
    Bounds3 region = PxGeometryQuery::getWorldBounds(geometry, pose, 1.0f);
    float reachable = std::fmin(distance, kQueryFarReach);
    Bounds3 end = PxGeometryQuery::getWorldBounds(geometry, Pose(pose.p + unitDir * reachable, pose.q), 1.0f);
    region.include(end);
    region = Bounds3(region.minimum - Vec3(inflation, inflation, inflation), region.maximum + Vec3(inflation, inflation, inflation));
    return runQuery(hits, distance, hitFlags, filterData, filterCall, &region, nullptr, nullptr, [&](const PxShape& shape, uint16_t flags, float reach, PxSweepHit& hit) {
        return PxGeometryQuery::sweep(unitDir, reach, geometry, pose, shape.getGeometry().any(), shape.getWorldPose(), hit, flags, inflation);
    });
}

bool PxScene::overlap(const PxGeometry& geometry, const Pose& pose, PxOverlapCallback& hits, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall) const
{
    if (!pose.isValid() || !IsConvexKind(geometry.getType()) || !IsValidGeometry(geometry))
    {
        VX_PHYSICS_INVALID("PxScene::overlap: pose or geometry is not valid");
        return false;
    }
    Bounds3 region = PxGeometryQuery::getWorldBounds(geometry, pose, 1.0f);
    return runQuery(hits, 0.0f, 0, filterData, filterCall, &region, nullptr, nullptr, [&](const PxShape& shape, uint16_t, float, PxOverlapHit&) {
        return PxGeometryQuery::overlap(geometry, pose, shape.getGeometry().any(), shape.getWorldPose());
    });
}
} // namespace host::physics
