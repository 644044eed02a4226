#pragma once
// Query vocabulary shared by geometry and scene queries: hit records, hit flags, the filter
// answers (none, touch, block) and the callbacks that receive touches in batches.
#include <cstdint>
#include "Host/Physics/KitMath.h"
#include "Host/Physics/Objects.h"

namespace host::physics
{
enum HitFlag : uint16_t
{
    HitFlag_Position = 1,
    HitFlag_Normal = 2,
    HitFlag_Distance = 4,
    HitFlag_UV = 8,
    HitFlag_MeshBothSides = 128, // triangles are hit from behind too
    HitFlag_MTD = 256,           // a sweep that starts overlapping reports the depth (negative distance)
    HitFlag_Default = HitFlag_Position | HitFlag_Normal | HitFlag_Distance,
};

struct PxQueryHit
{
    PxRigidActor* actor = nullptr;
    PxShape* shape = nullptr;
    // The kit's triangle index for mesh and height-field hits, else UINT32_MAX.
    uint32_t faceIndex = UINT32_MAX;
};

struct PxLocationHit : PxQueryHit
{
    uint16_t flags = 0;
    Vec3 position;
    Vec3 normal;
    float distance = 0;
};

struct PxRaycastHit : PxLocationHit
{
    float u = 0, v = 0;
};

struct PxSweepHit : PxLocationHit
{
};

struct PxOverlapHit : PxQueryHit
{
};

enum class PxQueryHitType : int32_t
{
    None = 0,
    Touch = 1,
    Block = 2,
};

enum QueryFlag : uint16_t
{
    QueryFlag_Static = 1,
    QueryFlag_Dynamic = 2,
    QueryFlag_Prefilter = 4,
    QueryFlag_Postfilter = 8,
    QueryFlag_AnyHit = 16,  // the first blocking hit ends the query
    QueryFlag_NoBlock = 32, // every hit counts as a touch
};

struct PxQueryFilterData
{
    PxFilterData data;
    uint16_t flags = QueryFlag_Static | QueryFlag_Dynamic;
    PxQueryFilterData() = default;
    PxQueryFilterData(const PxFilterData& d, uint16_t f) : data(d), flags(f) {}
    explicit PxQueryFilterData(uint16_t f) : flags(f) {}
};

// The pre-filter sees a shape before its exact test and may narrow the hit flags; the
// post-filter sees each hit found. Unfiltered hits block.
struct PxQueryFilterCallback
{
    virtual ~PxQueryFilterCallback() = default;
    virtual PxQueryHitType preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor* actor, uint16_t& hitFlags) = 0;
    virtual PxQueryHitType postFilter(const PxFilterData& filterData, const PxQueryHit& hit) = 0;
};

// Receives a query's closest blocking hit in `block` and its touches in the caller's buffer.
// A full buffer goes to processTouches before the next touch: true empties it and goes on,
// false ends the query. The last batch goes there too when the query ends, and stays counted in
// nbTouches; touches beyond the final block are dropped unless already handed over.
template <class Hit>
struct PxHitCallback
{
    Hit block;
    bool hasBlock = false;
    Hit* touches;
    uint32_t maxNbTouches;
    uint32_t nbTouches = 0;
    PxHitCallback(Hit* touchBuffer, uint32_t touchCapacity) : touches(touchBuffer), maxNbTouches(touchCapacity) {}
    virtual ~PxHitCallback() = default;
    virtual bool processTouches(const Hit* buffer, uint32_t count) = 0;
    virtual void finalizeQuery() {}
    bool hasAnyHits() const { return hasBlock || nbTouches > 0; }
};

// Keeps what fits: the block and up to the buffer's touches; a touch past them ends the query.
template <class Hit>
struct PxHitBuffer : PxHitCallback<Hit>
{
    explicit PxHitBuffer(Hit* touchBuffer = nullptr, uint32_t touchCapacity = 0) : PxHitCallback<Hit>(touchBuffer, touchCapacity) {}
    bool processTouches(const Hit*, uint32_t) override { return false; }
    uint32_t getNbTouches() const { return this->nbTouches; }
    const Hit& getTouch(uint32_t i) const { return this->touches[i]; }
};

template <class Hit, uint32_t N>
struct PxHitBufferN : PxHitBuffer<Hit>
{
    Hit storage[N];
    PxHitBufferN() : PxHitBuffer<Hit>(storage, N) {}
};

using PxRaycastCallback = PxHitCallback<PxRaycastHit>;
using PxSweepCallback = PxHitCallback<PxSweepHit>;
using PxOverlapCallback = PxHitCallback<PxOverlapHit>;
using PxRaycastBuffer = PxHitBuffer<PxRaycastHit>;
using PxSweepBuffer = PxHitBuffer<PxSweepHit>;
using PxOverlapBuffer = PxHitBuffer<PxOverlapHit>;
template <uint32_t N>
using PxOverlapBufferN = PxHitBufferN<PxOverlapHit, N>;

// How far a query with an unlimited distance looks for the shapes it may meet: far enough for
// any scene, near enough that boxes around its path stay finite.
constexpr float kQueryFarReach = 1e18f;

// Questions about single geometries at given poses.
struct PxGeometryQuery
{
    // The box around the geometry, its extents multiplied by `inflation` about the centre.
    static Bounds3 getWorldBounds(const PxGeometry& geometry, const Pose& pose, float inflation = 1.01f);
    // Up to maxHits hits of a ray along a unit direction (several only on meshes and height
    // fields); a ray starting inside a solid hits at distance 0 with the normal against it.
    static uint32_t raycast(const Vec3& origin, const Vec3& unitDir, const PxGeometry& geometry, const Pose& pose, float maxDist, uint16_t hitFlags, uint32_t maxHits, PxRaycastHit* hits);
    // Moves a convex geometry (box, sphere, capsule, convex mesh) along unitDir against any
    // geometry; a start in contact is a hit at distance 0 (or at minus the depth, with MTD).
    static bool sweep(const Vec3& unitDir, float distance, const PxGeometry& moving, const Pose& movingPose, const PxGeometry& geometry, const Pose& pose, PxSweepHit& hit, uint16_t hitFlags = HitFlag_Default, float inflation = 0);
    static bool overlap(const PxGeometry& g0, const Pose& pose0, const PxGeometry& g1, const Pose& pose1);
    // Between two convex geometries: the unit direction to move g0 out of g1, and how far.
    static bool computePenetration(Vec3& direction, float& depth, const PxGeometry& g0, const Pose& pose0, const PxGeometry& g1, const Pose& pose1);
    // 0 inside; the nearest surface point when asked. Negative for an unsupported geometry.
    static float pointDistance(const Vec3& point, const PxGeometry& geometry, const Pose& pose, Vec3* closestPoint = nullptr);
};
} // namespace host::physics
