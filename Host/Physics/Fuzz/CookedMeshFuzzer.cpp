// Feeds arbitrary bytes to the cooked-mesh readers, then queries what they accept: a reader
// must refuse damaged data or give a mesh every query can walk.
#include <cstdint>
#include <cstdlib>
#include <new>
#include "Host/Physics/PhysicsKit.h"

using namespace host::physics;

namespace
{
struct Allocator : PxAllocatorCallback
{
    void* allocate(size_t size, const char*, const char*, int) override { return ::operator new(size, std::align_val_t(16)); }
    void deallocate(void* block) override { ::operator delete(block, std::align_val_t(16)); }
};
struct Quiet : PxErrorCallback
{
    void reportError(ErrorCode, const char*, const char*, int) override {}
};

PxPhysics* Kit()
{
    static Allocator allocator;
    static Quiet errors;
    static PxPhysics* physics = PxCreatePhysics(kPhysicsVersion, *PxCreateFoundation(kFoundationVersion, allocator, errors), PxTolerancesScale());
    return physics;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PxPhysics* physics = Kit();
    ByteInputStream convexBytes(data, uint32_t(size));
    if (PxConvexMesh* convex = physics->createConvexMesh(convexBytes))
    {
        PxConvexMeshGeometry g(convex);
        PxRaycastHit hit;
        PxGeometryQuery::raycast({0, 0, -10}, {0, 0, 1}, g, Pose(), 100, HitFlag_Default, 1, &hit);
        PxGeometryQuery::pointDistance({3, 2, 1}, g, Pose());
        PxGeometryQuery::overlap(PxSphereGeometry(1), Pose(), g, Pose());
        convex->release();
    }
    ByteInputStream meshBytes(data, uint32_t(size));
    if (PxTriangleMesh* mesh = physics->createTriangleMesh(meshBytes))
    {
        PxTriangleMeshGeometry g(mesh);
        PxRaycastHit hits[4];
        PxGeometryQuery::raycast({0, 0, -10}, {0, 0, 1}, g, Pose(), 100, HitFlag_Default | HitFlag_MeshBothSides, 4, hits);
        PxGeometryQuery::pointDistance({3, 2, 1}, g, Pose());
        PxSweepHit sweepHit;
        PxGeometryQuery::sweep({0, 0, 1}, 100, PxSphereGeometry(0.5f), Pose(Vec3(0, 0, -10)), g, Pose(), sweepHit);
        mesh->release();
    }
    return 0;
}
