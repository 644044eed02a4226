#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rotation.h"

namespace
{
Matrix4x4f Rows(std::initializer_list<float> values)
{
    Matrix4x4f m;
    int i = 0;
    for (float v : values)
    {
        m.Get(i / 4, i % 4) = v;
        ++i;
    }
    return m;
}

void ExpectAllZero(const Matrix4x4f& m)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], 0.0f) << "element " << i;
}

Matrix4x4f SomeTRS()
{
    Matrix4x4f m;
    m.MakeTranslationRotationScale(Vector3f(1.5f, -2.0f, 3.25f), Normalize(Quaternionf(0.2f, -0.4f, 0.1f, 0.8f)),
                                   Vector3f(2.0f, 0.5f, 3.0f));
    return m;
}
} // namespace

TEST(Matrix4x4, StorageIsColumnMajorWithTranslationInColumnThree)
{
    Matrix4x4f m;
    m.MakeTranslation(Vector3f(5, 6, 7));
    EXPECT_EQ(m[12], 5.0f);
    EXPECT_EQ(m[13], 6.0f);
    EXPECT_EQ(m[14], 7.0f);
    EXPECT_EQ(m[15], 1.0f);
    EXPECT_EQ(m.MultiplyPoint3(Vector3f(1, 1, 1)), Vector3f(6, 7, 8));
    EXPECT_EQ(Matrix4x4f::identity.Get(3, 3), 1.0f);
    EXPECT_EQ(Vector3f::infinity.x, INFINITY);
}

TEST(Matrix4x4, PerspectiveOfSixtyDegrees)
{
    Matrix4x4f m;
    m.MakePerspective(60.0f, 16.0f / 9.0f, 0.3f, 1000.0f);
    EXPECT_NEAR(m.Get(1, 1), 1.7320508f, 2e-7f);
    EXPECT_FLOAT_EQ(m.Get(0, 0), m.Get(1, 1) / (16.0f / 9.0f));
    EXPECT_FLOAT_EQ(m.Get(2, 2), (0.3f + 1000.0f) / (0.3f - 1000.0f));
    EXPECT_FLOAT_EQ(m.Get(2, 3), 2.0f * 0.3f * 1000.0f / (0.3f - 1000.0f));
    EXPECT_EQ(m.Get(3, 2), -1.0f);
    EXPECT_EQ(m.Get(3, 3), 0.0f);
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13})
        EXPECT_EQ(m[i], 0.0f) << i;

    Matrix4x4f cot;
    cot.MakePerspectiveCotan(2.0f, 1.0f, 3.0f);
    EXPECT_EQ(cot.Get(0, 0), 2.0f);
    EXPECT_EQ(cot.Get(1, 1), 2.0f);
    EXPECT_EQ(cot.Get(2, 2), -2.0f);
    EXPECT_EQ(cot.Get(2, 3), -3.0f);
}

TEST(Matrix4x4, OrthographicAndDepthRange)
{
    Matrix4x4f m;
    m.MakeOrthographic(-2.0f, 2.0f, -1.0f, 3.0f, 1.0f, 5.0f);
    EXPECT_EQ(m.Get(0, 0), 0.5f);
    EXPECT_EQ(m.Get(1, 1), 0.5f);
    EXPECT_EQ(m.Get(2, 2), -0.5f);
    EXPECT_EQ(m.Get(0, 3), 0.0f);
    EXPECT_EQ(m.Get(1, 3), -0.5f);
    EXPECT_EQ(m.Get(2, 3), -1.5f);
    EXPECT_EQ(m.Get(3, 3), 1.0f);

    // Orthographic bottom row: orthographic formulas.
    m.AdjustDepthRange(1.0f, 3.0f);
    EXPECT_EQ(m.Get(2, 2), -1.0f);
    EXPECT_EQ(m.Get(2, 3), -2.0f);

    // Anything but exactly (0, 0, 0, 1) counts as perspective; nothing but e22, e23 changes.
    Matrix4x4f p = Matrix4x4f::identity;
    p.Get(3, 3) = 2.0f;
    p.Get(0, 1) = 7.0f;
    p.AdjustDepthRange(1.0f, 3.0f);
    EXPECT_EQ(p.Get(2, 2), -2.0f);
    EXPECT_EQ(p.Get(2, 3), -3.0f);
    EXPECT_EQ(p.Get(0, 1), 7.0f);
    EXPECT_EQ(p.Get(3, 3), 2.0f);
}

TEST(Matrix4x4, ProductsApplyTheRightOperandFirst)
{
    Matrix4x4f t;
    t.MakeTranslation(Vector3f(1, 2, 3));
    Matrix4x4f s;
    s.MakeScale(Vector3f(2, 2, 2));
    Matrix4x4f ts = t;
    ts.MultiplyInPlace(s); // scale, then translate
    EXPECT_EQ(ts.MultiplyPoint3(Vector3f(1, 1, 1)), Vector3f(3, 4, 5));

    Matrix4x4f square = t;
    square.MultiplyInPlace(square);
    Matrix4x4f expected;
    expected.MakeTranslation(Vector3f(2, 4, 6));
    EXPECT_EQ(std::memcmp(&square, &expected, sizeof(square)), 0);

    Matrix4x4f translated = s;
    translated.Translate(Vector3f(1, 2, 3));
    Matrix4x4f st = s;
    st.MultiplyInPlace(t);
    EXPECT_EQ(std::memcmp(&translated, &st, sizeof(st)), 0);

    Matrix4x4f scaledColumns = t;
    scaledColumns.ScaleColumns(Vector3f(2, 3, 4));
    EXPECT_EQ(scaledColumns.MultiplyPoint3(Vector3f(1, 1, 1)), Vector3f(3, 5, 7));
}

TEST(Matrix4x4, AffineProductIgnoresBottomRows)
{
    Matrix4x4f a;
    a.MakeTranslation(Vector3f(1, 0, 0));
    a.Get(3, 0) = 5.0f;
    a.Get(3, 3) = 9.0f;
    Matrix4x4f b;
    b.MakeScale(Vector3f(2, 3, 4));
    b.Get(0, 3) = 1.0f;
    b.Get(3, 1) = -4.0f;
    Matrix4x4f out;
    MultiplyAffine3x4(a, b, out);
    EXPECT_EQ(out.GetAxisX(), Vector3f(2, 0, 0));
    EXPECT_EQ(out.GetAxisY(), Vector3f(0, 3, 0));
    EXPECT_EQ(out.GetAxisZ(), Vector3f(0, 0, 4));
    EXPECT_EQ(out.GetPosition(), Vector3f(2, 0, 0));
    EXPECT_EQ(out.Get(3, 0), 0.0f);
    EXPECT_EQ(out.Get(3, 1), 0.0f);
    EXPECT_EQ(out.Get(3, 2), 0.0f);
    EXPECT_EQ(out.Get(3, 3), 1.0f);
}

TEST(Matrix4x4, AxisBuilders)
{
    const Vector3f x(1, 2, 3), y(4, 5, 6), z(7, 8, 9), p(10, 11, 12);
    Matrix4x4f columns, rows, positioned;
    columns.SetFromColumnAxes(x, y, z);
    rows.SetFromRowAxes(x, y, z);
    positioned.SetAxesAndPosition(p, x, y, z);
    EXPECT_EQ(columns.GetAxisY(), y);
    EXPECT_EQ(columns.GetPosition(), Vector3f::zero);
    EXPECT_EQ(rows.Get(1, 0), 4.0f);
    EXPECT_EQ(rows.Get(0, 1), 2.0f);
    Matrix4x4f transposed = columns;
    transposed.Transpose();
    EXPECT_EQ(std::memcmp(&transposed, &rows, sizeof(rows)), 0);
    EXPECT_EQ(positioned.GetPosition(), p);
    EXPECT_EQ(positioned.Get(3, 3), 1.0f);
    EXPECT_EQ(positioned.Get(3, 0), 0.0f);
}

TEST(Matrix4x4, TranslationRotationInverseUndoesTranslationRotation)
{
    const Quaternionf q = Normalize(Quaternionf(0.3f, 0.1f, -0.5f, 0.7f));
    const Vector3f p(3, -1, 2);
    Matrix4x4f tr, inverse;
    tr.MakeTranslationRotation(p, q);
    inverse.MakeTranslationRotationInverse(p, q);
    Matrix4x4f product = inverse;
    product.MultiplyInPlace(tr);
    EXPECT_TRUE(CompareApproximately(product, Matrix4x4f::identity, 1e-6f));

    Matrix4x4f trs = SomeTRS();
    EXPECT_TRUE(CompareApproximately(trs.GetAxisScales(), Vector3f(2.0f, 0.5f, 3.0f), 1e-6f));
}

TEST(Matrix4x4, QuaternionToMatrixDoesNotNormalise)
{
    struct Case
    {
        Quaternionf q;
        float e00, e11, e22;
    } cases[] = {
        {Quaternionf(0, 0, 0, 2), 1, 1, 1},
        {Quaternionf(0, 0, 0, 0), 1, 1, 1},
        {Quaternionf(1, 0, 0, 1), 1, -1, -1},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        QuaternionToMatrix(c.q, m);
        EXPECT_EQ(m.Get(0, 0), c.e00);
        EXPECT_EQ(m.Get(1, 1), c.e11);
        EXPECT_EQ(m.Get(2, 2), c.e22);
        EXPECT_EQ(m.Get(3, 3), 1.0f);
        EXPECT_EQ(m.GetPosition(), Vector3f::zero);
    }
    // (1, 0, 0, 1) also has off-diagonal terms 2(yz +- wx) = +-2.
    Matrix4x4f m;
    QuaternionToMatrix(Quaternionf(1, 0, 0, 1), m);
    EXPECT_EQ(m.Get(2, 1), 2.0f);
    EXPECT_EQ(m.Get(1, 2), -2.0f);
}

TEST(Matrix4x4, TransformPoints3x3StridedSkipsTranslationAndMayAlias)
{
    Matrix4x4f m;
    m.MakeTranslationRotationScale(Vector3f(100, 100, 100), Quaternionf(0, 0, 0, 1), Vector3f(2, 3, 4));
    struct Item
    {
        Vector3f v;
        float pad;
    } items[2] = {{Vector3f(1, 1, 1), -1.0f}, {Vector3f(1, 2, 3), -2.0f}};
    TransformPoints3x3Strided(m, &items[0].v, sizeof(Item), &items[0].v, sizeof(Item), 2);
    EXPECT_EQ(items[0].v, Vector3f(2, 3, 4));
    EXPECT_EQ(items[1].v, Vector3f(2, 6, 12));
    EXPECT_EQ(items[0].pad, -1.0f);
    EXPECT_EQ(items[1].pad, -2.0f);
}

TEST(Vector3, NormalizeRobust)
{
    struct Case
    {
        Vector3f in;
        float epsilon;
        Vector3f out;
        float scaledInverseLength, largest, inverseLength;
    } cases[] = {
        {Vector3f(0, 0, 0), 1e-5f, Vector3f(0, 1, 0), 0.0f, 1.0f, 0.0f},
        {Vector3f(1e-7f, -1e-7f, 0), 1e-5f, Vector3f(0, 1, 0), 0.0f, 1.0f, 0.0f},
        {Vector3f(3, 4, 0), 0.0f, Vector3f(0.6f, 0.8f, 0), 0.8f, 4.0f, 0.2f},
        {Vector3f(-5, 0, 0), 0.0f, Vector3f(-1, 0, 0), 1.0f, 5.0f, 0.2f},
        {Vector3f(0, 0, -2), 0.0f, Vector3f(0, 0, -1), 1.0f, 2.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        float k = -1, largest = -1, inverseLength = -1;
        Vector3f out = NormalizeRobust(c.in, k, largest, c.epsilon);
        EXPECT_TRUE(CompareApproximately(out, c.out, 1e-7f)) << c.in.x << "," << c.in.y << "," << c.in.z;
        EXPECT_FLOAT_EQ(k, c.scaledInverseLength);
        EXPECT_EQ(largest, c.largest);
        NormalizeRobustWithInverseLength(c.in, inverseLength, c.epsilon);
        EXPECT_FLOAT_EQ(inverseLength, c.inverseLength);
    }
    // Components far beyond float range when squared still normalise.
    float k, largest;
    Vector3f huge = NormalizeRobust(Vector3f(3e30f, 4e30f, 0), k, largest, 0.0f);
    EXPECT_TRUE(CompareApproximately(huge, Vector3f(0.6f, 0.8f, 0), 1e-6f));
    Vector3f tiny = NormalizeRobust(Vector3f(0, 3e-30f, 4e-30f), k, largest, 0.0f);
    EXPECT_TRUE(CompareApproximately(tiny, Vector3f(0, 0.6f, 0.8f), 1e-6f));
}

TEST(Matrix3x3, AxisAngleAndDeterminant)
{
    Matrix3x3f m;
    m.SetAxisAngle(Vector3f(0, 0, 1), 1.5707964f);
    EXPECT_TRUE(CompareApproximately(m.GetColumn(0), Vector3f(0, 1, 0), 1e-7f));
    EXPECT_TRUE(CompareApproximately(m.GetColumn(1), Vector3f(-1, 0, 0), 1e-7f));
    EXPECT_TRUE(CompareApproximately(m.GetColumn(2), Vector3f(0, 0, 1), 1e-7f));
    EXPECT_NEAR(m.GetDeterminant(), 1.0f, 1e-6f);

    // Same rotation as the quaternion of the same axis and angle.
    const Vector3f axis = Normalize(Vector3f(1, 2, -2));
    Matrix3x3f fromAxis, fromQuat;
    fromAxis.SetAxisAngle(axis, 0.7f);
    QuaternionToMatrix3x3(AxisAngleToQuaternion(axis, 0.7f), fromQuat);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(fromAxis[i], fromQuat[i], 1e-6f);

    Matrix3x3f d(2, 0, 0, 0, 3, 0, 0, 0, 4);
    EXPECT_EQ(d.GetDeterminant(), 24.0f);
    Matrix3x3f mirror(0, 1, 0, 1, 0, 0, 0, 0, 1);
    EXPECT_EQ(mirror.GetDeterminant(), -1.0f);
}

TEST(Matrix3x3, InvertAndInvertTranspose)
{
    Matrix3x3f m(2, 1, 0, 0, 1, 0, 0, 0, 4);
    Matrix3x3f inverse = m;
    ASSERT_TRUE(inverse.Invert());
    Matrix3x3f product = m;
    product.MultiplyInPlace(inverse);
    Matrix3x3f id;
    id.MakeIdentity();
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(product[i], id[i], 1e-6f);

    Matrix3x3f normal = m;
    ASSERT_TRUE(normal.InvertTranspose());
    EXPECT_EQ(normal.Get(1, 0), inverse.Get(0, 1));
    EXPECT_EQ(normal.Get(0, 1), inverse.Get(1, 0));

    Matrix3x3f singular(1, 2, 3, 2, 4, 6, 0, 0, 1);
    EXPECT_FALSE(singular.Invert());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(singular[i], 0.0f);
    Matrix3x3f singularNormal(0, 0, 0, 0, 1, 0, 0, 0, 1);
    EXPECT_FALSE(singularNormal.InvertTranspose());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(singularNormal[i], 0.0f);
}

TEST(MatrixInverse, Determinant4x4)
{
    EXPECT_EQ(Rows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5}).GetDeterminant(), 120.0f);
    EXPECT_EQ(Rows({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}).GetDeterminant(), -1.0f);
    EXPECT_EQ(Rows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}).GetDeterminant(), 0.0f);
    // Terms of 1e16 cancel exactly in double; a float sum would lose the 1.
    EXPECT_EQ(Rows({1e8f, 1e8f, 0, 0, 1e8f, 1e8f + 8, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}).GetDeterminant(), 8e8f);
    EXPECT_NEAR(SomeTRS().GetDeterminant(), 3.0f, 1e-5f);
}

TEST(MatrixInverse, GeneralInverse)
{
    Matrix4x4f out;
    // Zero matrix: singular at the first pivot.
    EXPECT_FALSE(InvertMatrixGeneral(Rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), out));
    ExpectAllZero(out);
    // Singular at the last pivot.
    out = Matrix4x4f::identity;
    EXPECT_FALSE(InvertMatrixGeneral(Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}), out));
    ExpectAllZero(out);

    // A permutation needs row exchanges; its inverse is its transpose, exactly.
    const Matrix4x4f permutation = Rows({0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0});
    ASSERT_TRUE(InvertMatrixGeneral(permutation, out));
    Matrix4x4f transposed = permutation;
    transposed.Transpose();
    EXPECT_EQ(std::memcmp(&out, &transposed, sizeof(out)), 0);

    // In place, on a general matrix.
    Matrix4x4f m = SomeTRS();
    m.Get(3, 0) = 0.25f; // not affine
    Matrix4x4f inPlace = m;
    ASSERT_TRUE(InvertMatrixGeneral(inPlace, inPlace));
    Matrix4x4f product = m;
    product.MultiplyInPlace(inPlace);
    EXPECT_TRUE(CompareApproximately(product, Matrix4x4f::identity, 1e-5f));

    Matrix4x4f projection, inverseProjection;
    projection.MakePerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    ASSERT_TRUE(InvertMatrixGeneral(projection, inverseProjection));
    EXPECT_NEAR(inverseProjection.Get(0, 0), 1.0f / projection.Get(0, 0), 1e-6f);
    EXPECT_NEAR(inverseProjection.Get(3, 2), 1.0f / projection.Get(2, 3), 1e-6f);
}

TEST(MatrixInverse, OnlyExactZeroPivotsFail)
{
    // Column 3 = 2 * column 0 + column 1, rounded in float: singular in exact arithmetic only.
    Matrix4x4f m;
    const float c0[4] = {0.1f, 0.7f, 0.3f, 0.9f}, c1[4] = {0.3f, 0.11f, 0.57f, 0.2f}, c2[4] = {0.5f, 0.2f, 0.9f, 0.4f};
    for (int r = 0; r < 4; ++r)
    {
        m.Get(r, 0) = c0[r];
        m.Get(r, 1) = c1[r];
        m.Get(r, 2) = c2[r];
        m.Get(r, 3) = 2.0f * c0[r] + c1[r];
    }
    Matrix4x4f out;
    EXPECT_TRUE(InvertMatrixGeneral(m, out));
    float largest = 0.0f;
    for (int i = 0; i < 16; ++i)
        largest = std::fmax(largest, std::fabs(out[i]));
    EXPECT_GT(largest, 1e5f);
}

TEST(MatrixInverse, AffineInverse)
{
    Matrix4x4f out;
    Matrix4x4f small;
    small.MakeScale(Vector3f(1e-7f, 1e-7f, 1e-7f));
    out = Matrix4x4f::identity;
    EXPECT_FALSE(InvertMatrixAffine(small, out));
    ExpectAllZero(out);

    small.MakeScale(Vector3f(1e-4f, 1e-4f, 1e-4f));
    ASSERT_TRUE(InvertMatrixAffine(small, out));
    EXPECT_FLOAT_EQ(out.Get(0, 0), 1e4f);

    Matrix4x4f trs = SomeTRS();
    trs.Get(3, 0) = 3.0f; // ignored
    trs.Get(3, 3) = 0.5f;
    ASSERT_TRUE(InvertMatrixAffine(trs, out));
    EXPECT_EQ(out.Get(3, 0), 0.0f);
    EXPECT_EQ(out.Get(3, 1), 0.0f);
    EXPECT_EQ(out.Get(3, 2), 0.0f);
    EXPECT_EQ(out.Get(3, 3), 1.0f);
    Matrix4x4f product;
    MultiplyAffine3x4(out, trs, product);
    EXPECT_TRUE(CompareApproximately(product, Matrix4x4f::identity, 1e-5f));
}

TEST(MatrixInverse, ScaleClassificationAndAxisScales)
{
    Matrix4x4f rotated;
    rotated.MakeTranslationRotationScale(Vector3f(1, 2, 3), Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)), Vector3f(2, 2, 2));
    Matrix4x4f zeroColumn = Matrix4x4f::identity;
    zeroColumn.Get(1, 1) = 0.0f;
    Matrix4x4f nonUniform;
    nonUniform.MakeScale(Vector3f(1, 2, 1));
    EXPECT_EQ(ClassifyMatrixScale(Matrix4x4f::identity, 1e-5f), kNoScaleTransform);
    EXPECT_EQ(ClassifyMatrixScale(rotated, 1e-5f), kUniformScaleTransform);
    EXPECT_EQ(ClassifyMatrixScale(nonUniform, 1e-5f), kNonUniformScaleTransform);
    EXPECT_EQ(ClassifyMatrixScale(zeroColumn, 1e-5f), kNonUniformScaleTransform);

    Matrix4x4f m;
    m.MakeScale(Vector3f(-2, 3, 4));
    EXPECT_EQ(m.GetAxisScales(), Vector3f(-2, 3, 4));
    m.MakeScale(Vector3f(-2, -3, 4));
    EXPECT_EQ(m.GetAxisScales(), Vector3f(2, 3, 4));
}
