#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/ComputeGLES.h"
#include "Runtime/GfxDevice/opengles/DrawsGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDriverTest.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceOnMesaTest.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"

namespace
{
constexpr uint32_t kRawRandomWrite = 0x10;
constexpr uint32_t kCounterRandomWrite = 0x90;

// The device on the scriptable ES 3.2 driver at ES 3.1 AEP, where compute and images exist.
class ComputeGLESTest : public GLESDriverTest
{
protected:
    std::unique_ptr<GfxDeviceGLES> device;
    std::vector<GfxBuffer*> buffers;

    void SetUp() override
    {
        GLESDriverTest::SetUp();
        driver.integers[GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS] = 8;
        driver.integers[GL_MAX_IMAGE_UNITS] = 8;
        driver.integers[GL_COMPILE_STATUS] = 1;
        driver.integers[GL_LINK_STATUS] = 1;
        driver.extensions = {"GL_OES_texture_view"};
        driver.alsoExported["glTextureViewOES"] = "glTextureView";
        device = std::make_unique<GfxDeviceGLES>();
        ASSERT_TRUE(device->Init(kGLContextLevelES31AEP, FakeGLES::Resolve));
        ASSERT_TRUE(GetGraphicsCaps().SupportsComputeShaders());
        driver.calls.clear();
    }
    void TearDown() override
    {
        for (GfxBuffer* buffer : buffers)
            device->DeleteBuffer(buffer);
        device.reset();
        GLESDriverTest::TearDown();
    }
    // A random-write buffer of 64 bytes with storage; its compute-buffer id.
    uint32_t MakeComputeBuffer(uint32_t flags = kRawRandomWrite)
    {
        GfxBufferDesc desc;
        desc.size = 64, desc.target = flags, desc.usage = 0;
        desc.computeBufferId = device->CreateComputeBufferID();
        GfxBuffer* buffer = device->CreateBuffer(desc);
        device->UpdateBuffer(buffer, nullptr, 0);
        buffers.push_back(buffer);
        return desc.computeBufferId;
    }
    int Barriers(GLbitfield bits) const { return int(std::count(driver.calls.begin(), driver.calls.end(), GLCall("glMemoryBarrier", {bits}))); }
    int AnyBarriers() const { return driver.CountCalls("glMemoryBarrier"); }
};

TEST_F(ComputeGLESTest, RandomWriteSlotsAboveSevenWarnAndASlotHoldsOneKind)
{
    device->SetRandomWriteTargetTexture(8, TextureID{5});
    device->SetRandomWriteTargetBuffer(-1, 3);
    EXPECT_EQ(Logged("Random write target index out of bounds", LogType_Warning), 2);
    EXPECT_FALSE(device->HasActiveRandomWriteTarget());

    device->SetRandomWriteTargetTexture(7, TextureID{5});
    EXPECT_TRUE(device->HasActiveRandomWriteTarget());
    device->SetRandomWriteTargetBuffer(2, 9);
    device->SetRandomWriteTargetTexture(2, TextureID{6});
    EXPECT_EQ(device->GetRandomWriteTexture(2).m_ID, 6);
    EXPECT_EQ(device->GetRandomWriteBuffer(2), 0u);
    device->ClearRandomWriteTargets();
    EXPECT_FALSE(device->HasActiveRandomWriteTarget());
    EXPECT_EQ(device->GetRandomWriteTexture(7).m_ID, 0);
}

TEST_F(ComputeGLESTest, ADispatchWritingABufferThenADrawReadingItIssuesTheStorageBarrierOnce)
{
    const uint32_t id = MakeComputeBuffer();
    GfxComputeProgram* program = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>("void main(){}"), 13);
    ASSERT_NE(program, nullptr);
    driver.calls.clear();

    GfxComputeArgs args;
    args.targets.push_back({id, 0, 0, -1});
    device->UpdateComputeResources(&args);
    device->DispatchComputeProgram(program, 4, 1, 1);
    // Never written before: the dispatch needs no barrier.
    EXPECT_EQ(AnyBarriers(), 0);
    EXPECT_TRUE(driver.Called(GLCall("glDispatchCompute", {4, 1, 1})));

    // A draw whose program lists one buffer reads it through random-write slot 0.
    const char source[] = "#version 300 es\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0); }\n#endif\n"
                          "#ifdef FRAGMENT\nout lowp vec4 c;\nvoid main() { c = vec4(1); }\n#endif\n";
    GpuProgramCreateInfo info;
    GlslGpuProgramGLES drawProgram(source, sizeof(source) - 1, info);
    GpuProgramParamTable table;
    table.buffers.push_back(BufferBinding{});
    GpuProgram* programs[kGlslStageCount] = {nullptr, &drawProgram};
    const GpuProgramParameters* tables[kGlslStageCount] = {nullptr, AsParameters(&table)};
    const uint8_t* values[kGlslStageCount] = {};
    device->SetShadersThreadable(programs, tables, values);
    device->SetRandomWriteTargetBuffer(0, id);
    driver.calls.clear();
    device->DrawNullGeometry(0, 3, 1);
    EXPECT_EQ(Barriers(GL_SHADER_STORAGE_BARRIER_BIT), 1) << ::testing::PrintToString(driver.calls);
    EXPECT_EQ(AnyBarriers(), 1);
    device->ClearRandomWriteTargets();
    driver.calls.clear();
    device->DrawNullGeometry(0, 3, 1);
    EXPECT_EQ(AnyBarriers(), 0);
    device->SetShadersThreadable(nullptr, nullptr, nullptr);

    device->DestroyComputeProgram(&program);
    EXPECT_EQ(program, nullptr);
}

TEST_F(ComputeGLESTest, ABufferNotWrittenSinceItsLastBarrierAddsNothingWhenBound)
{
    const uint32_t id = MakeComputeBuffer();
    GfxComputeProgram* program = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>("x"), 1);
    ASSERT_NE(program, nullptr);
    GfxComputeArgs write;
    write.targets.push_back({id, 0, 0, -1});
    device->UpdateComputeResources(&write);
    device->DispatchComputeProgram(program, 1, 1, 1);
    // Another barrier moves the epoch past the dispatch that wrote the buffer.
    MemoryBarriersGLES& barriers = device->GetBarriers();
    barriers.pending |= GL_UNIFORM_BARRIER_BIT;
    barriers.FlushPending(device->GetGL());
    GfxComputeArgs read;
    read.buffers.push_back({id, 1, -1});
    device->UpdateComputeResources(&read);
    EXPECT_EQ(barriers.pending, uint32_t(GL_SHADER_STORAGE_BARRIER_BIT));
    device->DispatchComputeProgram(program, 1, 1, 1);
    EXPECT_EQ(Barriers(GL_SHADER_STORAGE_BARRIER_BIT), 1);
    // Read again: no write since that barrier.
    device->UpdateComputeResources(&read);
    EXPECT_EQ(barriers.pending, 0u);
    device->DispatchComputeProgram(program, 1, 1, 1);
    EXPECT_EQ(Barriers(GL_SHADER_STORAGE_BARRIER_BIT), 1);
    device->DestroyComputeProgram(&program);
}

TEST_F(ComputeGLESTest, FlushingWithNothingPendingIssuesNothingAndKeepsEpochAndMask)
{
    MemoryBarriersGLES& barriers = device->GetBarriers();
    barriers.nextMask = kBarrierMaskDispatch;
    const uint64_t epoch = barriers.epoch;
    barriers.FlushPending(device->GetGL());
    EXPECT_EQ(AnyBarriers(), 0);
    EXPECT_EQ(barriers.epoch, epoch);
    EXPECT_EQ(barriers.nextMask, uint32_t(kBarrierMaskDispatch));

    // Pending bits outside the mask stay pending; the mask returns to the draw mask.
    barriers.pending = GL_COMMAND_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT;
    barriers.nextMask = kBarrierMaskDispatch;
    barriers.FlushPending(device->GetGL());
    EXPECT_EQ(Barriers(GL_TEXTURE_FETCH_BARRIER_BIT), 1);
    EXPECT_EQ(barriers.pending, uint32_t(GL_COMMAND_BARRIER_BIT));
    EXPECT_EQ(barriers.lastBarrier[kBarrierTextureFetch], epoch);
    EXPECT_EQ(barriers.epoch, epoch + 1);
    EXPECT_EQ(barriers.nextMask, uint32_t(kBarrierMaskDraw));

    // A barrier issued for one resource takes its bit out of the pending ones.
    barriers.pending |= GL_FRAMEBUFFER_BARRIER_BIT;
    barriers.IssueIfNewer(device->GetGL(), barriers.epoch + 5, kBarrierFramebuffer);
    EXPECT_EQ(Barriers(GL_FRAMEBUFFER_BARRIER_BIT), 1);
    EXPECT_EQ(barriers.pending, uint32_t(GL_COMMAND_BARRIER_BIT));
}

TEST_F(ComputeGLESTest, ADispatchIssuesOnlyTheBarriersComputeReads)
{
    GfxComputeProgram* program = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>("x"), 1);
    ASSERT_NE(program, nullptr);
    MemoryBarriersGLES& barriers = device->GetBarriers();
    barriers.pending = GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT | GL_ELEMENT_ARRAY_BARRIER_BIT | GL_FRAMEBUFFER_BARRIER_BIT | GL_UNIFORM_BARRIER_BIT |
                       GL_SHADER_STORAGE_BARRIER_BIT;
    driver.calls.clear();
    device->DispatchComputeProgram(program, 1, 1, 1);
    EXPECT_EQ(Barriers(GL_UNIFORM_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT), 1);
    EXPECT_EQ(barriers.pending, uint32_t(GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT | GL_ELEMENT_ARRAY_BARRIER_BIT | GL_FRAMEBUFFER_BARRIER_BIT));
    device->DestroyComputeProgram(&program);
}

TEST_F(ComputeGLESTest, AnIndirectDispatchNeedsTheCommandBarrierForArgumentsAShaderWrote)
{
    const uint32_t arguments = MakeComputeBuffer(kRawRandomWrite | kBufferIndirectArguments);
    GfxComputeProgram* program = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>("x"), 1);
    ASSERT_NE(program, nullptr);
    GfxComputeArgs write;
    write.targets.push_back({arguments, 0, 0, -1});
    device->UpdateComputeResources(&write);
    device->DispatchComputeProgram(program, 1, 1, 1);
    driver.calls.clear();
    GfxComputeArgs read;
    read.buffers.push_back({arguments, 0x7FFFFFFF, -1});
    device->UpdateComputeResources(&read);
    device->DispatchComputeProgramIndirect(program, arguments, 16);
    // The dispatch mask has no command bit: only the storage bit goes out now.
    EXPECT_EQ(Barriers(GL_SHADER_STORAGE_BARRIER_BIT), 1);
    EXPECT_EQ(device->GetBarriers().pending, uint32_t(GL_COMMAND_BARRIER_BIT));
    EXPECT_EQ(driver.CountCalls("glDispatchComputeIndirect"), 1);
    device->DestroyComputeProgram(&program);
}

TEST_F(ComputeGLESTest, ComputeUniformsWarnOnExcessAndRefuseShortData)
{
    GfxComputeProgram* program = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>("x"), 1);
    ASSERT_NE(program, nullptr);
    const float values[5] = {1, 2, 3, 4, 5};
    ComputeUniformInfo info; // float4, array of 1
    info.location = 3;
    driver.calls.clear();
    device->SetComputeUniform(program, info, 20, values);
    EXPECT_EQ(Logged("ComputeShader: Trying to set uniform with 5 elements whereas only 4 were expected. The excess data is being discarded.",
                     LogType_Warning),
              1);
    EXPECT_TRUE(driver.Called("glProgramUniform4fv(" + std::to_string(program->name) + ", 3, 1, ptr)")) << ::testing::PrintToString(driver.calls);
    driver.calls.clear();
    device->SetComputeUniform(program, info, 12, values);
    EXPECT_EQ(Logged("ComputeShader: Trying to set uniform with 3 elements whereas 4 were expected. Could not set uniform.", LogType_Error), 1);
    EXPECT_TRUE(driver.calls.empty());

    // Matrices: columns × components pick the setter; one column of one component has none left.
    const struct
    {
        int32_t kind, components, columns;
        const char* setter;
    } cases[] = {{0, 3, 1, "glProgramUniform3fv"}, {0, 3, 2, "glProgramUniformMatrix2x3fv"}, {0, 2, 4, "glProgramUniformMatrix4x2fv"}, {0, 4, 4, "glProgramUniformMatrix4fv"}, {1, 2, 1, "glProgramUniform2iv"}, {5, 4, 1, "glProgramUniform4uiv"}};
    const float matrix[16] = {};
    for (const auto& c : cases)
    {
        ComputeUniformInfo shape;
        shape.kind = c.kind, shape.location = 1, shape.components = c.components, shape.columns = c.columns;
        driver.calls.clear();
        device->SetComputeUniform(program, shape, uint32_t(c.components * c.columns * 4), matrix);
        EXPECT_EQ(driver.CountCalls(c.setter), 1) << c.setter;
    }
    ComputeUniformInfo noSetter;
    noSetter.components = 1, noSetter.columns = 2;
    driver.calls.clear();
    device->SetComputeUniform(program, noSetter, 8, matrix);
    EXPECT_TRUE(driver.calls.empty());
    device->DestroyComputeProgram(&program);
}

TEST_F(ComputeGLESTest, BuffersAreCopiedWholeOnlyBetweenEqualSizes)
{
    MakeComputeBuffer();
    MakeComputeBuffer();
    GfxBufferDesc desc;
    desc.size = 32, desc.target = kRawRandomWrite, desc.usage = 0;
    desc.computeBufferId = device->CreateComputeBufferID();
    GfxBuffer* small = device->CreateBuffer(desc);
    device->UpdateBuffer(small, nullptr, 0);
    buffers.push_back(small);
    driver.calls.clear();
    device->CopyBuffer(buffers[0], small);
    device->CopyBuffer(buffers[0], nullptr);
    EXPECT_EQ(driver.CountCalls("glCopyBufferSubData"), 0);
    device->CopyBuffer(buffers[0], buffers[1]);
    ASSERT_EQ(driver.CountCalls("glCopyBufferSubData"), 1);
    for (const std::string& call : driver.calls)
    {
        if (call.rfind("glCopyBufferSubData(", 0) == 0)
        {
            EXPECT_NE(call.find(", 0, 0, 64)"), std::string::npos) << call;
        }
    }
}

TEST_F(ComputeGLESTest, ALinkFailureLogsAndAnswersNull)
{
    driver.integers[GL_LINK_STATUS] = 0;
    EXPECT_EQ(device->CreateComputeProgram(reinterpret_cast<const uint8_t*>("x"), 1), nullptr);
    EXPECT_EQ(Logged("ERROR: Unable to link compute shader!", LogType_Error), 1);
}

TEST_F(ComputeGLESTest, AnSRGBTextureBindsAsAnImageOnlyThroughALinearView)
{
    TextureRecordGLES* record = device->GetOrCreateTextureRecord(TextureID{40});
    record->name = 77, record->internalFormat = GL_SRGB8_ALPHA8;
    GetGraphicsCaps().gles.hasTextureViews = false;
    device->SetRandomWriteTargetTexture(0, TextureID{40});
    device->BindRandomWriteTargets(nullptr);
    EXPECT_EQ(driver.CountCalls("glBindImageTexture"), 0);

    GetGraphicsCaps().gles.hasTextureViews = true;
    device->BindRandomWriteTargets(nullptr);
    ASSERT_NE(record->linearView, 0u);
    EXPECT_TRUE(driver.Called(GLCall("glBindImageTexture", {0, record->linearView, 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_RGBA8})))
        << ::testing::PrintToString(driver.calls);
    EXPECT_EQ(driver.CountCalls("glTextureView"), 1);
    device->BindRandomWriteTargets(nullptr);
    EXPECT_EQ(driver.CountCalls("glTextureView"), 1);
    // The second bind of the image it wrote waits for the first.
    EXPECT_EQ(Barriers(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT), 1);
    device->DeleteTexture(TextureID{40});
}

TEST_F(ComputeGLESTest, AnUploadWaitsOnlyForATextureAShaderWrote)
{
    const uint8_t texel[4] = {1, 2, 3, 4};
    GfxTextureUpload upload;
    upload.data = texel, upload.size = 4, upload.width = upload.height = 1, upload.format = int32_t(kFormatR8G8B8A8_UNorm);
    device->UploadTexture2D(TextureID{41}, upload);
    EXPECT_EQ(AnyBarriers(), 0);

    GfxComputeProgram* program = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>("x"), 1);
    ASSERT_NE(program, nullptr);
    GfxComputeArgs args;
    args.targets.push_back({41, 0x80000000u | 2u, 0, -1});
    device->UpdateComputeResources(&args);
    device->DispatchComputeProgram(program, 1, 1, 1);
    driver.calls.clear();
    device->UploadTexture2D(TextureID{41}, upload);
    EXPECT_EQ(Barriers(GL_TEXTURE_UPDATE_BARRIER_BIT), 1);
    EXPECT_EQ(AnyBarriers(), 1);
    EXPECT_EQ(device->GetBarriers().pending, 0u);
    device->DestroyComputeProgram(&program);
    device->DeleteTexture(TextureID{41});
}

TEST_F(ComputeGLESTest, ComputeConstantBuffersUploadDirtyOnesAndBindEveryOne)
{
    const uint32_t sizes[2] = {16, 32};
    uint32_t ids[2] = {};
    device->CreateComputeConstantBuffers(2, sizes, ids);
    ASSERT_NE(ids[0], 0u);
    ASSERT_NE(ids[1], ids[0]);
    uint8_t data[64] = {};
    const uint32_t offsets[2] = {0, 16};
    const int32_t bindings[2] = {3, -1};
    driver.calls.clear();
    device->UpdateComputeConstantBuffers(2, ids, 3, data, sizes, offsets, bindings);
    EXPECT_EQ(driver.CountCalls("glBindBufferBase"), 1);
    const int uploads = driver.CountCalls("glBufferData") + driver.CountCalls("glBufferSubData");
    EXPECT_GE(uploads, 1);
    // The first is clean now and the second has no binding: nothing more is uploaded.
    device->UpdateComputeConstantBuffers(2, ids, 2, data, sizes, offsets, bindings);
    EXPECT_EQ(driver.CountCalls("glBufferData") + driver.CountCalls("glBufferSubData"), uploads);
    device->DestroyComputeConstantBuffers(2, ids);
    EXPECT_EQ(ids[0], 0u);
    EXPECT_EQ(ids[1], 0u);

    GetGraphicsCaps().shaderCaps &= ~uint32_t(GraphicsCaps::kShaderCapsCompute);
    ids[0] = ids[1] = 99;
    device->CreateComputeConstantBuffers(2, sizes, ids);
    EXPECT_EQ(ids[0], 0u);
    EXPECT_EQ(ids[1], 0u);
    EXPECT_EQ(device->CreateComputeProgram(reinterpret_cast<const uint8_t*>("x"), 1), nullptr);
}

// Reflection, as the GL would report it, merged into a kernel's record.
TEST(ComputeReflectionMergeTest, AFullResolveListsWhatWasReflectedAndAnUpdateOnlyRebindsByName)
{
    GpuProgramParamTable reflected;
    reflected.values.push_back(ValueParameter{});
    reflected.values[0].nameId = 50;
    ConstantBuffer block;
    block.nameId = 60, block.binding = 2, block.size = 32;
    block.values.push_back(ValueParameter{});
    reflected.constantBuffers.push_back(block);
    reflected.buffers.push_back(BufferBinding{70, 1, 0, 8});
    reflected.textures.push_back(TextureParameter{80, 0});
    reflected.textures.push_back(TextureParameter{81, 1});
    reflected.images.push_back(ImageBinding{90, 2});

    ComputeProgramInfo info;
    std::vector<ConstantBuffer> descriptions;
    std::vector<ValueParameter> loose;
    GfxComputeResolveRequest request{&info, &descriptions, &loose, false};
    const uint32_t groups[3] = {8, 4, 1};
    MergeComputeReflection(reflected, groups, request);
    ASSERT_EQ(info.constantBuffers.size(), 1u);
    EXPECT_EQ(info.constantBuffers[0].binding, 2);
    EXPECT_EQ(info.constantBuffers[0].size, 32);
    ASSERT_EQ(descriptions.size(), 1u);
    EXPECT_EQ(descriptions[0].values.size(), 1u);
    EXPECT_EQ(loose.size(), 1u);
    ASSERT_EQ(info.buffers.size(), 1u);
    EXPECT_EQ(info.buffers[0].binding, 1);
    EXPECT_EQ(info.buffers[0].counterOffset, 8);
    ASSERT_EQ(info.textures.size(), 2u);
    EXPECT_EQ(info.textures[1].nameId, 81);
    EXPECT_EQ(info.textures[1].secondId, -1);
    EXPECT_EQ(info.textureBindings[1].sampler, -1);
    ASSERT_EQ(info.images.size(), 1u);
    EXPECT_EQ(info.images[0].binding, 2);
    EXPECT_EQ(info.workGroupSize[0], 8u);

    // The kernel's record, with the unit's upper half in use; a relink moved everything.
    info.textures[0].unit |= 0x30000;
    info.images.push_back({71, 0, 5, 0, 1, 4}); // a storage buffer the shader lists as an image
    GpuProgramParamTable relinked;
    relinked.buffers.push_back(BufferBinding{70, 3, -1, -1});
    relinked.buffers.push_back(BufferBinding{71, 6, 2, 0});
    relinked.buffers.push_back(BufferBinding{72, 7, -1, -1}); // in neither list
    relinked.textures.push_back(TextureParameter{80, 5});
    relinked.images.push_back(ImageBinding{90, 4});
    GfxComputeResolveRequest update{&info, &descriptions, &loose, true};
    MergeComputeReflection(relinked, groups, update);
    EXPECT_TRUE(info.constantBuffers.empty());
    ASSERT_EQ(info.buffers.size(), 1u);
    EXPECT_EQ(info.buffers[0].binding, 3);
    EXPECT_EQ(info.buffers[0].counterBinding, -1);
    EXPECT_EQ(info.buffers[0].counterOffset, -1);
    // Sampler 81 is gone from the program: its entries go, the other keeps its place.
    ASSERT_EQ(info.textures.size(), 1u);
    EXPECT_EQ(info.textures[0].nameId, 80);
    EXPECT_EQ(info.textures[0].unit, 0x30005);
    ASSERT_EQ(info.textureBindings.size(), 1u);
    EXPECT_EQ(info.textureBindings[0].unit, 5);
    ASSERT_EQ(info.images.size(), 2u);
    EXPECT_EQ(info.images[0].binding, 4);
    EXPECT_EQ(info.images[1].binding, 6);
    EXPECT_EQ(info.images[1].counterBinding, 2);
    EXPECT_EQ(info.images[1].counterOffset, 0);
}

// ---- On the host's GL, at ES 3.1 AEP ----

class ComputeGLESOnMesaTest : public GfxDeviceGLESOnMesaTest
{
protected:
    std::vector<GfxBuffer*> buffers;

    ComputeGLESOnMesaTest() { atES31AEP = true; }
    void SetUp() override
    {
        GfxDeviceGLESOnMesaTest::SetUp();
        ASSERT_EQ(device->GetApiLevel(), kGLContextLevelES31AEP);
    }
    void TearDown() override
    {
        for (GfxBuffer* buffer : buffers)
            device->DeleteBuffer(buffer);
        GfxDeviceGLESOnMesaTest::TearDown();
    }
    uint32_t MakeComputeBuffer(uint32_t flags, uint32_t size)
    {
        GfxBufferDesc desc;
        desc.size = size, desc.target = flags, desc.usage = 0;
        desc.computeBufferId = device->CreateComputeBufferID();
        GfxBuffer* buffer = device->CreateBuffer(desc);
        device->UpdateBuffer(buffer, nullptr, 0);
        buffers.push_back(buffer);
        return desc.computeBufferId;
    }
    GfxComputeProgram* Compile(const char* source)
    {
        return gles().CreateComputeProgram(reinterpret_cast<const uint8_t*>(source), uint32_t(std::strlen(source)));
    }
};

TEST_F(ComputeGLESOnMesaTest, ADispatchWritesAStorageBufferThatReadsBackAsComputed)
{
    GfxComputeProgram* program = Compile("#version 310 es\nlayout(local_size_x = 16) in;\n"
                                         "layout(std430, binding = 1) buffer Out { uint values[]; };\n"
                                         "uniform uint scale;\n"
                                         "void main() { uint i = gl_GlobalInvocationID.x; values[i] = i * scale + 1u; }\n");
    ASSERT_NE(program, nullptr);
    const uint32_t id = MakeComputeBuffer(kRawRandomWrite, 64 * 4);
    ComputeUniformInfo scale;
    scale.kind = 5, scale.components = 1;
    scale.location = gles().GetGL().glGetUniformLocation(program->name, "scale");
    const uint32_t three = 3;
    gles().SetComputeUniform(program, scale, 4, &three);
    GfxComputeArgs args;
    args.targets.push_back({id, 1, 0, -1});
    gles().UpdateComputeResources(&args);
    gles().DispatchComputeProgram(program, 4, 1, 1);
    uint32_t values[64] = {};
    gles().GetComputeBufferData(id, values, sizeof(values), 0);
    int wrong = 0;
    for (uint32_t i = 0; i < 64; ++i)
        wrong += values[i] != i * 3 + 1;
    EXPECT_EQ(wrong, 0) << values[0] << " " << values[1] << " " << values[63];
    EXPECT_EQ(gles().GetGL().glGetError(), GLenum(GL_NO_ERROR));
    gles().DestroyComputeProgram(&program);
}

TEST_F(ComputeGLESOnMesaTest, TwoBuffersBoundAlternatelyAtOneCounterOffsetKeepTheirOwnCounts)
{
    const uint32_t a = MakeComputeBuffer(kCounterRandomWrite, 16);
    const uint32_t b = MakeComputeBuffer(kCounterRandomWrite, 16);
    const uint32_t counts = MakeComputeBuffer(kRawRandomWrite, 16);
    gles().SetComputeBufferCounterValue(a, 5);
    gles().SetComputeBufferCounterValue(b, 9);
    const int64_t atPointZeroOffsetZero = 0;
    gles().BindComputeBuffer(a, 0, atPointZeroOffsetZero, false, false);
    gles().BindComputeBuffer(b, 1, atPointZeroOffsetZero, false, false);
    gles().BindComputeBuffer(a, 0, atPointZeroOffsetZero, false, false);
    gles().CopyComputeBufferCount(a, counts, 0);
    gles().CopyComputeBufferCount(b, counts, 4);
    uint32_t values[4] = {1, 1, 1, 1};
    gles().GetComputeBufferData(counts, values, 16, 0);
    EXPECT_EQ(values[0], 5u);
    EXPECT_EQ(values[1], 9u);
    EXPECT_EQ(gles().GetGL().glGetError(), GLenum(GL_NO_ERROR));
}
TEST_F(ComputeGLESOnMesaTest, ResolvingAKernelListsItsBlocksBuffersSamplersAndImagesAsTheProgramBindsThem)
{
    InitializeFastPropertyNames();
    GfxComputeProgram* program = Compile("#version 310 es\nlayout(local_size_x = 8, local_size_y = 2) in;\n"
                                         "layout(std140, binding = 3) uniform Params { vec4 tint; float gain; };\n"
                                         "layout(std430, binding = 2) buffer Data { float values[]; };\n"
                                         "layout(binding = 1) uniform highp sampler2D source;\n"
                                         "layout(rgba8, binding = 4) writeonly uniform highp image2D target;\n"
                                         "uniform float loose;\n"
                                         "void main() {\n"
                                         "  ivec2 p = ivec2(gl_GlobalInvocationID.xy);\n"
                                         "  vec4 c = texelFetch(source, p, 0) * tint * gain * loose;\n"
                                         "  values[p.x] = c.x;\n"
                                         "  imageStore(target, p, c);\n"
                                         "}\n");
    ASSERT_NE(program, nullptr);
    ComputeProgramInfo info;
    std::vector<ConstantBuffer> descriptions;
    std::vector<ValueParameter> loose;
    GfxComputeResolveRequest request{&info, &descriptions, &loose, false};
    gles().ResolveComputeProgramResources(program, &request);
    EXPECT_EQ(info.workGroupSize[0], 8u);
    EXPECT_EQ(info.workGroupSize[1], 2u);
    EXPECT_EQ(info.workGroupSize[2], 1u);
    ASSERT_EQ(info.constantBuffers.size(), 1u);
    EXPECT_EQ(info.constantBuffers[0].nameId, ResolveFastPropertyName("Params").index);
    // Bindings as the GL program has them once resolved (reflection may assign its own).
    GLWrapperGLES& gl = gles().GetGL();
    GLint blockBinding = -1, samplerUnit = -1;
    gl.glGetActiveUniformBlockiv(program->name, gl.glGetUniformBlockIndex(program->name, "Params"), GL_UNIFORM_BLOCK_BINDING, &blockBinding);
    gl.glGetUniformiv(program->name, gl.glGetUniformLocation(program->name, "source"), &samplerUnit);
    EXPECT_EQ(info.constantBuffers[0].binding, blockBinding);
    EXPECT_GE(info.constantBuffers[0].size, 20); // a vec4 and a float
    ASSERT_EQ(descriptions.size(), 1u);
    EXPECT_EQ(descriptions[0].values.size(), 2u);
    ASSERT_EQ(loose.size(), 1u);
    EXPECT_EQ(loose[0].nameId, ResolveFastPropertyName("loose").index);
    ASSERT_EQ(info.buffers.size(), 1u);
    EXPECT_EQ(info.buffers[0].nameId, ResolveFastPropertyName("Data").index);
    EXPECT_EQ(info.buffers[0].binding, 2);
    ASSERT_EQ(info.textures.size(), 1u);
    EXPECT_EQ(info.textures[0].nameId, ResolveFastPropertyName("source").index);
    EXPECT_EQ(info.textures[0].unit & 0xFFFF, samplerUnit);
    ASSERT_EQ(info.images.size(), 1u);
    EXPECT_EQ(info.images[0].nameId, ResolveFastPropertyName("target").index);
    EXPECT_EQ(info.images[0].binding, 4);

    // Update only: the record keeps its entries, constant buffers are listed afresh.
    GfxComputeResolveRequest update{&info, &descriptions, &loose, true};
    gles().ResolveComputeProgramResources(program, &update);
    EXPECT_EQ(info.constantBuffers.size(), 1u);
    EXPECT_EQ(info.buffers.size(), 1u);
    ASSERT_EQ(info.textures.size(), 1u);
    EXPECT_EQ(info.textures[0].unit & 0xFFFF, samplerUnit);
    EXPECT_EQ(descriptions.size(), 1u);
    gles().DestroyComputeProgram(&program);
    CleanupFastPropertyNames();
}
} // namespace
