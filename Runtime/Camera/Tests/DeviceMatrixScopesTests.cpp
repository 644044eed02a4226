#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <limits>
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/Shaders/Base/BuiltinShaderParamNames.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

namespace
{
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

Matrix4x4f Ortho(float l, float r, float b, float t, float n, float f)
{
    Matrix4x4f m;
    m.MakeOrthographic(l, r, b, t, n, f);
    return m;
}

void ExpectSameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(a[i], b[i]) << "element " << i;
}

class DeviceMatrixScopesTest : public testing::Test
{
protected:
    // Clip space -1..1 without reversed depth: the device projection is the projection itself,
    // so the expected clip planes follow from the boxes alone.
    void SetUp() override
    {
        device.Caps().usesOpenGLClipSpace = true;
        device.Caps().usesReversedZBuffer = false;
        CreateBuiltinParamNames();
    }
    void TearDown() override { DestroyBuiltinParamNames(); }

    Vector4f ClipPlane(int i)
    {
        int index = -1;
        FindBuiltinVectorParam("vexal_CameraWorldClipPlanes0", &index);
        return device.GetBuiltinParamValues().vectors[index + i];
    }

    RecordingGfxDevice device;
};

TEST_F(DeviceMatrixScopesTest, MatricesScopeRestoresAllThreeAndTheClipPlanes)
{
    // Box x -2..2, y -1..1, view depth 0.5..10, camera 3 units up the z axis.
    const Matrix4x4f projection = Ortho(-2, 2, -1, 1, 0.5f, 10);
    const Matrix4x4f view = Translation(0, 0, -3);
    const Matrix4x4f world = Translation(5, 6, 7);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    {
        GfxMatricesScope scope(device);
        device.SetProjectionMatrix(Ortho(0, 1, 0, 1, -1, 1));
        device.SetViewMatrix(Translation(1, 1, 1));
        device.SetWorldMatrix(Translation(2, 2, 2));
        device.ClearLog();
    }
    EXPECT_EQ(device.Table({"SetProjectionMatrix", "SetViewMatrix", "SetWorldMatrix"}),
              (std::vector<std::string>{"SetProjectionMatrix({})", "SetViewMatrix({})", "SetWorldMatrix({})"}));
    ExpectSameMatrix(device.GetProjectionMatrix(), projection);
    ExpectSameMatrix(device.GetViewMatrix(), view);
    ExpectSameMatrix(device.GetWorldMatrix(), world);

    // World planes: x > -2, x < 2, y > -1, y < 1, z < 2.5 (near), z > -7 (far).
    const Vector4f expected[6] = {{1, 0, 0, 2}, {-1, 0, 0, 2}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, -1, 2.5f}, {0, 0, 1, 7}};
    for (int i = 0; i < 6; ++i)
    {
        Vector4f p = ClipPlane(i);
        EXPECT_NEAR(p.x, expected[i].x, 1e-6) << i;
        EXPECT_NEAR(p.y, expected[i].y, 1e-6) << i;
        EXPECT_NEAR(p.z, expected[i].z, 1e-6) << i;
        EXPECT_NEAR(p.w, expected[i].w, 1e-5) << i;
    }
    EXPECT_EQ(device.GetBuiltinParamValues().changed, 1);
}

TEST_F(DeviceMatrixScopesTest, ViewProjectionScopeLeavesTheWorldMatrixAlone)
{
    const Matrix4x4f projection = Ortho(-2, 2, -1, 1, 0.5f, 10);
    const Matrix4x4f view = Translation(0, 0, -3);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    {
        GfxViewProjectionScope scope(device);
        SetFullScreenOrthoMatrices(device, -1, 100);
        device.SetWorldMatrix(Translation(2, 2, 2));
        device.ClearLog();
    }
    EXPECT_EQ(device.Table({"SetProjectionMatrix", "SetViewMatrix", "SetWorldMatrix"}),
              (std::vector<std::string>{"SetProjectionMatrix({})", "SetViewMatrix({})"}));
    ExpectSameMatrix(device.GetProjectionMatrix(), projection);
    ExpectSameMatrix(device.GetViewMatrix(), view);
    EXPECT_NEAR(ClipPlane(5).w, 7, 1e-5);
}

TEST_F(DeviceMatrixScopesTest, StereoGlobalsAreSavedOnlyInSinglePassStereo)
{
    {
        GfxStereoGlobalsScope scope(device);
    }
    EXPECT_EQ(device.Count("SaveStereoGlobals") + device.Count("RestoreStereoGlobals"), 0);
    device.SetSinglePassStereo(1);
    device.ClearLog();
    {
        GfxStereoGlobalsScope scope(device);
        EXPECT_EQ(device.Table(), (std::vector<std::string>{"SaveStereoGlobals()"}));
    }
    EXPECT_EQ(device.Table(), (std::vector<std::string>{"SaveStereoGlobals()", "RestoreStereoGlobals()", "StereoWriteGlobals(1)"}));
}

TEST_F(DeviceMatrixScopesTest, OrthoSetUpsByValue)
{
    SetFullScreenOrthoMatrices(device, -1, 100);
    // x, y 0..1 onto -1..1; depth -1..100.
    const Matrix4x4f& p = device.GetProjectionMatrix();
    EXPECT_FLOAT_EQ(p.Get(0, 0), 2);
    EXPECT_FLOAT_EQ(p.Get(0, 3), -1);
    EXPECT_FLOAT_EQ(p.Get(1, 1), 2);
    EXPECT_FLOAT_EQ(p.Get(1, 3), -1);
    EXPECT_FLOAT_EQ(p.Get(2, 2), -2.0f / 101);
    EXPECT_FLOAT_EQ(p.Get(2, 3), -99.0f / 101);
    ExpectSameMatrix(device.GetViewMatrix(), Matrix4x4f::identity);

    // The default screen: 375 x 667 points at scale 2.
    device.SetViewMatrix(Translation(1, 2, 3));
    device.ClearLog();
    SetDisplayPixelMatrices(device, 750, 1334);
    EXPECT_EQ(device.Table({"SetViewport"}), (std::vector<std::string>{"SetViewport({0,0,750,1334})"}));
    EXPECT_FLOAT_EQ(device.GetProjectionMatrix().Get(0, 0), 2.0f / 750);
    EXPECT_FLOAT_EQ(device.GetProjectionMatrix().Get(1, 1), 2.0f / 1334);
    EXPECT_FLOAT_EQ(device.GetProjectionMatrix().Get(2, 2), -2.0f / 101);
    ExpectSameMatrix(device.GetViewMatrix(), Matrix4x4f::identity);

    // Without the view flag the view stays.
    device.SetViewMatrix(Translation(1, 2, 3));
    SetRectOrthoMatrices(Rectf{10, 20, 40, 80}, device, false);
    EXPECT_FLOAT_EQ(device.GetProjectionMatrix().Get(0, 0), 2.0f / 40);
    EXPECT_FLOAT_EQ(device.GetProjectionMatrix().Get(0, 3), -60.0f / 40);
    EXPECT_FLOAT_EQ(device.GetProjectionMatrix().Get(1, 3), -120.0f / 80);
    EXPECT_FLOAT_EQ(device.GetViewMatrix()[12], 1);

    device.ClearLog();
    SetViewportFromRect(device, Rectf{0.4f, 1.6f, 99.5f, 50});
    EXPECT_EQ(device.Table(), (std::vector<std::string>{"SetViewport({0,2,100,50})"}));
}

TEST(PixelRects, RoundingTable)
{
    struct Case
    {
        Rectf in;
        RectInt out;
    } cases[] = {
        {{-0.5f, -0.5f, 10, 10}, {0, 0, 10, 10}},
        {{-1.6f, 0.4f, 2, 2}, {-2, 0, 2, 2}},     // left edge rounds down through the negative offset
        {{-5.0f, 0.0f, 2, 1}, {-5, 0, 5, 1}},     // wholly left of -0.5: the right edge is 0
        {{1.2f, 2.7f, 3.6f, 1.1f}, {1, 3, 4, 1}}, // right and bottom edges truncate
        {{0.5f, 0.5f, 0, 0}, {1, 1, 0, 0}},
        // Out of the int32 range every edge saturates.
        {{1e30f, 0, 1e30f, 1}, {INT32_MAX, 0, 0, 1}},
        {{-1e30f, -3e9f, 2e30f, 1e10f}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
        {{0, 0, 3e9f, 1}, {0, 0, INT32_MAX, 1}},
        {{std::nanf(""), 0, 4, std::numeric_limits<float>::infinity()}, {0, 0, 0, INT32_MAX}},
    };
    for (const Case& c : cases)
    {
        RectInt r = RoundRectToPixelRect(c.in);
        EXPECT_EQ(r, c.out) << c.in.x << "," << c.in.y << " -> " << r.x << "," << r.y << "," << r.width << "," << r.height;
    }
    // Half of a 1000 x 500 viewport at (10, 20).
    const Rectf viewport{10, 20, 1000, 500};
    EXPECT_EQ(NormalizedRectToPixelRect(Rectf{0.5f, 0, 0.5f, 1}, viewport, true), (RectInt{510, 20, 500, 500}));
    EXPECT_EQ(NormalizedRectToPixelRect(Rectf{0.5f, 0, 0.5f, 1}, viewport, false), (RectInt{500, 0, 500, 500}));
}

TEST_F(DeviceMatrixScopesTest, LightScissorPicksTheEyeOrTheUnionOfBoth)
{
    const Rectf viewport{0, 0, 200, 100};
    LightScreenExtents e{{Rectf{0, 0, 0.25f, 0.5f}, Rectf{0.5f, 0.5f, 0.25f, 0.5f}}};

    SetLightScissorRect(e, false, viewport, false, 200, device);
    device.SetActiveStereoEye(1);
    SetLightScissorRect(e, true, viewport, false, 200, device);
    EXPECT_EQ(device.Table({"SetScissorRect"}), (std::vector<std::string>{"SetScissorRect({0,0,50,50})", "SetScissorRect({100,50,50,50})"}));

    // Double-wide stereo, empty first eye: the second eye's box for both, the right copy
    // moved by half the target width.
    device.SetSinglePassStereo(1);
    device.ClearLog();
    LightScreenExtents secondOnly{{Rectf{0, 0, 0, 0}, Rectf{0.25f, 0.5f, 0.5f, 0.5f}}};
    SetLightScissorRect(secondOnly, false, viewport, false, 400, device);
    // Another layout: the union of both eyes, unshifted.
    device.SetSinglePassStereo(2);
    SetLightScissorRect(e, false, viewport, false, 400, device);
    EXPECT_EQ(device.Table({"SetStereoEyeScissorRects"}), (std::vector<std::string>{"SetStereoEyeScissorRects({50,50,100,50}, {250,50,100,50})",
                                                                                    "SetStereoEyeScissorRects({0,0,150,100}, {0,0,150,100})"}));

    device.ClearLog();
    SetOrDisableScissor(true, RectInt{1, 2, 3, 4}, device);
    SetOrDisableScissor(false, RectInt{1, 2, 3, 4}, device);
    EXPECT_EQ(device.Table({"SetScissorRect", "DisableScissor"}), (std::vector<std::string>{"SetScissorRect({1,2,3,4})", "DisableScissor()"}));
}
} // namespace
