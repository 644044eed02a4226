#include "Runtime/Math/Matrix3x3.h"
#include <cmath>
#include "Runtime/Math/Matrix4x4.h"

Matrix3x3f& Matrix3x3f::FromMatrix4x4(const Matrix4x4f& m)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
    return *this;
}

Matrix3x3f& Matrix3x3f::MakeIdentity()
{
    for (int i = 0; i < 9; ++i)
        m_Data[i] = (i % 4 == 0) ? 1.0f : 0.0f;
    return *this;
}

float Matrix3x3f::GetDeterminant() const
{
    const Matrix3x3f& m = *this;
    return m.Get(0, 0) * m.Get(1, 1) * m.Get(2, 2) + m.Get(0, 1) * m.Get(1, 2) * m.Get(2, 0) +
           m.Get(0, 2) * m.Get(1, 0) * m.Get(2, 1) - m.Get(2, 0) * m.Get(1, 1) * m.Get(0, 2) -
           m.Get(2, 2) * m.Get(0, 1) * m.Get(1, 0) - m.Get(0, 0) * m.Get(1, 2) * m.Get(2, 1);
}

Matrix3x3f& Matrix3x3f::MultiplyInPlace(const Matrix3x3f& other)
{
    Matrix3x3f result;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            result.Get(r, c) = Get(r, 0) * other.Get(0, c) + Get(r, 1) * other.Get(1, c) + Get(r, 2) * other.Get(2, c);
    *this = result;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& n, float angle)
{
    float sa, ca;
    ::sincosf(angle, &sa, &ca);
    const float ta = 1.0f - ca;
    const float txy = ta * n.x * n.y, txz = ta * n.x * n.z, tyz = ta * n.y * n.z;
    Get(0, 0) = ca + ta * n.x * n.x;
    Get(1, 1) = ca + ta * n.y * n.y;
    Get(2, 2) = ca + ta * n.z * n.z;
    Get(0, 1) = txy - sa * n.z;
    Get(1, 0) = txy + sa * n.z;
    Get(0, 2) = txz + sa * n.y;
    Get(2, 0) = txz - sa * n.y;
    Get(1, 2) = tyz - sa * n.x;
    Get(2, 1) = tyz + sa * n.x;
    return *this;
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    float t;
    t = m_Data[1];
    m_Data[1] = m_Data[3];
    m_Data[3] = t;
    t = m_Data[2];
    m_Data[2] = m_Data[6];
    m_Data[6] = t;
    t = m_Data[5];
    m_Data[5] = m_Data[7];
    m_Data[7] = t;
    return *this;
}

bool Matrix3x3f::Invert()
{
    Matrix4x4f wide;
    wide.FromMatrix3x3(*this);
    const bool ok = InvertMatrixGeneral(wide, wide);
    FromMatrix4x4(wide);
    return ok;
}

bool Matrix3x3f::InvertTranspose()
{
    const bool ok = Invert();
    Transpose();
    return ok;
}

void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    out.Get(0, 0) = 1.0f - 2.0f * (y * y + z * z);
    out.Get(1, 0) = 2.0f * (x * y + w * z);
    out.Get(2, 0) = 2.0f * (x * z - w * y);
    out.Get(0, 1) = 2.0f * (x * y - w * z);
    out.Get(1, 1) = 1.0f - 2.0f * (x * x + z * z);
    out.Get(2, 1) = 2.0f * (y * z + w * x);
    out.Get(0, 2) = 2.0f * (x * z + w * y);
    out.Get(1, 2) = 2.0f * (y * z - w * x);
    out.Get(2, 2) = 1.0f - 2.0f * (x * x + y * y);
}
