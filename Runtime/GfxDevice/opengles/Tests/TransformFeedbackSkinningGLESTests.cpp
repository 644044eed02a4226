#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <vector>
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDriverTest.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceOnMesaTest.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"

namespace
{
constexpr uint64_t kRunNow = uint64_t(1) << 32;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(SkinningShaderTextTest, TheHeaderFollowsTheContextKind)
{
    const std::string es = BuildSkinningVertexShader(1, 2, TFMethod::kUniformArray, 16, true);
    EXPECT_EQ(es.rfind("#version 300 es\n\nconst int max_bone_count = 16;\nconst highp float max_bone_count_inv", 0), 0u) << es;
    EXPECT_FALSE(Contains(es, "#extension"));
    const std::string desktop = BuildSkinningVertexShader(1, 2, TFMethod::kUniformArray, 16, false);
    EXPECT_EQ(desktop.rfind("#version 150\n\n#extension GL_ARB_explicit_attrib_location : enable\nconst int max_bone_count = 16;\nconst float", 0), 0u)
        << desktop;
}

TEST(SkinningShaderTextTest, InputsAreDeclaredInTheOrderTheirChannelsAreBound)
{
    const std::string one = BuildSkinningVertexShader(1, 1, TFMethod::kUniformArray, 8, true);
    EXPECT_TRUE(Contains(one, "layout(location=1) in highp float in_boneIndices;\n")) << one;
    EXPECT_FALSE(Contains(one, "in_boneWeights"));
    EXPECT_TRUE(Contains(one, " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n"));

    // Position, normal, tangent, then the bone channels: the tangent is read from its own stream.
    const std::string all = BuildSkinningVertexShader(7, 4, TFMethod::kUniformBuffer, 8, true);
    const char* expected[] = {"layout(location=0) in vec3 in_vertex;\n", "layout(location=1) in vec3 in_normal;\n",
                              "layout(location=2) in vec4 in_tangent;\n", "layout(location=3) in vec4 in_boneIndices;\n",
                              "layout(location=4) in vec4 in_boneWeights;\n"};
    size_t at = 0;
    for (const char* line : expected)
    {
        const size_t found = all.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << all;
        at = found;
    }
    EXPECT_TRUE(Contains(all, "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n"));
    EXPECT_TRUE(Contains(all, "\tif(in_boneWeights.w > 0.0)\n\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.w) * in_boneWeights.w;\n"));
    EXPECT_TRUE(Contains(BuildSkinningVertexShader(1, 2, TFMethod::kTexture, 8, true), "uniform sampler2D bones;\n"));
}

TEST(SkinningShaderTextTest, TheProgramKeyPacksFlagsBonesMethodAndCapacity)
{
    EXPECT_EQ(SkinningProgramKey(7, 4, TFMethod::kTexture, 16), 7u + 4u * 0x10000u + 2u * 0x80000u + 16ull * 0x2000000u);
}

// The device on the scriptable driver at ES 3.0 with GPU skinning switched on.
class SkinningGLESTest : public GLESDriverTest
{
protected:
    std::unique_ptr<GfxDeviceGLES> device;
    std::vector<GfxBuffer*> buffers;
    std::vector<SkinPoseBuffer*> poses;

    void SetUp() override
    {
        GLESDriverTest::SetUp();
        driver.integers[GL_COMPILE_STATUS] = 1;
        driver.integers[GL_LINK_STATUS] = 1;
        driver.integers[GL_MAX_VERTEX_UNIFORM_COMPONENTS] = 1024;
        driver.integers[GL_MAX_UNIFORM_BLOCK_SIZE] = 16384;
        driver.integers[GL_MAX_UNIFORM_BUFFER_BINDINGS] = 24;
        device = std::make_unique<GfxDeviceGLES>();
        ASSERT_TRUE(device->Init(kGLContextLevelES30, FakeGLES::Resolve));
        GetGraphicsCaps().gpuSkinningCaps |= 1;
        driver.calls.clear();
    }
    void TearDown() override
    {
        for (SkinPoseBuffer* pose : poses)
            device->DeleteSkinPoseBuffer(pose);
        for (GfxBuffer* buffer : buffers)
            device->DeleteBuffer(buffer);
        device.reset();
        GLESDriverTest::TearDown();
    }
    TransformFeedbackSkinPoseBuffer* Pose(int32_t bones)
    {
        SkinPoseBuffer* pose = device->CreateSkinPoseBuffer();
        poses.push_back(pose);
        std::vector<Matrix4x4f> matrices(size_t(std::max(bones, 1)));
        for (int32_t b = 0; b < bones; ++b)
            for (int32_t i = 0; i < 16; ++i)
                matrices[size_t(b)].GetPtr()[i] = float(b * 16 + i);
        device->UpdateSkinPoseBuffer(pose, matrices.data(), bones);
        return static_cast<TransformFeedbackSkinPoseBuffer*>(pose);
    }
    GfxBuffer* Buffer(uint32_t size)
    {
        GfxBufferDesc desc;
        desc.size = size, desc.target = kBufferVertex, desc.usage = 0;
        GfxBuffer* buffer = device->CreateBuffer(desc);
        device->UpdateBuffer(buffer, nullptr, 0);
        buffers.push_back(buffer);
        return buffer;
    }
    GfxSkinArgs Request(TransformFeedbackSkinPoseBuffer* pose, GfxBuffer* source, GfxBuffer* destination, uint64_t flags)
    {
        GfxSkinArgs args;
        args.streams[0] = {source, 16};
        args.streamCount = 1;
        args.poseBuffer = pose;
        args.destination = destination;
        args.vertexCount = 4;
        args.bonesPerVertex = 1;
        args.layout.channels[0] = {0, 0, 0, 3};
        args.layout.channels[5] = {0, 12, 0, 1};
        args.flags = flags;
        return args;
    }
};

TEST_F(SkinningGLESTest, ThirteenBonesReserveSixteenAndTheRowsOfEachMatrix)
{
    TransformFeedbackSkinPoseBuffer* pose = Pose(13);
    EXPECT_EQ(pose->boneCapacity, 16);
    ASSERT_NE(pose->method, nullptr);
    EXPECT_EQ(pose->method->GetKind(), TFMethod::kUniformArray);
    GfxSkinArgs args = Request(pose, Buffer(64), Buffer(48), 1 | kRunNow);
    device->SkinOnGPU(&args);
    // 16 bones × 12 floats as vec4s; bone 0's first row is elements (0,0) (0,1) (0,2) (0,3): 0, 4, 8, 12.
    bool found = false;
    for (const std::string& call : driver.calls)
        found |= call.rfind("glUniform4fv(", 0) == 0 && Contains(call, ", 48, 0, 4, 8, 12)");
    EXPECT_TRUE(found) << ::testing::PrintToString(driver.calls);
    EXPECT_TRUE(driver.Called(GLCall("glEnable", {GL_RASTERIZER_DISCARD})));
    EXPECT_TRUE(driver.Called(GLCall("glDisable", {GL_RASTERIZER_DISCARD})));
    EXPECT_EQ(GetQueuedSkinningCount(), 0u);
}

TEST_F(SkinningGLESTest, TheMethodFollowsTheBoneCountAndTheLimits)
{
    // (1024 / 4 - 10) / 3 = 82: 80 bones fit a uniform array, 88 do not.
    EXPECT_EQ(Pose(80)->method->GetKind(), TFMethod::kUniformArray);
    EXPECT_EQ(Pose(81)->method->GetKind(), TFMethod::kUniformBuffer);
    EXPECT_EQ(Pose(88)->method->GetKind(), TFMethod::kUniformBuffer);
    // (1000 / 4 - 10) / 3 = 80: a capacity of exactly the limit no longer fits the array.
    GetGraphicsCapsGLES().maxVertexUniformComponents = 1000;
    EXPECT_EQ(Pose(72)->method->GetKind(), TFMethod::kUniformArray);
    EXPECT_EQ(Pose(80)->method->GetKind(), TFMethod::kUniformBuffer);
    GetGraphicsCapsGLES().maxVertexUniformComponents = 1024;
    GetGraphicsCaps().gles.hasUniformBuffers = false;
    EXPECT_EQ(Pose(88)->method->GetKind(), TFMethod::kTexture);

    // A count within the capacity keeps the method; one beyond what it accepts replaces it.
    TransformFeedbackSkinPoseBuffer* pose = Pose(13);
    const TFMethod* before = pose->method.get();
    const Matrix4x4f bones[16] = {};
    device->UpdateSkinPoseBuffer(pose, bones, 16);
    EXPECT_EQ(pose->method.get(), before);
    std::vector<Matrix4x4f> many(100);
    device->UpdateSkinPoseBuffer(pose, many.data(), 100);
    EXPECT_EQ(pose->boneCapacity, 104);
    EXPECT_EQ(pose->method->GetKind(), TFMethod::kTexture);

    GetGraphicsCaps().gpuSkinningCaps &= ~1u;
    EXPECT_EQ(device->CreateSkinPoseBuffer(), nullptr);
}

TEST_F(SkinningGLESTest, RequestsOfOneProgramRunInTheOrderQueued)
{
    TransformFeedbackSkinPoseBuffer* pose = Pose(4);
    GfxBuffer* source = Buffer(64);
    GfxBuffer* first = Buffer(48);
    GfxBuffer* second = Buffer(48);
    GfxSkinArgs a = Request(pose, source, first, 1);
    GfxSkinArgs b = Request(pose, source, second, 1 | kRunNow);
    device->SkinOnGPU(&a);
    EXPECT_EQ(GetQueuedSkinningCount(), 1u);
    EXPECT_EQ(driver.CountCalls("glBeginTransformFeedback"), 0);
    device->SkinOnGPU(&b);
    EXPECT_EQ(GetSkinningProgramCount(), 1u);
    const std::string bindFirst = GLCall("glBindBufferBase", {GL_TRANSFORM_FEEDBACK_BUFFER, 0, static_cast<BufferGLES*>(first)->GetData()->GetName()});
    const std::string bindSecond = GLCall("glBindBufferBase", {GL_TRANSFORM_FEEDBACK_BUFFER, 0, static_cast<BufferGLES*>(second)->GetData()->GetName()});
    const auto at = [&](const std::string& call) { return std::find(driver.calls.begin(), driver.calls.end(), call) - driver.calls.begin(); };
    ASSERT_LT(size_t(at(bindSecond)), driver.calls.size()) << ::testing::PrintToString(driver.calls);
    EXPECT_LT(at(bindFirst), at(bindSecond));
    EXPECT_EQ(driver.CountCalls("glBeginTransformFeedback"), 2);
}

// A lost context took the programs along: the next skinning builds its program again.
TEST_F(SkinningGLESTest, ALostContextForgetsTheSkinningPrograms)
{
    GfxSkinArgs args = Request(Pose(4), Buffer(64), Buffer(48), 1 | kRunNow);
    device->SkinOnGPU(&args);
    ASSERT_EQ(GetSkinningProgramCount(), 1u);
    ScriptedMainContext shell;
    shell.lost = true;
    {
        ScopedSlotInstall<IMainContextGLES> install(gMainContextGLES, &shell);
        EXPECT_TRUE(device->HandleInvalidState());
    }
    EXPECT_EQ(GetSkinningProgramCount(), 0u);
    device->SkinOnGPU(&args);
    EXPECT_EQ(GetSkinningProgramCount(), 1u);
}

TEST_F(SkinningGLESTest, ACompileFailureDropsTheRequestAndTheNextOneTriesAgain)
{
    TransformFeedbackSkinPoseBuffer* pose = Pose(4);
    GfxSkinArgs args = Request(pose, Buffer(64), Buffer(48), 1);
    driver.integers[GL_COMPILE_STATUS] = 0;
    device->SkinOnGPU(&args);
    EXPECT_EQ(Printed("ERROR: Unable to compile Transform Feedback fragment shader!\n"), 1);
    EXPECT_EQ(GetQueuedSkinningCount(), 0u);
    driver.integers[GL_COMPILE_STATUS] = 1;
    driver.integers[GL_LINK_STATUS] = 0;
    device->SkinOnGPU(&args);
    EXPECT_EQ(Printed("ERROR: Unable to link Transform Feedback shader!\n"), 1);
    EXPECT_EQ(GetSkinningProgramCount(), 0u);
    driver.integers[GL_LINK_STATUS] = 1;
    device->SkinOnGPU(&args);
    EXPECT_EQ(GetSkinningProgramCount(), 1u);
    EXPECT_EQ(GetQueuedSkinningCount(), 1u);
    // A queued request whose destination goes is dropped, not run on freed memory.
    device->DeleteBuffer(buffers.back());
    buffers.pop_back();
    EXPECT_EQ(GetQueuedSkinningCount(), 0u);
    ReleaseSkinningPrograms(device->GetGL());
    EXPECT_EQ(GetSkinningProgramCount(), 0u);
}

// ---- On the host's GL ----

class SkinningGLESOnMesaTest : public GfxDeviceGLESOnMesaTest
{
protected:
    void SetUp() override
    {
        GfxDeviceGLESOnMesaTest::SetUp();
        GetGraphicsCaps().gpuSkinningCaps |= 1;
    }
};

// Each bone a rotation about z with its own scale and translation.
Matrix4x4f Bone(int32_t b)
{
    Matrix4x4f m;
    const float angle = 0.3f * float(b), scale = 1.0f + 0.1f * float(b);
    const float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
    float rows[3][4] = {{c, -s, 0, float(b)}, {s, c, 0, 2.0f * float(b)}, {0, 0, scale, -float(b)}};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            m.Get(r, k) = r < 3 ? rows[r][k] : (k == 3 ? 1.0f : 0.0f);
    return m;
}

TEST_F(SkinningGLESOnMesaTest, SkinnedPositionsNormalsAndTangentsEqualTheBlendComputedHere)
{
    constexpr int32_t kBones = 13, kVertices = 24;
    std::vector<Matrix4x4f> bones;
    for (int32_t b = 0; b < kBones; ++b)
        bones.push_back(Bone(b));
    // One interleaved stream: position 3, normal 3, tangent 4, bone indices 2, weights 2.
    struct Vertex
    {
        float position[3], normal[3], tangent[4], indices[2], weights[2];
    };
    std::vector<Vertex> vertices(kVertices);
    for (int32_t v = 0; v < kVertices; ++v)
    {
        const float t = float(v);
        vertices[size_t(v)] = {{t * 0.5f, 1.0f - t * 0.25f, 0.1f * t},
                               {0.0f, 0.6f, 0.8f},
                               {1.0f, 0.0f, 0.0f, v % 2 ? -1.0f : 1.0f},
                               {float(v % kBones), float((v * 5 + 3) % kBones)},
                               {0.25f + 0.02f * t, v == 7 ? 0.0f : 0.75f}};
    }
    GfxBufferDesc desc;
    desc.size = uint32_t(sizeof(Vertex) * kVertices), desc.target = kBufferVertex, desc.usage = 0;
    GfxBuffer* source = gles().CreateBuffer(desc);
    gles().UpdateBuffer(source, vertices.data(), desc.size);
    constexpr uint32_t kOut = 10; // position 3, normal 3, tangent 4
    desc.size = uint32_t(kOut * 4 * kVertices);
    GfxBuffer* destination = gles().CreateBuffer(desc);
    gles().UpdateBuffer(destination, nullptr, 0);

    SkinPoseBuffer* pose = gles().CreateSkinPoseBuffer();
    ASSERT_NE(pose, nullptr);
    gles().UpdateSkinPoseBuffer(pose, bones.data(), kBones);
    EXPECT_EQ(static_cast<TransformFeedbackSkinPoseBuffer*>(pose)->boneCapacity, 16);
    GfxSkinArgs args;
    args.streams[0] = {source, uint32_t(sizeof(Vertex))};
    args.streamCount = 1;
    args.poseBuffer = pose;
    args.destination = destination;
    args.vertexCount = kVertices;
    args.bonesPerVertex = 2;
    args.layout.channels[0] = {0, 0, 0, 3};
    args.layout.channels[1] = {0, 12, 0, 3};
    args.layout.channels[2] = {0, 24, 0, 4};
    args.layout.channels[5] = {0, 40, 0, 2};
    args.layout.channels[6] = {0, 48, 0, 2};
    args.flags = 7 | kRunNow;
    gles().SkinOnGPU(&args);

    DataBufferGLES* data = static_cast<BufferGLES*>(destination)->GetData();
    ASSERT_NE(data, nullptr);
    const auto* skinned = static_cast<const float*>(data->Map(0, desc.size, GL_MAP_READ_BIT));
    ASSERT_NE(skinned, nullptr);
    std::vector<float> got(skinned, skinned + kOut * kVertices);
    data->Unmap();
    EXPECT_EQ(gles().GetGL().glGetError(), GLenum(GL_NO_ERROR));

    int wrong = 0;
    for (int32_t v = 0; v < kVertices; ++v)
    {
        const Vertex& in = vertices[size_t(v)];
        const float sum = in.weights[0] + in.weights[1];
        float blend[3][4] = {};
        for (int k = 0; k < 2; ++k)
        {
            const float w = in.weights[k] / sum;
            if (k == 1 && w <= 0.0f)
                continue;
            const Matrix4x4f& m = bones[size_t(in.indices[k])];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    blend[r][c] += m.Get(r, c) * w;
        }
        float expected[kOut];
        for (int r = 0; r < 3; ++r)
        {
            expected[r] = blend[r][0] * in.position[0] + blend[r][1] * in.position[1] + blend[r][2] * in.position[2] + blend[r][3];
            expected[3 + r] = blend[r][0] * in.normal[0] + blend[r][1] * in.normal[1] + blend[r][2] * in.normal[2];
            expected[6 + r] = blend[r][0] * in.tangent[0] + blend[r][1] * in.tangent[1] + blend[r][2] * in.tangent[2];
        }
        expected[9] = in.tangent[3];
        for (uint32_t i = 0; i < kOut; ++i)
            if (std::fabs(got[size_t(v) * kOut + i] - expected[i]) > 1e-4f * (1.0f + std::fabs(expected[i])))
            {
                ++wrong;
                ADD_FAILURE() << "vertex " << v << " value " << i << ": " << got[size_t(v) * kOut + i] << " expected " << expected[i];
            }
    }
    EXPECT_EQ(wrong, 0);
    gles().DeleteSkinPoseBuffer(pose);
    gles().DeleteBuffer(source);
    gles().DeleteBuffer(destination);
}
} // namespace
