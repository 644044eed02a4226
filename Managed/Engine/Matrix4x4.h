// The scripting API's 4x4 single-precision transformation matrix, column-major and laid out as the
// engine's native matrix, so it crosses to the engine by address.
#pragma once
#include <cstdint>
#include <cstring>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Quaternion.h"
#include "Managed/Engine/Vector.h"
#include "Runtime/Math/Matrix4x4.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(Matrix4x4_TRS_Injected,
                 "VexalEngine.Matrix4x4::TRS_Injected(VexalEngine.Vector3&,VexalEngine.Quaternion&,VexalEngine.Vector3&,VexalEngine.Matrix4x4&)",
                 void (*)(const Vector3f*, const Quaternionf*, const Vector3f*, Matrix4x4f*));
VX_MANAGED_ICALL(Matrix4x4_Inverse_Injected, "VexalEngine.Matrix4x4::Inverse_Injected(VexalEngine.Matrix4x4&,VexalEngine.Matrix4x4&)",
                 void (*)(const Matrix4x4f*, Matrix4x4f*));
VX_MANAGED_ICALL(Matrix4x4_Ortho_Injected,
                 "VexalEngine.Matrix4x4::Ortho_Injected(System.Single,System.Single,System.Single,System.Single,System.Single,System.Single,"
                 "VexalEngine.Matrix4x4&)",
                 void (*)(float, float, float, float, float, float, Matrix4x4f*));
VX_MANAGED_ICALL(Matrix4x4_Perspective_Injected,
                 "VexalEngine.Matrix4x4::Perspective_Injected(System.Single,System.Single,System.Single,System.Single,VexalEngine.Matrix4x4&)",
                 void (*)(float, float, float, float, Matrix4x4f*));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_MATRIX_SPECIAL (MethodAttr::Public | MethodAttr::SpecialName)
#define VX_MEMBERS_Matrix4x4(F, S, M, X) \
    F(float, m00, FieldAttr::Public) \
    F(float, m10, FieldAttr::Public) \
    F(float, m20, FieldAttr::Public) \
    F(float, m30, FieldAttr::Public) \
    F(float, m01, FieldAttr::Public) \
    F(float, m11, FieldAttr::Public) \
    F(float, m21, FieldAttr::Public) \
    F(float, m31, FieldAttr::Public) \
    F(float, m02, FieldAttr::Public) \
    F(float, m12, FieldAttr::Public) \
    F(float, m22, FieldAttr::Public) \
    F(float, m32, FieldAttr::Public) \
    F(float, m03, FieldAttr::Public) \
    F(float, m13, FieldAttr::Public) \
    F(float, m23, FieldAttr::Public) \
    F(float, m33, FieldAttr::Public) \
    X(ReadOnlyStatic<&Matrix4x4::zeroMatrix, "zeroMatrix">) \
    X(ReadOnlyStatic<&Matrix4x4::identityMatrix, "identityMatrix">) \
    M(".ctor", &Matrix4x4::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_Item", &Matrix4x4::get_Item, VX_MATRIX_SPECIAL) \
    M("set_Item", static_cast<void (Matrix4x4::*)(int32_t, float)>(&Matrix4x4::set_Item), VX_MATRIX_SPECIAL) \
    M("set_Item", static_cast<void (Matrix4x4::*)(int32_t, int32_t, float)>(&Matrix4x4::set_Item), VX_MATRIX_SPECIAL) \
    M("GetHashCode", &Matrix4x4::GetHashCode, MethodAttr::Public | MethodAttr::Virtual) \
    M("Equals", static_cast<bool (Matrix4x4::*)(vexrt::Object*) const>(&Matrix4x4::Equals), MethodAttr::Public | MethodAttr::Virtual) \
    M("Equals", static_cast<bool (Matrix4x4::*)(const Matrix4x4&) const>(&Matrix4x4::Equals), MethodAttr::Public | MethodAttr::Final | MethodAttr::Virtual) \
    M("op_Multiply", &Matrix4x4::op_Multiply, VX_MATRIX_SPECIAL) \
    M("op_Equality", &Matrix4x4::op_Equality, VX_MATRIX_SPECIAL) \
    M("op_Inequality", &Matrix4x4::op_Inequality, VX_MATRIX_SPECIAL) \
    M("GetColumn", &Matrix4x4::GetColumn, MethodAttr::Public) \
    M("SetRow", &Matrix4x4::SetRow, MethodAttr::Public) \
    M("MultiplyPoint", &Matrix4x4::MultiplyPoint, MethodAttr::Public) \
    M("MultiplyPoint3x4", &Matrix4x4::MultiplyPoint3x4, MethodAttr::Public) \
    M("get_zero", &Matrix4x4::get_zero, VX_MATRIX_SPECIAL) \
    M("get_identity", &Matrix4x4::get_identity, VX_MATRIX_SPECIAL) \
    M("ToString", &Matrix4x4::ToString, MethodAttr::Public | MethodAttr::Virtual) \
    M("TRS", &Matrix4x4::TRS, MethodAttr::Public) \
    M("Inverse", &Matrix4x4::Inverse, MethodAttr::Public) \
    M("get_inverse", &Matrix4x4::get_inverse, VX_MATRIX_SPECIAL) \
    M("Ortho", &Matrix4x4::Ortho, MethodAttr::Public) \
    M("Perspective", &Matrix4x4::Perspective, MethodAttr::Public)
struct Matrix4x4
{
    VX_STRUCT(Matrix4x4, "VexalEngine", "Matrix4x4", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Serializable)
    void Ctor(Vector4 column0, Vector4 column1, Vector4 column2, Vector4 column3);
    static Matrix4x4 FromColumns(Vector4 column0, Vector4 column1, Vector4 column2, Vector4 column3);

    // Element at linear index row + 4 * column; IndexOutOfRangeException outside 0..15.
    float get_Item(int32_t index) const;
    void set_Item(int32_t index, float value);
    void set_Item(int32_t row, int32_t column, float value) { set_Item(row + column * 4, value); }
    // Unchecked element read for code that has already validated row and column.
    float At(int32_t row, int32_t column) const { return Elements()[row + column * 4]; }
    Vector4 GetColumn(int32_t index) const;
    void SetRow(int32_t index, Vector4 row);

    static Matrix4x4 op_Multiply(Matrix4x4 lhs, Matrix4x4 rhs);
    friend Matrix4x4 operator*(const Matrix4x4& lhs, const Matrix4x4& rhs) { return op_Multiply(lhs, rhs); }
    Vector3 MultiplyPoint(Vector3 point) const;
    Vector3 MultiplyPoint3x4(Vector3 point) const;

    bool Equals(const Matrix4x4& other) const;
    bool Equals(vexrt::Object* other) const;
    static bool op_Equality(Matrix4x4 lhs, Matrix4x4 rhs);
    static bool op_Inequality(Matrix4x4 lhs, Matrix4x4 rhs) { return !op_Equality(lhs, rhs); }
    int32_t GetHashCode() const;
    vexrt::String* ToString() const;

    static Matrix4x4 get_zero() { return zeroMatrix; }
    static Matrix4x4 get_identity() { return identityMatrix; }

    static Matrix4x4 TRS(Vector3 pos, Quaternion q, Vector3 s);
    static Matrix4x4 Inverse(Matrix4x4 m);
    Matrix4x4 get_inverse() const { return Inverse(*this); }
    static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
    static Matrix4x4 Perspective(float fov, float aspect, float zNear, float zFar);

    // The sixteen fields in memory order, as the engine's matrix holds them.
    const float* Elements() const { return reinterpret_cast<const float*>(this); }
    float* Elements() { return reinterpret_cast<float*>(this); }

    // Read-only after static initialisation.
    static Matrix4x4 zeroMatrix, identityMatrix;
};
#undef VX_MATRIX_SPECIAL
inline Matrix4x4 Matrix4x4::zeroMatrix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
inline Matrix4x4 Matrix4x4::identityMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
static_assert(sizeof(Matrix4x4) == 64 && sizeof(Matrix4x4f) == 64, "crosses to the engine by address");

} // namespace VexalEngine
