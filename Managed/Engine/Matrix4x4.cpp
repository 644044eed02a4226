#include "Managed/Engine/Matrix4x4.h"
#include "Host/ManagedRuntime/CoreLib/Format.h"
#include "Managed/Engine/BoxedValues.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

namespace VexalEngine
{
VX_REGISTER_AT_START(Matrix4x4Boxing)
{
    RegisterBoxedValue<Matrix4x4>();
}

namespace
{
Matrix4x4f* Native(Matrix4x4* m) { return reinterpret_cast<Matrix4x4f*>(m); }
} // namespace

void Matrix4x4::Ctor(Vector4 column0, Vector4 column1, Vector4 column2, Vector4 column3)
{
    *this = FromColumns(column0, column1, column2, column3);
}

Matrix4x4 Matrix4x4::FromColumns(Vector4 c0, Vector4 c1, Vector4 c2, Vector4 c3)
{
    return {c0.x, c0.y, c0.z, c0.w, c1.x, c1.y, c1.z, c1.w, c2.x, c2.y, c2.z, c2.w, c3.x, c3.y, c3.z, c3.w};
}

float Matrix4x4::get_Item(int32_t index) const
{
    if (index < 0 || index >= 16)
        vexrt::Raise<vexrt::IndexOutOfRangeException>("Invalid matrix index!");
    return Elements()[index];
}

void Matrix4x4::set_Item(int32_t index, float value)
{
    if (index < 0 || index >= 16)
        vexrt::Raise<vexrt::IndexOutOfRangeException>("Invalid matrix index!");
    Elements()[index] = value;
}

Vector4 Matrix4x4::GetColumn(int32_t index) const
{
    if (index < 0 || index >= 4)
        vexrt::Raise<vexrt::IndexOutOfRangeException>("Invalid column index!");
    const float* c = Elements() + index * 4;
    return {c[0], c[1], c[2], c[3]};
}

void Matrix4x4::SetRow(int32_t index, Vector4 row)
{
    set_Item(index, row.x);
    set_Item(index + 4, row.y);
    set_Item(index + 8, row.z);
    set_Item(index + 12, row.w);
}

Matrix4x4 Matrix4x4::op_Multiply(Matrix4x4 lhs, Matrix4x4 rhs)
{
    Matrix4x4 res;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            res.Elements()[i + 4 * j] =
                ((lhs.At(i, 0) * rhs.At(0, j) + lhs.At(i, 1) * rhs.At(1, j)) + lhs.At(i, 2) * rhs.At(2, j)) + lhs.At(i, 3) * rhs.At(3, j);
    return res;
}

Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const
{
    return {((m00 * p.x + m01 * p.y) + m02 * p.z) + m03, ((m10 * p.x + m11 * p.y) + m12 * p.z) + m13, ((m20 * p.x + m21 * p.y) + m22 * p.z) + m23};
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const
{
    Vector3 r = MultiplyPoint3x4(p);
    float w = ((m30 * p.x + m31 * p.y) + m32 * p.z) + m33;
    float s = 1.0f / w;
    return {r.x * s, r.y * s, r.z * s};
}

bool Matrix4x4::Equals(const Matrix4x4& other) const
{
    for (int c = 0; c < 4; ++c)
        if (!GetColumn(c).Equals(other.GetColumn(c)))
            return false;
    return true;
}

bool Matrix4x4::Equals(vexrt::Object* other) const
{
    if (!other || other->GetClass() != vexrt::ClassOf<Matrix4x4>())
        return false;
    return Equals(vexrt::UnboxAs<Matrix4x4>(other));
}

bool Matrix4x4::op_Equality(Matrix4x4 lhs, Matrix4x4 rhs)
{
    for (int c = 0; c < 4; ++c)
        if (!Vector4::op_Equality(lhs.GetColumn(c), rhs.GetColumn(c)))
            return false;
    return true;
}

int32_t Matrix4x4::GetHashCode() const
{
    return GetColumn(0).GetHashCode() ^ HashShiftLeft(GetColumn(1).GetHashCode(), 2) ^ (GetColumn(2).GetHashCode() >> 2) ^ (GetColumn(3).GetHashCode() >> 1);
}

vexrt::String* Matrix4x4::ToString() const
{
    return vexrt::String::Format(vexrt::NewStringUTF8("{0:F5}\t{1:F5}\t{2:F5}\t{3:F5}\n{4:F5}\t{5:F5}\t{6:F5}\t{7:F5}\n"
                                                      "{8:F5}\t{9:F5}\t{10:F5}\t{11:F5}\n{12:F5}\t{13:F5}\t{14:F5}\t{15:F5}\n"),
                                 m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33);
}

Matrix4x4 Matrix4x4::TRS(Vector3 pos, Quaternion q, Vector3 s)
{
    Matrix4x4 result{};
    icalls::Matrix4x4_TRS_Injected(reinterpret_cast<const Vector3f*>(&pos), reinterpret_cast<const Quaternionf*>(&q), reinterpret_cast<const Vector3f*>(&s),
                                   Native(&result));
    return result;
}

Matrix4x4 Matrix4x4::Inverse(Matrix4x4 m)
{
    Matrix4x4 result{};
    icalls::Matrix4x4_Inverse_Injected(Native(&m), Native(&result));
    return result;
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    Matrix4x4 result{};
    icalls::Matrix4x4_Ortho_Injected(left, right, bottom, top, zNear, zFar, Native(&result));
    return result;
}

Matrix4x4 Matrix4x4::Perspective(float fov, float aspect, float zNear, float zFar)
{
    Matrix4x4 result{};
    icalls::Matrix4x4_Perspective_Injected(fov, aspect, zNear, zFar, Native(&result));
    return result;
}
} // namespace VexalEngine
