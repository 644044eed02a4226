#include <gtest/gtest.h>

#include "Runtime/GfxDevice/ComputeSkinning.h"
#include "Runtime/GfxDevice/IShaders.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"

namespace
{
// Logs every call by property name; finds the built-in shaders it is told it has.
class RecordingComputeShaders : public IShaders
{
public:
    ComputeShader* FindBuiltinComputeShader(const char* name) override
    {
        lookups.push_back(name);
        return has.count(name) != 0 ? reinterpret_cast<ComputeShader*>(&has[name]) : nullptr;
    }
    void SetValueParam(ComputeShader&, int32_t nameId, uint32_t byteSize, const void* data) override
    {
        uint32_t word = 0;
        std::memcpy(&word, data, 4);
        calls.push_back(std::string("value ") + FastPropertyName(nameId).GetName() + " " + std::to_string(byteSize) + " " + std::to_string(word));
    }
    void SetBufferParam(ComputeShader&, int32_t kernel, int32_t nameId, GfxComputeBuffer* buffer) override
    {
        calls.push_back("buffer " + std::to_string(kernel) + " " + FastPropertyName(nameId).GetName() + " " + std::to_string(buffer != nullptr ? buffer->computeBufferID : 0));
    }
    void DispatchKernel(ComputeShader&, int32_t kernel, int32_t x, int32_t y, int32_t z) override
    {
        calls.push_back("dispatch " + std::to_string(kernel) + " " + std::to_string(x) + "x" + std::to_string(y) + "x" + std::to_string(z));
    }

    std::map<std::string, int> has;
    std::vector<std::string> lookups;
    std::vector<std::string> calls;
};

class ComputeSkinningTest : public ::testing::Test
{
protected:
    // The operations resolve their property ids once per process: one registry for the suite.
    static void SetUpTestSuite() { InitializeFastPropertyNames(); }
    static void TearDownTestSuite() { CleanupFastPropertyNames(); }

    RecordingComputeShaders shaders;
    ScopedSlotInstall<IShaders> slot{gShaders, &shaders};
    RecordingGfxDevice device;
    GfxComputeBuffer source{1}, weights{2}, bones{3}, output{4};
};

TEST_F(ComputeSkinningTest, KernelsFollowBoneCountAndChannels)
{
    const struct
    {
        int32_t bones;
        uint32_t flags;
        int32_t kernel;
    } cases[] = {{1, 1, 0}, {1, 3, 1}, {1, 5, 2}, {1, 7, 3}, {2, 1, 4}, {2, 7, 7}, {4, 1, 8}, {4, 3, 9}, {4, 7, 11}};
    for (const auto& c : cases)
        EXPECT_EQ(SkinningKernel(c.bones, c.flags), c.kernel) << c.bones << " bones, flags " << c.flags;
    EXPECT_EQ(BlendShapeKernel(1), 0);
    EXPECT_EQ(BlendShapeKernel(3), 1);
    EXPECT_EQ(BlendShapeKernel(5), 0);
    EXPECT_EQ(BlendShapeKernel(7), 2);
}

TEST_F(ComputeSkinningTest, SkinningSetsItsBuffersAndDispatchesOneGroupPerSixtyFourVertices)
{
    shaders.has["Internal-Skinning.compute"] = 1;
    device.SkinOnGPUCompute(GfxSkinSource{&source, &weights}, nullptr, &bones, &output, 65, 2, 3);
    EXPECT_EQ(shaders.calls, (std::vector<std::string>{"value g_VertCount 4 65", "buffer 5 g_mBones 3", "buffer 5 g_SourceVBO 1",
                                                       "buffer 5 g_SourceSkin 2", "buffer 5 g_MeshVertsOut 4", "dispatch 5 2x1x1"}));
    shaders.calls.clear();
    device.SkinOnGPUCompute(GfxSkinSource{&source, &weights}, nullptr, &bones, &output, 64, 1, 1);
    EXPECT_EQ(shaders.calls.back(), "dispatch 0 1x1x1");
}

TEST_F(ComputeSkinningTest, FlagsWithoutPositionsOrWithOtherBitsSkipTheDispatch)
{
    shaders.has["Internal-Skinning.compute"] = 1;
    shaders.has["Internal-BlendShape.compute"] = 1;
    for (uint32_t flags : {0u, 2u, 8u, 9u})
    {
        device.SkinOnGPUCompute(GfxSkinSource{&source, &weights}, nullptr, &bones, &output, 10, 1, flags);
        device.ApplyBlendShapesCompute(&output, &source, 0, 10, flags, 0.5f);
    }
    EXPECT_TRUE(shaders.calls.empty());
    for (uint32_t flags : {1u, 3u, 5u, 7u})
        device.SkinOnGPUCompute(GfxSkinSource{&source, &weights}, nullptr, &bones, &output, 10, 1, flags);
    EXPECT_EQ(std::count_if(shaders.calls.begin(), shaders.calls.end(), [](const std::string& c) { return c.rfind("dispatch", 0) == 0; }), 4);
}

TEST_F(ComputeSkinningTest, AMissingShaderIsANoOpAndIsLookedForAgain)
{
    device.SkinOnGPUCompute(GfxSkinSource{&source, &weights}, nullptr, &bones, &output, 10, 1, 1);
    device.SkinOnGPUCompute(GfxSkinSource{&source, &weights}, nullptr, &bones, &output, 10, 1, 1);
    EXPECT_TRUE(shaders.calls.empty());
    EXPECT_EQ(shaders.lookups, (std::vector<std::string>{"Internal-Skinning.compute", "Internal-Skinning.compute"}));
}

TEST_F(ComputeSkinningTest, BlendShapesSetRangeAndWeightAndSkipAnEmptyRange)
{
    shaders.has["Internal-BlendShape.compute"] = 1;
    device.ApplyBlendShapesCompute(&output, &source, 0, 0, 7, 1.0f);
    EXPECT_TRUE(shaders.calls.empty());
    device.ApplyBlendShapesCompute(&output, &source, 100, 130, 7, 1.0f);
    EXPECT_EQ(shaders.calls, (std::vector<std::string>{"value g_FirstVert 4 100", "value g_VertCount 4 130", "value g_Weight 4 1065353216",
                                                       "buffer 2 inOutMeshVertices 4", "buffer 2 inBlendShapeVertices 1", "dispatch 2 3x1x1"}));
}

TEST_F(ComputeSkinningTest, PoseUploadsEveryBoneAndTheLastReleaseFreesThePoses)
{
    Matrix4x4f matrices[3];
    SkinPoseData* poses = VX_NEW(SkinPoseData, kMemTempAlloc);
    poses->label = kMemTempAlloc;
    poses->bones = matrices;
    poses->boneCount = 3;
    poses->refCount = 2; // also held by the caller
    GfxComputeBuffer poseBuffer{9};
    device.UpdateComputeSkinPoseBuffer(&poseBuffer, poses);
    EXPECT_EQ(poses->refCount.load(), 1);
    device.UpdateComputeSkinPoseBuffer(&poseBuffer, poses); // the last reference: freed (the sanitizers check)
    EXPECT_EQ(device.Table({"SetComputeBufferData"}), (std::vector<std::string>{"SetComputeBufferData(9, ptr, 192, 0)", "SetComputeBufferData(9, ptr, 192, 0)"}));
}
} // namespace
