#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Dynamics/Collider.h"

namespace px = host::physics;

void ConvertRaycastHit(const px::PxLocationHit& hit, RaycastHit& out)
{
    const Collider* collider = hit.shape != nullptr ? static_cast<const Collider*>(hit.shape->userData) : nullptr;
    out.collider = collider != nullptr ? collider->GetInstanceID() : 0;
    out.point = FromKit(hit.position);
    out.normal = FromKit(hit.normal);
    out.faceIndex = -1;
    px::PxTriangleMeshGeometry mesh;
    if (hit.shape != nullptr && hit.shape->getGeometryType() == px::GeometryType::TriangleMesh && hit.shape->getTriangleMeshGeometry(mesh) &&
        mesh.triangleMesh != nullptr)
    {
        const uint32_t* remap = mesh.triangleMesh->getTrianglesRemap();
        // A face index the mesh does not have names no triangle.
        if (remap != nullptr && hit.faceIndex < mesh.triangleMesh->getNbTriangles())
            out.faceIndex = int32_t(remap[hit.faceIndex]);
    }
    out.distance = hit.distance;
}

void ConvertRaycastHitWithUV(const px::PxRaycastHit& hit, RaycastHit& out)
{
    ConvertRaycastHit(hit, out);
    out.barycentricCoordinate = Vector2f(hit.u, hit.v);
}
