#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <vector>
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/SinglePassStereoGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDriverTest.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"

namespace
{
class SinglePassStereoGLESTest : public GLESDriverTest
{
protected:
    std::unique_ptr<GfxDeviceGLES> device;

    void SetUp() override
    {
        GLESDriverTest::SetUp();
        // The stereo buffers are named through the property-name table.
        InitializeFastPropertyNames();
        device = std::make_unique<GfxDeviceGLES>();
        ASSERT_TRUE(device->Init(kGLContextLevelES30, FakeGLES::Resolve));
        // Targets applied, so viewport and scissor changes reach GL at once.
        device->GetFramebufferManager()->ApplyTargets();
        driver.calls.clear();
    }
    void TearDown() override
    {
        device.reset();
        CleanupFastPropertyNames();
        GLESDriverTest::TearDown();
    }
    SinglePassStereoGLES& Stereo() { return device->GetStereoImpl(); }
    const uint8_t* Shadow(uint32_t index) { return device->GetConstantBuffers().GetRecord(index).shadow; }
};

TEST_F(SinglePassStereoGLESTest, TheDevicesStereoRecordWritesThroughTheGLESImplementation)
{
    EXPECT_EQ(device->GetStereoSupport().GetImpl(), &Stereo());
    // Init made both stereo images constant buffers holding the record's images.
    for (int32_t buffer = 0; buffer < 2; ++buffer)
    {
        const uint32_t index = Stereo().GetBufferIndex(buffer);
        ASSERT_LT(index, device->GetConstantBuffers().GetCount());
        EXPECT_EQ(std::memcmp(Shadow(index), device->GetStereoSupport().GetImage(buffer), kStereoGlobalsSize), 0);
    }
    EXPECT_NE(Stereo().GetBufferIndex(0), Stereo().GetBufferIndex(1));
}

TEST_F(SinglePassStereoGLESTest, UpdatingABufferTwiceKeepsItsPlaceAndTakesTheNewBytes)
{
    std::vector<uint8_t> first(kStereoGlobalsSize, 1), second(kStereoGlobalsSize, 2);
    Stereo().StereoUpdateConstantBuffer(1, 4242, first.data());
    const uint32_t index = Stereo().GetBufferIndex(1);
    const size_t count = device->GetConstantBuffers().GetCount();
    Stereo().StereoUpdateConstantBuffer(1, 4242, second.data());
    EXPECT_EQ(Stereo().GetBufferIndex(1), index);
    EXPECT_EQ(device->GetConstantBuffers().GetCount(), count);
    EXPECT_EQ(std::memcmp(Shadow(index), second.data(), kStereoGlobalsSize), 0);
    // Only the two stereo buffers exist.
    Stereo().StereoUpdateConstantBuffer(2, 4343, first.data());
    EXPECT_EQ(device->GetConstantBuffers().GetCount(), count);
}

TEST_F(SinglePassStereoGLESTest, MatrixAndVectorWritesLandAtTheirOffsetsAndUnsetNumbersChangeNothing)
{
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.GetPtr()[i] = float(i + 1);
    const uint32_t index = Stereo().GetBufferIndex(0);
    Stereo().StereoWriteMatrix(0, 128, matrix);
    EXPECT_EQ(std::memcmp(Shadow(index) + 128, matrix.GetPtr(), 64), 0);
    const Vector4f vector(5, 6, 7, 8);
    Stereo().StereoWriteVector(0, 1072, vector);
    EXPECT_EQ(std::memcmp(Shadow(index) + 1072, &vector, 16), 0);

    // An implementation whose buffers were never created writes nowhere.
    SinglePassStereoGLES fresh(*device);
    std::vector<std::vector<uint8_t>> before;
    const ConstantBufferList& buffers = device->GetConstantBuffers();
    for (uint32_t i = 0; i < buffers.GetCount(); ++i)
        before.emplace_back(Shadow(i), Shadow(i) + buffers.GetRecordSize(i));
    const std::vector<uint8_t> globals(kStereoGlobalsSize, 0xAB);
    fresh.StereoWriteMatrix(0, 0, matrix);
    fresh.StereoWriteGlobals(1, globals.data());
    fresh.StereoWriteVector(7, 0, vector);
    for (uint32_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(std::memcmp(Shadow(i), before[i].data(), before[i].size()), 0) << i;
}

TEST_F(SinglePassStereoGLESTest, EyeViewportsAndScissorsGoToGLWithoutChangingTheDevicesOwn)
{
    device->SetViewport(RectInt{0, 0, 64, 48});
    driver.calls.clear();
    Stereo().StereoSetViewport(RectInt{32, 0, 32, 48});
    EXPECT_TRUE(driver.Called(GLCall("glViewport", {32, 0, 32, 48}))) << ::testing::PrintToString(driver.calls);
    EXPECT_EQ(device->GetViewport(), (RectInt{0, 0, 64, 48}));

    EXPECT_FALSE(device->IsScissorEnabled());
    Stereo().StereoEnableScissor(RectInt{0, 0, 32, 48}, RectInt{32, 0, 32, 48});
    Stereo().StereoEnableScissor(RectInt{0, 0, 32, 48}, RectInt{32, 0, 32, 48});
    EXPECT_TRUE(device->IsScissorEnabled());
    EXPECT_EQ(driver.CountCalls("glEnable"), 1);
    EXPECT_TRUE(driver.Called(GLCall("glEnable", {GL_SCISSOR_TEST})));
    Stereo().StereoSetScissorRect(RectInt{32, 0, 32, 48});
    EXPECT_TRUE(driver.Called(GLCall("glScissor", {32, 0, 32, 48})));
}

TEST_F(SinglePassStereoGLESTest, SelectingAnEyeUploadsAndBindsTheStereoBuffers)
{
    const uint32_t index = Stereo().GetBufferIndex(0);
    device->GetConstantBuffers().SetBinding(int32_t(index), 5);
    Stereo().StereoSelectEye(kStereoEyeNone, false);
    EXPECT_EQ(driver.CountCalls("glBindBufferBase"), 1) << ::testing::PrintToString(driver.calls);
}

TEST_F(SinglePassStereoGLESTest, StereoInstancingDrawsEveryRecordForBothEyes)
{
    GfxDrawArgs draws[2];
    draws[0].topology = 0, draws[0].vertexCount = 6, draws[0].instanceCount = 3;
    draws[1].topology = 0, draws[1].vertexCount = 3, draws[1].instanceCount = 0;
    GfxBuffer* none = nullptr;
    const uint32_t stride = 0;
    Stereo().StereoDrawBuffers(nullptr, 2, &none, &stride, 0, draws, 2, nullptr, true);
    EXPECT_TRUE(driver.Called(GLCall("glDrawArraysInstanced", {GL_TRIANGLES, 0, 6, 6}))) << ::testing::PrintToString(driver.calls);
    EXPECT_TRUE(driver.Called(GLCall("glDrawArraysInstanced", {GL_TRIANGLES, 0, 3, 2})));
    driver.calls.clear();
    Stereo().StereoDrawBuffers(nullptr, 2, &none, &stride, 0, draws, 2, nullptr, false);
    EXPECT_TRUE(driver.Called(GLCall("glDrawArraysInstanced", {GL_TRIANGLES, 0, 6, 3})));
    EXPECT_TRUE(driver.Called(GLCall("glDrawArrays", {GL_TRIANGLES, 0, 3})));
}

TEST_F(SinglePassStereoGLESTest, TheStereoRangeLinksTheEyeBuffers)
{
    const uint32_t size = 64;
    const std::vector<uint8_t> zeros(size, 0);
    ConstantBufferList& buffers = device->GetConstantBuffers();
    for (uint32_t id : {700u, 701u, 702u})
        buffers.FindOrCreate(ConstantBufferList::MakeKey(id, size), zeros.data(), size);
    device->SetStereoConstantBufferRange(701, 702, 700, size);
    const ConstantBufferGLES& owner = buffers.GetRecord(buffers.FindIndex(ConstantBufferList::MakeKey(700, size)));
    EXPECT_EQ(owner.left, &buffers.GetRecord(buffers.FindIndex(ConstantBufferList::MakeKey(701, size))));
    EXPECT_EQ(owner.right, &buffers.GetRecord(buffers.FindIndex(ConstantBufferList::MakeKey(702, size))));
}
} // namespace
