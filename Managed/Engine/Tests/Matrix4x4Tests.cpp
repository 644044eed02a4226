#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include "Managed/Engine/Matrix4x4.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"
#include "Runtime/Export/MathBindings.h"

using namespace managedtests;
using namespace VexalEngine;

namespace
{
Vector4 V4(float x, float y, float z, float w) { return {x, y, z, w}; }
Vector3 V3(float x, float y, float z) { return {x, y, z}; }

Matrix4x4 Translation(float x, float y, float z) { return Matrix4x4::FromColumns(V4(1, 0, 0, 0), V4(0, 1, 0, 0), V4(0, 0, 1, 0), V4(x, y, z, 1)); }
Matrix4x4 Scaling(float s) { return Matrix4x4::FromColumns(V4(s, 0, 0, 0), V4(0, s, 0, 0), V4(0, 0, s, 0), V4(0, 0, 0, 1)); }

// Sixteen distinct elements: element (r, c) is 10r + c + 1.
Matrix4x4 Numbered()
{
    Matrix4x4 m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.set_Item(r, c, float(10 * r + c + 1));
    return m;
}

void ExpectElements(const Matrix4x4& m, const float (&rowMajor)[16], float tolerance = 0.0f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            if (tolerance == 0.0f)
                EXPECT_EQ(m.At(r, c), rowMajor[r * 4 + c]) << "row " << r << " column " << c;
            else
                EXPECT_NEAR(m.At(r, c), rowMajor[r * 4 + c], tolerance) << "row " << r << " column " << c;
        }
}

class ManagedMatrix4x4 : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        vexrt::RegisterInternalCall("VexalEngine.Matrix4x4::TRS_Injected", &Matrix4x4Bindings::TRS_Injected);
        vexrt::RegisterInternalCall("VexalEngine.Matrix4x4::Inverse_Injected", &Matrix4x4Bindings::Inverse_Injected);
        vexrt::RegisterInternalCall("VexalEngine.Matrix4x4::Ortho_Injected", &Matrix4x4Bindings::Ortho_Injected);
        vexrt::RegisterInternalCall("VexalEngine.Matrix4x4::Perspective_Injected", &Matrix4x4Bindings::Perspective_Injected);
    }
};

TEST_F(ManagedMatrix4x4, ElementsAreColumnMajor)
{
    Matrix4x4 m{};
    m.Ctor(V4(1, 2, 3, 4), V4(5, 6, 7, 8), V4(9, 10, 11, 12), V4(13, 14, 15, 16));
    EXPECT_EQ(m.m13, 14.0f); // row 1 of column 3 is c3.y
    EXPECT_EQ(m.get_Item(13), 14.0f);
    EXPECT_EQ(m.m30, 4.0f);
    EXPECT_EQ(offsetof(Matrix4x4, m01), 16u);
    EXPECT_EQ(offsetof(Matrix4x4, m33), 60u);
    EXPECT_TRUE(m.GetColumn(2).Equals(V4(9, 10, 11, 12)));

    m.set_Item(1, 3, -1.0f);
    EXPECT_EQ(m.m13, -1.0f);
    m.set_Item(7, 0.5f);
    EXPECT_EQ(m.m31, 0.5f);
    m.SetRow(2, V4(-9, -8, -7, -6));
    EXPECT_EQ(m.m20, -9.0f);
    EXPECT_EQ(m.m21, -8.0f);
    EXPECT_EQ(m.m22, -7.0f);
    EXPECT_EQ(m.m23, -6.0f);
}

TEST_F(ManagedMatrix4x4, IndicesOutsideTheirRangeRaise)
{
    Matrix4x4 m = Matrix4x4::get_identity();
    for (auto call : std::initializer_list<std::function<void()>>{
             [&] { m.get_Item(16); }, [&] { m.get_Item(-1); }, [&] { m.set_Item(16, 1.0f); }, [&] { m.set_Item(0, 4, 1.0f); },
             [&] { m.GetColumn(4); }, [&] { m.GetColumn(-1); }})
        EXPECT_EQ(ClassNameOf(RaisedBy(call)), "System.IndexOutOfRangeException");
    EXPECT_TRUE(m.Equals(Matrix4x4::get_identity()));

    // A row index of 4 is a valid linear index for x, y and z; only the store of w is out of range.
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { m.SetRow(4, V4(7, 8, 9, 10)); })), "System.IndexOutOfRangeException");
    EXPECT_EQ(m.m01, 7.0f);
    EXPECT_EQ(m.m03, 9.0f);
}

TEST_F(ManagedMatrix4x4, ProductsComposeRightToLeft)
{
    Matrix4x4 m = Numbered();
    EXPECT_TRUE((Matrix4x4::get_identity() * m).Equals(m));
    EXPECT_TRUE((m * Matrix4x4::get_identity()).Equals(m));

    // Translate after scaling moves by the plain offset; scaling after translation scales it too.
    ExpectElements(Matrix4x4::op_Multiply(Translation(1, 2, 3), Scaling(2)), {2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3, 0, 0, 0, 1});
    ExpectElements(Scaling(2) * Translation(1, 2, 3), {2, 0, 0, 2, 0, 2, 0, 4, 0, 0, 2, 6, 0, 0, 0, 1});

    // Row 0 of Numbered is (1, 2, 3, 4) and column 0 is (1, 11, 21, 31): 1 + 22 + 63 + 124.
    EXPECT_EQ((m * m).m00, 210.0f);
}

TEST_F(ManagedMatrix4x4, PointsTransformWithAndWithoutTheDivide)
{
    Vector3 p = V3(1, 2, 3);
    Vector3 same = Matrix4x4::get_identity().MultiplyPoint(p);
    EXPECT_TRUE(same.Equals(p));

    Matrix4x4 halve = Matrix4x4::get_identity();
    halve.m33 = 2.0f;
    EXPECT_TRUE(halve.MultiplyPoint(p).Equals(V3(0.5f, 1, 1.5f)));
    EXPECT_TRUE(halve.MultiplyPoint3x4(p).Equals(p));
    EXPECT_TRUE(Translation(1, 2, 3).MultiplyPoint3x4(V3(1, 1, 1)).Equals(V3(2, 3, 4)));

    Vector3 atInfinity = Matrix4x4::get_zero().MultiplyPoint(p); // w = 0 is not tested for
    EXPECT_TRUE(std::isnan(atInfinity.x));
}

TEST_F(ManagedMatrix4x4, ExactEqualityAgainstColumnTolerance)
{
    Matrix4x4 a = Numbered(), b = Numbered();
    b.m21 = std::nextafter(b.m21, 100.0f); // one unit in the last place
    EXPECT_FALSE(a.Equals(b));
    EXPECT_TRUE(Matrix4x4::op_Equality(a, b));
    EXPECT_FALSE(Matrix4x4::op_Inequality(a, b));
    b.m21 += 1.0f;
    EXPECT_FALSE(Matrix4x4::op_Equality(a, b));

    EXPECT_TRUE(a.Equals(vexrt::Box(Numbered())));
    EXPECT_FALSE(a.Equals(static_cast<vexrt::Object*>(nullptr)));
    EXPECT_FALSE(a.Equals(vexrt::Box(V4(1, 2, 3, 4))));
    EXPECT_TRUE(vexrt::Box(a)->Equals(vexrt::Box(Numbered())));
}

TEST_F(ManagedMatrix4x4, HashCombinesTheColumnHashes)
{
    // Columns hash to 0x3F800000, 0xFE000000, 0x0FE00000, 0x1FC00000; combined with the shifts
    // 0x3F800000 ^ 0xF8000000 ^ 0x03F80000 ^ 0x0FE00000.
    EXPECT_EQ(Matrix4x4::get_identity().GetHashCode(), int32_t(0xCB980000));
    EXPECT_EQ(Matrix4x4::get_zero().GetHashCode(), 0);
}

TEST_F(ManagedMatrix4x4, StaticMatricesAreCopies)
{
    Matrix4x4 identity = Matrix4x4::get_identity();
    identity.m00 = 5.0f;
    EXPECT_NE(identity.m00, Matrix4x4::get_identity().m00);
    EXPECT_EQ(Matrix4x4::get_identity().m00, 1.0f);
    const vexrt::FieldInfo* field = vexrt::FindField(vexrt::ClassOf<Matrix4x4>(), "identityMatrix");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(static_cast<const Matrix4x4*>(field->staticAddress)->Equals(Matrix4x4::get_identity()));
}

TEST_F(ManagedMatrix4x4, TextListsTheRowsInOrder)
{
    std::string text = Utf8(Numbered().ToString());
    EXPECT_EQ(text.substr(0, text.find('\n')), "1.00000\t2.00000\t3.00000\t4.00000");
    EXPECT_NE(text.find("\n11.00000\t12.00000\t13.00000\t14.00000\n"), std::string::npos);
    EXPECT_EQ(Utf8(vexrt::Box(Numbered())->ToString()), text);
}

TEST_F(ManagedMatrix4x4, EngineBuiltMatrices)
{
    Quaternion identity{0, 0, 0, 1};
    Matrix4x4 trs = Matrix4x4::TRS(V3(1, 2, 3), identity, V3(2, 2, 2));
    ExpectElements(trs, {2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3, 0, 0, 0, 1});

    // A quarter turn about z takes x to y.
    Quaternion quarter{0, 0, 0.707106769f, 0.707106769f};
    Vector3 turned = Matrix4x4::TRS(V3(0, 0, 0), quarter, V3(1, 1, 1)).MultiplyPoint3x4(V3(1, 0, 0));
    EXPECT_NEAR(turned.x, 0.0f, 1e-6f);
    EXPECT_NEAR(turned.y, 1.0f, 1e-6f);

    ExpectElements(Matrix4x4::Inverse(Translation(1, 2, 3)), {1, 0, 0, -1, 0, 1, 0, -2, 0, 0, 1, -3, 0, 0, 0, 1});
    ExpectElements(Scaling(4).get_inverse(), {0.25f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1});
    EXPECT_TRUE(Matrix4x4::Inverse(Matrix4x4::get_zero()).Equals(Matrix4x4::get_zero()));

    // 2/(r-l), 2/(t-b), -2/(f-n) on the diagonal; -(r+l)/(r-l), -(t+b)/(t-b), -(f+n)/(f-n) as the offset.
    ExpectElements(Matrix4x4::Ortho(0, 2, 0, 4, -1, 1), {1, 0, 0, -1, 0, 0.5f, 0, -1, 0, 0, -1, 0, 0, 0, 0, 1});
    // 90 degrees at aspect 1 from 1 to 3: cot 45 = 1, (f+n)/(n-f) = -2, 2fn/(n-f) = -3.
    ExpectElements(Matrix4x4::Perspective(90, 1, 1, 3), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -3, 0, 0, -1, 0}, 1e-6f);
}
} // namespace
