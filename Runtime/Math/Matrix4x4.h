#pragma once
// 4x4 float matrix, column-major (row r, column c at index c * 4 + r), translation in the
// fourth column, points as column vectors: p' = M * p, and A * B applies B first.
#include <cstddef>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Matrix3x3f;

class Matrix4x4f
{
public:
    float m_Data[16];

    Matrix4x4f() = default;
    constexpr Matrix4x4f(float e00, float e01, float e02, float e03, float e10, float e11, float e12, float e13, float e20,
                         float e21, float e22, float e23, float e30, float e31, float e32, float e33)
        : m_Data{e00, e10, e20, e30, e01, e11, e21, e31, e02, e12, e22, e32, e03, e13, e23, e33}
    {
    }

    float& Get(int row, int column) { return m_Data[column * 4 + row]; }
    const float& Get(int row, int column) const { return m_Data[column * 4 + row]; }
    float& operator[](int i) { return m_Data[i]; }
    const float& operator[](int i) const { return m_Data[i]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetAxisX() const { return Vector3f(m_Data[0], m_Data[1], m_Data[2]); }
    Vector3f GetAxisY() const { return Vector3f(m_Data[4], m_Data[5], m_Data[6]); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data[8], m_Data[9], m_Data[10]); }
    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }
    Vector4f GetColumn(int c) const { return Vector4f(m_Data[c * 4], m_Data[c * 4 + 1], m_Data[c * 4 + 2], m_Data[c * 4 + 3]); }

    // Point (w = 1), translation included; the bottom row is not applied.
    Vector3f MultiplyPoint3(const Vector3f& p) const
    {
        return Vector3f(m_Data[0] * p.x + m_Data[4] * p.y + m_Data[8] * p.z + m_Data[12],
                        m_Data[1] * p.x + m_Data[5] * p.y + m_Data[9] * p.z + m_Data[13],
                        m_Data[2] * p.x + m_Data[6] * p.y + m_Data[10] * p.z + m_Data[14]);
    }
    // Direction (w = 0).
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }

    // Builders: each overwrites every element and returns *this.
    Matrix4x4f& MakeIdentity();
    Matrix4x4f& CopyFrom(const Matrix4x4f& other);
    Matrix4x4f& FromMatrix3x3(const Matrix3x3f& m);
    Matrix4x4f& MakeTranslation(const Vector3f& v);
    Matrix4x4f& MakeScale(const Vector3f& s);
    Matrix4x4f& SetFromColumnAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetFromRowAxes(const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& SetAxesAndPosition(const Vector3f& position, const Vector3f& x, const Vector3f& y, const Vector3f& z);
    Matrix4x4f& MakeTranslationRotation(const Vector3f& position, const Quaternionf& q);
    Matrix4x4f& MakeTranslationRotationScale(const Vector3f& position, const Quaternionf& q, const Vector3f& scale);
    Matrix4x4f& MakeTranslationRotationInverse(const Vector3f& position, const Quaternionf& q);
    // Field of view in degrees; camera looks along -z, clip depth -w..+w.
    Matrix4x4f& MakePerspective(float fieldOfViewDegrees, float aspect, float zNear, float zFar);
    Matrix4x4f& MakePerspectiveCotan(float cotangentOfHalfFov, float zNear, float zFar);
    Matrix4x4f& MakeOrthographic(float left, float right, float bottom, float top, float zNear, float zFar);

    // Modifiers.
    Matrix4x4f& MultiplyInPlace(const Matrix4x4f& other); // this = this * other
    Matrix4x4f& Translate(const Vector3f& v);             // this = this * translation(v)
    Matrix4x4f& ScaleColumns(const Vector3f& s);          // this = this * scale(s)
    // Rewrites e22 and e23 for new clip planes; perspective unless the bottom row is exactly (0, 0, 0, 1).
    Matrix4x4f& AdjustDepthRange(float zNear, float zFar);
    Matrix4x4f& Transpose();

    // Full determinant, evaluated in double precision.
    float GetDeterminant() const;
    // Column lengths of the 3x3 part; x negated for a mirroring basis.
    Vector3f GetAxisScales() const;

    static const Matrix4x4f identity;
};
static_assert(sizeof(Matrix4x4f) == 64, "Matrix4x4f is sixteen packed floats");

inline constexpr Matrix4x4f Matrix4x4f::identity{1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                                 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

// out = a * b as affine transforms; bottom rows are not read, out's is (0, 0, 0, 1).
void MultiplyAffine3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
// abs(a[i] - b[i]) <= tolerance for every element.
bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float tolerance);
// out[i] = 3x3 part of m times in[i]; strides in bytes; in and out may alias.
void TransformPoints3x3Strided(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count);
// Rotation matrix of q (not normalised), no translation.
void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& out);

// False for a singular matrix (an exactly zero pivot): out is then all zeros. in and out may alias.
bool InvertMatrixGeneral(const Matrix4x4f& in, Matrix4x4f& out);
// Affine inverse, bottom row taken as (0, 0, 0, 1); false with all zeros when the determinant is
// too small. in and out must differ.
bool InvertMatrixAffine(const Matrix4x4f& in, Matrix4x4f& out);

enum MatrixScaleClass
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2,
};
// Kind of scale in m's basis; callers pass 1e-5.
int ClassifyMatrixScale(const Matrix4x4f& m, float tolerance);
