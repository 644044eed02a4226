#include "Host/Physics/MassProperties.h"
#include <cmath>
#include "Host/Physics/Objects.h"

namespace host::physics
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

void Subexpressions(double w0, double w1, double w2, double& f1, double& f2, double& f3, double& g0, double& g1, double& g2)
{
    double t0 = w0 + w1;
    f1 = t0 + w2;
    double t1 = w0 * w0;
    double t2 = t1 + w1 * t0;
    f2 = t2 + w2 * f1;
    f3 = w0 * t1 + w1 * t2 + w2 * f2;
    g0 = f2 + w0 * (f1 + w0);
    g1 = f2 + w1 * (f1 + w1);
    g2 = f2 + w2 * (f1 + w2);
}

Mat33 Symmetric(double xx, double yy, double zz, double xy, double yz, double xz)
{
    return {Vec3(float(xx), float(xy), float(xz)), Vec3(float(xy), float(yy), float(yz)), Vec3(float(xz), float(yz), float(zz))};
}

// The tensor of a point mass m at offset d, added to move an inertia away from the centre.
Mat33 ParallelAxis(float m, const Vec3& d)
{
    float dd = d.magnitudeSquared();
    return Symmetric(m * (dd - d.x * d.x), m * (dd - d.y * d.y), m * (dd - d.z * d.z), -m * d.x * d.y, -m * d.y * d.z, -m * d.x * d.z);
}

Quat QuatFromMatrix(const Mat33& m)
{
    float trace = m.at(0, 0) + m.at(1, 1) + m.at(2, 2);
    Quat q;
    if (trace > 0)
    {
        float s = std::sqrt(trace + 1.0f) * 2;
        q = {(m.at(2, 1) - m.at(1, 2)) / s, (m.at(0, 2) - m.at(2, 0)) / s, (m.at(1, 0) - m.at(0, 1)) / s, 0.25f * s};
    }
    else if (m.at(0, 0) > m.at(1, 1) && m.at(0, 0) > m.at(2, 2))
    {
        float s = std::sqrt(1.0f + m.at(0, 0) - m.at(1, 1) - m.at(2, 2)) * 2;
        q = {0.25f * s, (m.at(0, 1) + m.at(1, 0)) / s, (m.at(0, 2) + m.at(2, 0)) / s, (m.at(2, 1) - m.at(1, 2)) / s};
    }
    else if (m.at(1, 1) > m.at(2, 2))
    {
        float s = std::sqrt(1.0f + m.at(1, 1) - m.at(0, 0) - m.at(2, 2)) * 2;
        q = {(m.at(0, 1) + m.at(1, 0)) / s, 0.25f * s, (m.at(1, 2) + m.at(2, 1)) / s, (m.at(0, 2) - m.at(2, 0)) / s};
    }
    else
    {
        float s = std::sqrt(1.0f + m.at(2, 2) - m.at(0, 0) - m.at(1, 1)) * 2;
        q = {(m.at(0, 2) + m.at(2, 0)) / s, (m.at(1, 2) + m.at(2, 1)) / s, 0.25f * s, (m.at(1, 0) - m.at(0, 1)) / s};
    }
    return q.getNormalized();
}
} // namespace

KitMassInfo ComputePolyhedronMass(const Vec3* vertices, const uint32_t* triangles, uint32_t triangleCount)
{
    static const double mult[10] = {1.0 / 6, 1.0 / 24, 1.0 / 24, 1.0 / 24, 1.0 / 60, 1.0 / 60, 1.0 / 60, 1.0 / 120, 1.0 / 120, 1.0 / 120};
    double in[10] = {};
    for (uint32_t t = 0; t < triangleCount; ++t)
    {
        const Vec3 &p0 = vertices[triangles[3 * t]], &p1 = vertices[triangles[3 * t + 1]], &p2 = vertices[triangles[3 * t + 2]];
        double x0 = p0.x, y0 = p0.y, z0 = p0.z, x1 = p1.x, y1 = p1.y, z1 = p1.z, x2 = p2.x, y2 = p2.y, z2 = p2.z;
        double a1 = x1 - x0, b1 = y1 - y0, c1 = z1 - z0, a2 = x2 - x0, b2 = y2 - y0, c2 = z2 - z0;
        double d0 = b1 * c2 - b2 * c1, d1 = a2 * c1 - a1 * c2, d2 = a1 * b2 - a2 * b1;
        double f1x, f2x, f3x, g0x, g1x, g2x, f1y, f2y, f3y, g0y, g1y, g2y, f1z, f2z, f3z, g0z, g1z, g2z;
        Subexpressions(x0, x1, x2, f1x, f2x, f3x, g0x, g1x, g2x);
        Subexpressions(y0, y1, y2, f1y, f2y, f3y, g0y, g1y, g2y);
        Subexpressions(z0, z1, z2, f1z, f2z, f3z, g0z, g1z, g2z);
        in[0] += d0 * f1x;
        in[1] += d0 * f2x, in[2] += d1 * f2y, in[3] += d2 * f2z;
        in[4] += d0 * f3x, in[5] += d1 * f3y, in[6] += d2 * f3z;
        in[7] += d0 * (y0 * g0x + y1 * g1x + y2 * g2x);
        in[8] += d1 * (z0 * g0y + z1 * g1y + z2 * g2y);
        in[9] += d2 * (x0 * g0z + x1 * g1z + x2 * g2z);
    }
    for (int i = 0; i < 10; ++i)
        in[i] *= mult[i];
    KitMassInfo info;
    double m = in[0];
    if (!(m > 0))
        return info;
    double cx = in[1] / m, cy = in[2] / m, cz = in[3] / m;
    info.volume = float(m);
    info.centre = {float(cx), float(cy), float(cz)};
    info.inertia = Symmetric(in[5] + in[6] - m * (cy * cy + cz * cz), in[4] + in[6] - m * (cz * cz + cx * cx), in[4] + in[5] - m * (cx * cx + cy * cy), -(in[7] - m * cx * cy), -(in[8] - m * cy * cz), -(in[9] - m * cz * cx));
    return info;
}

bool ComputeGeometryMass(const PxGeometry& geometry, KitMassInfo& out)
{
    out = KitMassInfo();
    switch (geometry.getType())
    {
        case GeometryType::Box:
        {
            Vec3 h = static_cast<const PxBoxGeometry&>(geometry).halfExtents;
            float m = 8 * h.x * h.y * h.z;
            out.volume = m;
            out.inertia = Mat33::diagonal(Vec3(h.y * h.y + h.z * h.z, h.x * h.x + h.z * h.z, h.x * h.x + h.y * h.y) * (m / 3));
            return true;
        }
        case GeometryType::Sphere:
        {
            double r = static_cast<const PxSphereGeometry&>(geometry).radius;
            double m = 4.0 / 3.0 * kPi * r * r * r;
            out.volume = float(m);
            out.inertia = Mat33::diagonal(Vec3(1, 1, 1) * float(0.4 * m * r * r));
            return true;
        }
        case GeometryType::Capsule:
        {
            const auto& c = static_cast<const PxCapsuleGeometry&>(geometry);
            double r = c.radius, h = 2.0 * c.halfHeight;
            double cylinder = kPi * r * r * h, caps = 4.0 / 3.0 * kPi * r * r * r;
            double axial = cylinder * r * r / 2 + caps * 0.4 * r * r;
            double across = cylinder * (h * h / 12 + r * r / 4) + caps * (0.4 * r * r + h * h / 4 + 3 * h * r / 8);
            out.volume = float(cylinder + caps);
            out.inertia = Mat33::diagonal(Vec3(float(axial), float(across), float(across)));
            return true;
        }
        case GeometryType::ConvexMesh: out = static_cast<const PxConvexMeshGeometry&>(geometry).convexMesh->m_Mass; return out.volume > 0;
        default: return false;
    }
}

Vec3 DiagonalizeInertia(const Mat33& inertia, Quat& axes)
{
    double a[3][3], v[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            a[r][c] = inertia.at(r, c);
    for (int sweep = 0; sweep < 32; ++sweep)
    {
        double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        if (off < 1e-24)
            break;
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q)
            {
                if (std::fabs(a[p][q]) < 1e-30)
                    continue;
                double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (int k = 0; k < 3; ++k)
                {
                    double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k)
                {
                    double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k)
                {
                    double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
    }
    Mat33 rot{Vec3{float(v[0][0]), float(v[1][0]), float(v[2][0])}, Vec3{float(v[0][1]), float(v[1][1]), float(v[2][1])}, Vec3{float(v[0][2]), float(v[1][2]), float(v[2][2])}};
    if (rot.c0.cross(rot.c1).dot(rot.c2) < 0)
        rot.c2 = -rot.c2;
    axes = QuatFromMatrix(rot);
    return {float(a[0][0]), float(a[1][1]), float(a[2][2])};
}

bool PxRigidBodyExt::setMassAndUpdateInertia(PxRigidBody& body, float mass, const Vec3* massLocalPose, bool includeNonSimShapes)
{
    if (!(mass > 0) || !std::isfinite(mass) || (massLocalPose && !massLocalPose->isFinite()))
    {
        VX_PHYSICS_INVALID("PxRigidBodyExt::setMassAndUpdateInertia: mass must be finite and positive, the centre finite");
        return false;
    }
    float volume = 0;
    Vec3 weighted;
    struct Part
    {
        float volume;
        Vec3 centre;
        Mat33 inertia;
    };
    KitVector<Part> parts;
    for (uint32_t i = 0; i < body.getNbShapes(); ++i)
    {
        PxShape* shape = nullptr;
        body.getShapes(&shape, 1, i);
        bool simulated = (shape->getFlags() & ShapeFlag_SimulationShape) != 0;
        if (!simulated && !includeNonSimShapes)
            continue;
        KitMassInfo info;
        if (!ComputeGeometryMass(shape->getGeometry().any(), info))
            continue;
        const Pose& local = shape->getLocalPose();
        Mat33 r = Mat33::fromQuat(local.q);
        parts.push_back({info.volume, local.transform(info.centre), r * info.inertia * r.getTranspose()});
        volume += info.volume;
        weighted += local.transform(info.centre) * info.volume;
    }
    if (!(volume > 0))
    {
        VX_PHYSICS_REPORT(ErrorCode::InvalidOperation, "PxRigidBodyExt::setMassAndUpdateInertia: no shape with volume to take the mass from");
        return false;
    }
    Vec3 centre = massLocalPose ? *massLocalPose : weighted / volume;
    Mat33 total = Mat33::diagonal({0, 0, 0});
    for (const Part& p : parts)
        total = total + p.inertia + ParallelAxis(p.volume, p.centre - centre);
    total = total * (mass / volume);
    Quat axes;
    Vec3 moments = DiagonalizeInertia(total, axes);
    body.setMass(mass);
    body.setCMassLocalPose(Pose(centre, axes));
    body.setMassSpaceInertiaTensor(MaxVec(moments, Vec3(0, 0, 0)));
    return true;
}
} // namespace host::physics
