#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDriverTest.h"

namespace
{
// The list on the scriptable driver, an ES 3.0 context without fences.
class ConstantBuffersGLESTest : public GLESContextTest
{
protected:
    ConstantBufferList list;
    void SetUp() override
    {
        GLESContextTest::SetUp();
        driver.integers[GL_MAX_UNIFORM_BUFFER_BINDINGS] = 16;
        Start(kGLContextLevelES30);
        GetGraphicsCaps().gles.hasFenceSync = false;
    }
    void TearDown() override
    {
        list.Clear();
        DestroyDataBufferManager();
        GLESContextTest::TearDown();
    }
    uint32_t Word(uint32_t index, uint32_t offset) const
    {
        uint32_t word;
        std::memcpy(&word, list.GetRecord(index).shadow + offset, 4);
        return word;
    }
    std::string BindCall(int32_t binding, uint32_t index) const
    {
        return GLCall("glBindBufferBase", {GL_UNIFORM_BUFFER, binding, list.GetRecord(index).data->GetName()});
    }
};

TEST_F(ConstantBuffersGLESTest, KeysTellSizesApartAndCreationFillsTheShadow)
{
    const uint32_t values[4] = {1, 2, 3, 4};
    const uint32_t a = list.FindOrCreate(ConstantBufferList::MakeKey(7, 16), values, 16);
    const uint32_t b = list.FindOrCreate(ConstantBufferList::MakeKey(7, 32), nullptr, 0);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(list.FindIndex(ConstantBufferList::MakeKey(7, 64)), ConstantBufferList::kNotFound);
    EXPECT_EQ(Word(0, 12), 4u);
    EXPECT_EQ(Word(1, 28), 0u);
    EXPECT_EQ(list.GetRecord(1).binding, -1);
    EXPECT_TRUE(list.GetRecord(1).dirty);
    EXPECT_EQ(list.FindOrCreate(ConstantBufferList::MakeKey(7, 16), nullptr, 0), 0u);
    EXPECT_EQ(Word(0, 0), 1u); // no data keeps the shadow

    // Finding an existing buffer with data refills it for the next upload.
    list.UploadAndBind(gl, 2, false);
    ASSERT_FALSE(list.GetRecord(0).dirty);
    const uint32_t others[4] = {9, 9, 9, 9};
    EXPECT_EQ(list.FindOrCreate(ConstantBufferList::MakeKey(7, 16), others, 16), 0u);
    EXPECT_EQ(Word(0, 0), 9u);
    EXPECT_TRUE(list.GetRecord(0).dirty);
}

TEST_F(ConstantBuffersGLESTest, OnlyChangedBytesMakeABufferDirty)
{
    const uint32_t index = list.FindOrCreate(ConstantBufferList::MakeKey(1, 32), nullptr, 0);
    list.UploadAndBind(gl, 2, false);
    ASSERT_FALSE(list.GetRecord(index).dirty);
    const uint32_t zero = 0, five = 5;
    const float same[3] = {0, 0, 0}, other[3] = {0, 1, 0};
    list.Write(index, 4, &zero, 4);
    list.Write(index, 8, same, sizeof(same));
    EXPECT_FALSE(list.GetRecord(index).dirty);
    list.Write(index, 4, &five, 4);
    EXPECT_TRUE(list.GetRecord(index).dirty);
    EXPECT_EQ(Word(index, 4), 5u);
    list.UploadAndBind(gl, 2, false);
    list.Write(index, 4, &five, 4);
    EXPECT_FALSE(list.GetRecord(index).dirty);
    list.Write(index, 16, other, sizeof(other));
    EXPECT_TRUE(list.GetRecord(index).dirty);

    driver.calls.clear();
    list.Write(9, 0, &five, 4); // no such buffer
    EXPECT_TRUE(driver.calls.empty());
}

TEST_F(ConstantBuffersGLESTest, WritesPastTheEndAreRefusedAndLoggedOnce)
{
    const uint32_t index = list.FindOrCreate(ConstantBufferList::MakeKey(1, 16), nullptr, 0);
    list.UploadAndBind(gl, 2, false);
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    list.Write(index, 12, bytes, 8);
    list.Write(index, 0xFFFFFFF0u, bytes, 0x20); // the sum would wrap in 32 bits
    list.Write(index, 8, bytes, 8);              // ends exactly at the end: allowed
    int logged = 0;
    for (const CapturedWrite& write : writes)
        logged += write.text.find("A constant buffer write past the end of the buffer was refused.") != std::string::npos;
    EXPECT_EQ(logged, 1);
    EXPECT_EQ(Word(index, 12), 0x08070605u);
    EXPECT_EQ(Word(index, 8), 0x04030201u);
}

TEST_F(ConstantBuffersGLESTest, BindingsMoveAndApplyAtTheNextUpload)
{
    for (uint32_t id = 0; id < 6; ++id)
        list.FindOrCreate(ConstantBufferList::MakeKey(id, 16), nullptr, 0);
    list.SetBinding(3, 2);
    list.SetBinding(3, -1); // a negative binding is not taken
    list.SetBinding(4, -1);
    list.UploadAndBind(gl, 2, false);
    EXPECT_TRUE(driver.Called(BindCall(2, 3)));
    EXPECT_EQ(driver.CountCalls("glBindBufferBase"), 1);

    list.MoveBinding(3, 5);
    EXPECT_EQ(list.GetRecord(3).binding, -1);
    driver.calls.clear();
    list.UploadAndBind(gl, 2, false);
    EXPECT_EQ(driver.calls, (std::vector<std::string>{BindCall(2, 5)}));
    list.ResetBindings();
    EXPECT_EQ(list.GetRecord(5).binding, -1);
}

TEST_F(ConstantBuffersGLESTest, StereoLinksTakeTheirOwnersPlaceForOneEye)
{
    const uint32_t owner = list.FindOrCreate(ConstantBufferList::MakeKey(1, 16), nullptr, 0);
    const uint32_t left = list.FindOrCreate(ConstantBufferList::MakeKey(2, 16), nullptr, 0);
    const uint32_t right = list.FindOrCreate(ConstantBufferList::MakeKey(3, 16), nullptr, 0);
    const uint32_t plain = list.FindOrCreate(ConstantBufferList::MakeKey(4, 16), nullptr, 0);
    list.LinkStereo(1, 2, 3, 16);
    list.LinkStereo(4, 8, 9, 32); // no such owner: nothing linked
    list.SetBinding(owner, 0);
    list.SetBinding(plain, 1);

    // Only the right eye's buffer is uploaded, and it serves the owner's binding point.
    list.UploadAndBind(gl, 1, true);
    EXPECT_FALSE(list.GetRecord(right).dirty);
    EXPECT_TRUE(list.GetRecord(left).dirty);
    EXPECT_TRUE(list.GetRecord(plain).dirty);
    EXPECT_EQ(driver.CountCalls("glBindBufferBase"), 1);
    EXPECT_TRUE(driver.Called(BindCall(0, right)));

    list.UploadAndBind(gl, 2, false);
    for (uint32_t index : {owner, left, plain})
        EXPECT_FALSE(list.GetRecord(index).dirty) << index;
    EXPECT_TRUE(driver.Called(BindCall(0, owner)));
    EXPECT_TRUE(driver.Called(BindCall(1, plain)));
}

TEST_F(ConstantBuffersGLESTest, ABufferInFlightIsExchangedBeforeItsUpload)
{
    const uint32_t index = list.FindOrCreate(ConstantBufferList::MakeKey(1, 16), nullptr, 0);
    const uint32_t unbound = list.FindOrCreate(ConstantBufferList::MakeKey(2, 16), nullptr, 0);
    list.SetBinding(index, 0);
    list.UploadAndBind(gl, 2, false);
    list.RecordUse();
    EXPECT_FALSE(list.GetRecord(unbound).data->IsInFlight()) << "only bound buffers are read by the draw";
    const DataBufferGLES* used = list.GetRecord(index).data;
    ASSERT_TRUE(used->IsInFlight());
    const uint32_t one = 1;
    list.Write(index, 0, &one, 4);
    list.UploadAndBind(gl, 2, false);
    EXPECT_NE(list.GetRecord(index).data, used);
    EXPECT_EQ(GetDataBufferManager().GetPendingCount(), 1u);
}
} // namespace
