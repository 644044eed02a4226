// The device's stereo record: initialisation, the matrix slots of the two constant-buffer
// images, the eye viewports and the draws of the single-pass modes.
#include <cstring>
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"

namespace
{
int32_t Name(const char* name) { return ResolveFastPropertyName(name).index; }

Matrix4x4f BufferMatrix(const RecordingGfxDevice& device, int32_t buffer, uint32_t offset)
{
    Matrix4x4f m;
    std::memcpy(m.GetPtr(), device.StereoBuffer(buffer) + offset, 64);
    return m;
}

std::vector<float> BufferFloats(const RecordingGfxDevice& device, int32_t buffer, uint32_t offset, int count)
{
    std::vector<float> values(static_cast<size_t>(count), 0.0f);
    std::memcpy(values.data(), device.StereoBuffer(buffer) + offset, sizeof(float) * size_t(count));
    return values;
}

Matrix4x4f Scale(float x, float y, float z)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m[0] = x;
    m[5] = y;
    m[10] = z;
    return m;
}

class SinglePassStereoTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InitializeFastPropertyNames();
        device.GetStereoSupport().Init(nullptr, device);
        // Clip depth -1..1 without reversed Z: the device keeps projections unchanged.
        device.Caps().usesOpenGLClipSpace = true;
        device.Caps().usesReversedZBuffer = false;
        device.ClearLog();
    }
    void TearDown() override { CleanupFastPropertyNames(); }
    SinglePassStereoSupport& Stereo() { return device.GetStereoSupport(); }
    RecordingGfxDevice device;
};

TEST_F(SinglePassStereoTest, InitWritesTheScaleOffsetRowsAndFillsTheEyeIndexBuffers)
{
    EXPECT_EQ(BufferFloats(device, 0, 1056, 8), (std::vector<float>{1, 1, 0, 0, 1, 1, 0, 0}));
    EXPECT_EQ(BufferFloats(device, 1, 1056, 8), (std::vector<float>{0.5f, 1, 0, 0, 0.5f, 1, 0.5f, 0}));
    EXPECT_EQ(Stereo().GetCurrentEye(), 2);
    EXPECT_EQ(device.GetActiveStereoEye(), 3);

    ASSERT_GE(Name("VexalStereoGlobals"), 0);
    const std::string globals = std::to_string(Name("VexalStereoGlobals")), leftRight = std::to_string(Name("VexalStereoGlobals_LeftRight"));
    const auto id = [](const char* name) { return std::to_string(Name(name)); };
    const auto key = [](const char* name, uint32_t size) { return std::to_string(MakeConstantBufferKey(uint32_t(Name(name)), size)); };
    const std::vector<std::string> common = {"StereoUpdateConstantBuffer(0, " + globals + ")", "StereoUpdateConstantBuffer(1, " + leftRight + ")",
                                             "SetStereoConstantBufferRange(" + leftRight + ", " + leftRight + ", " + globals + ", 1088)"};
    const char* const names[] = {"StereoUpdateConstantBuffer", "SetStereoConstantBufferRange", "UpdateConstantBuffer"};
    const auto initCalls = [&] {
        device.ClearLog();
        Stereo().Init(nullptr, device);
        std::vector<std::string> rows;
        for (const std::string& row : device.Table())
            for (const char* n : names)
                if (row.rfind(std::string(n) + "(", 0) == 0)
                    rows.push_back(row);
        return rows;
    };

    std::vector<std::string> intEyes = common;
    intEyes.insert(intEyes.end(), {"UpdateConstantBuffer(" + key("VexalStereoEyeIndex", 16) + ", ptr, 16)",
                                   "UpdateConstantBuffer(" + key("VexalEyeIndex_Left", 16) + ", ptr, 16)",
                                   "UpdateConstantBuffer(" + key("VexalEyeIndex_Right", 16) + ", ptr, 16)",
                                   "SetStereoConstantBufferRange(" + id("VexalEyeIndex_Left") + ", " + id("VexalEyeIndex_Right") + ", " +
                                       id("VexalStereoEyeIndex") + ", 16)"});
    EXPECT_EQ(initCalls(), intEyes);

    device.StereoImpl().m_EyeIndices = true;
    std::vector<std::string> floatEyes = common;
    floatEyes.insert(floatEyes.end(), {"UpdateConstantBuffer(" + key("VexalStereoEyeIndices", 32) + ", ptr, 32)",
                                       "UpdateConstantBuffer(" + key("VexalStereoEyeIndices_LeftRight", 32) + ", ptr, 32)",
                                       "SetStereoConstantBufferRange(" + id("VexalStereoEyeIndices_LeftRight") + ", " +
                                           id("VexalStereoEyeIndices_LeftRight") + ", " + id("VexalStereoEyeIndices") + ", 32)"});
    EXPECT_EQ(initCalls(), floatEyes);
}

TEST_F(SinglePassStereoTest, AViewForTheRightEyeFillsItsViewInverseAndViewProjectionSlots)
{
    Stereo().SetStereoMatrix(1, kStereoMatrixProjection, Scale(2, 3, 4));
    device.ClearLog();
    Stereo().SetStereoMatrix(1, kStereoMatrixView, Translation(1, 2, 3));
    EXPECT_EQ(device.Table({"StereoWriteMatrix"}), (std::vector<std::string>{"StereoWriteMatrix(1, 448)", "StereoWriteMatrix(1, 192)",
                                                                             "StereoWriteMatrix(1, 320)", "StereoWriteMatrix(1, 448)"}));
    ExpectMatrix(BufferMatrix(device, 1, 64), Elements(Scale(2, 3, 4)));
    ExpectMatrix(BufferMatrix(device, 1, 192), Elements(Translation(1, 2, 3)));
    ExpectMatrix(BufferMatrix(device, 1, 320), Elements(Translation(-1, -2, -3)));
    // Scale times translation: the diagonal 2, 3, 4 and the translation scaled alike.
    ExpectMatrix(BufferMatrix(device, 1, 448), {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 2, 6, 12, 1});
    EXPECT_EQ(BufferFloats(device, 1, 384, 16), std::vector<float>(16, 0.0f)) << "the left eye is untouched";

    Matrix4x4f stored;
    Stereo().GetStereoMatrix(1, kStereoMatrixViewProjection, &stored);
    ExpectMatrix(stored, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 2, 6, 12, 1});
}

TEST_F(SinglePassStereoTest, EachKindHasItsSlotAndTheSingleViewUsesBufferZero)
{
    struct Case
    {
        int32_t eye, kind;
        std::vector<std::string> writes;
    } cases[] = {
        {0, kStereoMatrixWorldToCamera, {"StereoWriteMatrix(1, 768)"}},
        {1, kStereoMatrixCameraProjection, {"StereoWriteMatrix(1, 576)"}},
        {0, kStereoMatrixInverseCameraProjection, {"StereoWriteMatrix(1, 640)"}},
        {1, kStereoMatrixCameraToWorld, {"StereoWriteMatrix(1, 960)", "StereoWriteVector(1, 1040)"}},
        {2, kStereoMatrixCameraToWorld, {"StereoWriteMatrix(0, 896)", "StereoWriteVector(0, 1024)"}},
        {2, kStereoMatrixProjection, {"StereoWriteMatrix(0, 0)"}},
    };
    for (const Case& c : cases)
    {
        device.ClearLog();
        Stereo().SetStereoMatrix(c.eye, c.kind, Counting());
        EXPECT_EQ(device.Table({"StereoWriteMatrix", "StereoWriteVector"}), c.writes) << c.eye << " kind " << c.kind;
    }

    Stereo().SetStereoMatrix(0, kStereoMatrixCameraToWorld, Translation(3, 4, 5));
    EXPECT_EQ(BufferFloats(device, 1, 1024, 4), (std::vector<float>{3, 4, 5, 1}));
    Matrix4x4f left;
    Stereo().GetStereoMatrix(2, kStereoMatrixCameraToWorld, &left);
    ExpectMatrix(left, Elements(Translation(3, 4, 5))); // the single view reads the left eye's matrices
}

TEST_F(SinglePassStereoTest, GetAnswersTheProjectionAsPassedNotAsTheDeviceUsesIt)
{
    device.Caps().usesOpenGLClipSpace = false; // depth 0..1: z row becomes 0.5 z + 0.5 w
    Stereo().SetStereoMatrix(0, kStereoMatrixProjection, Scale(1, 1, 2));
    Matrix4x4f passed;
    Stereo().GetStereoMatrix(0, kStereoMatrixProjection, &passed);
    ExpectMatrix(passed, Elements(Scale(1, 1, 2)));
    ExpectMatrix(BufferMatrix(device, 1, 0), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0.5f, 1});
}

TEST_F(SinglePassStereoTest, UnsupportedKindsAreLoggedAndNothingIsWritten)
{
    ScopedLogCapture log;
    Stereo().SetStereoMatrix(0, 2, Counting());
    Stereo().SetStereoMatrix(1, kStereoMatrixViewProjection, Counting());
    EXPECT_EQ(log.Count("Trying to set an unsupported stereo matrix."), 2);
    EXPECT_EQ(log.Count("Invalid param to SetStereoMatrix()"), 2);
    EXPECT_EQ(device.Count("StereoWriteMatrix"), 0);

    Matrix4x4f out = Counting();
    Stereo().GetStereoMatrix(0, 2, &out);
    EXPECT_EQ(log.Count("Trying to get an unsupported stereo matrix."), 1);
    ExpectMatrix(out, Elements(Counting()));

    // An eye past the two and the single view addresses nothing.
    for (int32_t eye : {3, -1})
    {
        Stereo().SetStereoMatrix(eye, kStereoMatrixView, Translation(1, 1, 1));
        Stereo().UpdateViewProjection(eye, false);
        Stereo().GetStereoMatrix(eye, kStereoMatrixView, &out);
    }
    EXPECT_EQ(device.Count("StereoWriteMatrix"), 0);
    ExpectMatrix(out, Elements(Counting()));
}

TEST_F(SinglePassStereoTest, TheMirrorFlagCarriesSingleViewChangesToBothEyes)
{
    Stereo().SetMirrorFlag(true);
    device.SetViewMatrix(Translation(1, 0, 0));
    Matrix4x4f left, right;
    Stereo().GetStereoMatrix(0, kStereoMatrixView, &left);
    Stereo().GetStereoMatrix(1, kStereoMatrixView, &right);
    ExpectMatrix(left, Elements(Translation(1, 0, 0)));
    ExpectMatrix(right, Elements(Translation(1, 0, 0)));

    Stereo().SetMirrorFlag(false);
    device.SetViewMatrix(Translation(7, 0, 0));
    Stereo().GetStereoMatrix(1, kStereoMatrixView, &right);
    ExpectMatrix(right, Elements(Translation(1, 0, 0)));
}

TEST_F(SinglePassStereoTest, SideBySideDrawsEachEyeInTheMaskAndAlternatesTheFirst)
{
    Stereo().SetEyeViewport(0, RectInt{0, 0, 50, 100}, false);
    Stereo().SetEyeViewport(1, RectInt{50, 0, 50, 100}, false);
    device.SetSinglePassStereo(1);
    EXPECT_EQ(Stereo().GetCurrentEye(), 0);
    device.ClearLog();

    const GfxDrawArgs* draws = nullptr;
    Stereo().Draw(nullptr, 0, nullptr, nullptr, 0, draws, 1, nullptr);
    EXPECT_EQ(device.Table({"StereoDrawBuffers", "StereoSetViewport", "StereoSelectEye", "StereoSetScissorRect"}),
              (std::vector<std::string>{"StereoDrawBuffers(null, 1, false)", "StereoSetViewport({50,0,50,100})",
                                        "StereoSelectEye(1, true)", "StereoDrawBuffers(null, 1, false)"}));
    device.ClearLog();
    Stereo().Draw(nullptr, 0, nullptr, nullptr, 0, draws, 1, nullptr);
    EXPECT_EQ(device.Table({"StereoSetViewport"}), (std::vector<std::string>{"StereoSetViewport({0,0,50,100})"})) << "the next request starts right";
    EXPECT_EQ(Stereo().GetCurrentEye(), 0);

    device.SetActiveStereoEye(2);
    device.ClearLog();
    Stereo().Draw(nullptr, 0, nullptr, nullptr, 0, draws, 1, nullptr);
    EXPECT_EQ(device.Count("StereoDrawBuffers"), 1) << "only the right eye is in the mask";
    EXPECT_EQ(Stereo().GetCurrentEye(), 1);

    device.SetSinglePassStereo(0);
    EXPECT_EQ(Stereo().GetCurrentEye(), 2);
}

TEST_F(SinglePassStereoTest, AnEyeLeftOutOfAnInstancedDrawHasZeroProjectionsUntilAfterIt)
{
    Stereo().SetStereoMatrix(1, kStereoMatrixProjection, Scale(2, 2, 2));
    Stereo().SetStereoMatrix(1, kStereoMatrixView, Translation(0, 1, 0));
    device.SetSinglePassStereo(2);
    device.SetActiveStereoEye(1);
    device.ClearLog();

    Stereo().BeforeDraw();
    EXPECT_FALSE(Stereo().IsInstanced());
    EXPECT_EQ(BufferFloats(device, 1, 64, 16), std::vector<float>(16, 0.0f));
    EXPECT_EQ(BufferFloats(device, 1, 448, 16), std::vector<float>(16, 0.0f));
    Stereo().Draw(nullptr, 0, nullptr, nullptr, 0, nullptr, 1, nullptr);
    EXPECT_EQ(device.Table({"StereoDrawBuffers"}), (std::vector<std::string>{"StereoDrawBuffers(null, 1, false)"}));

    Stereo().AfterDraw();
    EXPECT_TRUE(Stereo().IsInstanced());
    ExpectMatrix(BufferMatrix(device, 1, 64), Elements(Scale(2, 2, 2)));
    ExpectMatrix(BufferMatrix(device, 1, 448), {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 2, 0, 1});

    device.SetActiveStereoEye(3);
    device.ClearLog();
    Stereo().Draw(nullptr, 0, nullptr, nullptr, 0, nullptr, 1, nullptr);
    EXPECT_EQ(device.Table({"StereoDrawBuffers"}), (std::vector<std::string>{"StereoDrawBuffers(null, 1, true)"}));
}

TEST_F(SinglePassStereoTest, RestoringPutsTheSavedPerEyeImageBack)
{
    Stereo().SetStereoMatrix(0, kStereoMatrixWorldToCamera, Translation(1, 1, 1));
    Stereo().SaveGlobals();
    EXPECT_TRUE(Stereo().IsSaved());
    Stereo().SetStereoMatrix(0, kStereoMatrixWorldToCamera, Translation(9, 9, 9));
    Stereo().RestoreGlobals();
    EXPECT_FALSE(Stereo().IsSaved());
    ExpectMatrix(BufferMatrix(device, 1, 768), Elements(Translation(1, 1, 1)));
}
} // namespace
