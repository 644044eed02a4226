#pragma once
// 3x3 float matrix, column-major (row r, column c at index c * 3 + r): bases, normal matrices.
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class Matrix4x4f;

class Matrix3x3f
{
public:
    float m_Data[9];

    Matrix3x3f() = default;
    constexpr Matrix3x3f(float e00, float e01, float e02, float e10, float e11, float e12, float e20, float e21, float e22)
        : m_Data{e00, e10, e20, e01, e11, e21, e02, e12, e22}
    {
    }

    float& Get(int row, int column) { return m_Data[column * 3 + row]; }
    const float& Get(int row, int column) const { return m_Data[column * 3 + row]; }
    float& operator[](int i) { return m_Data[i]; }
    const float& operator[](int i) const { return m_Data[i]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetColumn(int c) const { return Vector3f(m_Data[c * 3], m_Data[c * 3 + 1], m_Data[c * 3 + 2]); }
    void SetColumn(int c, const Vector3f& v)
    {
        m_Data[c * 3] = v.x;
        m_Data[c * 3 + 1] = v.y;
        m_Data[c * 3 + 2] = v.z;
    }

    Matrix3x3f& FromMatrix4x4(const Matrix4x4f& m);
    Matrix3x3f& MakeIdentity();
    float GetDeterminant() const;
    Matrix3x3f& MultiplyInPlace(const Matrix3x3f& other);
    // Rodrigues rotation about a unit axis by angle radians.
    Matrix3x3f& SetAxisAngle(const Vector3f& axis, float angle);
    Matrix3x3f& Transpose();
    // False for a singular matrix, which becomes all zeros.
    bool Invert();
    // Inverse, then transpose (zeros after a failed inversion): the normal matrix.
    bool InvertTranspose();

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                        m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
};

// Rotation matrix of q, not normalised first.
void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out);
