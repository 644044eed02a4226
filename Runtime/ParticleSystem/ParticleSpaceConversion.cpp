#include "Runtime/ParticleSystem/ParticleSpaceConversion.h"
#include "Runtime/Geometry/AABBUtility.h"

Matrix3x3f GetSpaceConversionMatrix(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocal,
                                    const Vector3f& emitterScale)
{
    Matrix3x3f m(1, 0, 0, 0, 1, 0, 0, 0, 1);
    if (simulationInWorld && !moduleInWorld)
        m.FromMatrix4x4(localToWorld);
    else if (!simulationInWorld && moduleInWorld)
    {
        m.FromMatrix4x4(worldToLocal);
        for (int c = 0; c < 3; ++c)
            m.SetColumn(c, m.GetColumn(c) * emitterScale[c]);
    }
    else if (simulationInWorld && moduleInWorld)
        m = Matrix3x3f(emitterScale.x, 0, 0, 0, emitterScale.y, 0, 0, 0, emitterScale.z);
    return m;
}

bool GetSpaceConversionRotations(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocal,
                                 Matrix3x3f& into, Matrix3x3f& back)
{
    if (simulationInWorld == moduleInWorld)
    {
        into.MakeIdentity();
        back.MakeIdentity();
        return false;
    }
    into.FromMatrix4x4(simulationInWorld ? localToWorld : worldToLocal);
    back.FromMatrix4x4(simulationInWorld ? worldToLocal : localToWorld);
    return true;
}

bool GetSpaceConversionTransforms(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocal,
                                  Matrix4x4f& into, Matrix4x4f& back)
{
    if (simulationInWorld == moduleInWorld)
    {
        into = back = Matrix4x4f::identity;
        return false;
    }
    into = simulationInWorld ? localToWorld : worldToLocal;
    back = simulationInWorld ? worldToLocal : localToWorld;
    return true;
}

void TransformBoxCorners(Vector3f& boundsMin, Vector3f& boundsMax, const Matrix4x4f& matrix)
{
    MinMaxAABB box(boundsMin, boundsMax), out;
    TransformAABBCorners(box, matrix, out);
    boundsMin = out.min;
    boundsMax = out.max;
}
