#include <cstring>
#include <functional>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Tests/FakeEngineAssemblies.h"
#include "Runtime/Shaders/Base/GfxDeviceRenderer.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLab/ComputeShader.h"
#include "Runtime/Shaders/ShaderLab/ComputeShaderBindings.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderLab/Tests/ShaderLabTestSupport.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

namespace
{
// The recording device, making a program for every kernel whose code is not "bad" and keeping
// what the shader hands it before a dispatch.
class ComputeRecordingDevice : public RecordingGfxDevice
{
public:
    GfxComputeProgram* CreateComputeProgram(const uint8_t* code, uint32_t size) override
    {
        RecordingGfxDevice::CreateComputeProgram(code, size);
        if (size == 3 && std::memcmp(code, "bad", 3) == 0)
            return nullptr;
        return reinterpret_cast<GfxComputeProgram*>(&tokens[made++ % 8]);
    }
    void DestroyComputeProgram(GfxComputeProgram** program) override
    {
        RecordingGfxDevice::DestroyComputeProgram(program);
        *program = nullptr;
    }
    void ResolveComputeProgramResources(GfxComputeProgram* program, GfxComputeResolveRequest* request) override
    {
        RecordingGfxDevice::ResolveComputeProgramResources(program, request);
        if (resolve)
            resolve(*request);
    }
    void CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, uint32_t* out) override
    {
        RecordingGfxDevice::CreateComputeConstantBuffers(count, sizes, out);
        for (int32_t i = 0; i < count; ++i)
        {
            out[i] = uint32_t(100 + i);
            bufferSizes.push_back(sizes[i]);
        }
    }
    void UpdateComputeConstantBuffers(int32_t count, const uint32_t* buffers, uint32_t dirtyMask, const uint8_t* data, const uint32_t* sizes,
                                      const uint32_t* offsets, const int32_t* bindings) override
    {
        RecordingGfxDevice::UpdateComputeConstantBuffers(count, buffers, dirtyMask, data, sizes, offsets, bindings);
        uploadedDirtyMask = dirtyMask;
        uploadedBindings.assign(bindings, bindings + count);
    }
    void UpdateComputeResources(const GfxComputeArgs* args) override
    {
        RecordingGfxDevice::UpdateComputeResources(args);
        resources = *args;
    }

    std::function<void(GfxComputeResolveRequest&)> resolve;
    std::vector<uint32_t> bufferSizes;
    uint32_t uploadedDirtyMask = 0;
    std::vector<int32_t> uploadedBindings;
    GfxComputeArgs resources;

private:
    uint64_t tokens[8] = {};
    int made = 0;
};

class ComputeShaderTest : public ShaderNamesTest
{
protected:
    void SetUp() override
    {
        ShaderNamesTest::SetUp();
        StartEngineParts();
        device.Caps().shaderCaps |= GraphicsCaps::kShaderCapsCompute;
        device.SetRenderer(kGfxRendererMetal);
        SetGfxDevice(&device);
        shader = static_cast<ComputeShader*>(Object::Produce(ComputeShader::GetTypeStatic(), ComputeShader::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default));
        shader->SetName("Sim");
    }
    void TearDown() override
    {
        shader->CleanupBeforeDestroy();
        DeleteObjectInternal(shader);
        SetGfxDevice(nullptr);
        ShaderNamesTest::TearDown();
    }

    ComputeShaderVariant& AddVariant(int32_t renderer, int32_t level)
    {
        ComputeShaderVariant& v = shader->GetVariants().emplace_back();
        v.targetRenderer = renderer;
        v.targetLevel = level;
        return v;
    }
    static ComputeShaderKernel& AddKernel(ComputeShaderVariant& v, const char* name, const char* code = "ok")
    {
        ComputeShaderKernel& k = v.kernels.emplace_back();
        k.name = Property(name);
        k.code.assign(reinterpret_cast<const uint8_t*>(code), reinterpret_cast<const uint8_t*>(code) + std::strlen(code));
        return k;
    }
    static void AddResource(dynamic_array<ComputeShaderResource>& list, const char* name, int32_t bindPoint, int32_t dimension = -1)
    {
        ComputeShaderResource& r = list.emplace_back();
        r.name = Property(name);
        r.bindPoint = bindPoint;
        r.texDimension = dimension;
    }
    static ComputeShaderCB& AddBuffer(ComputeShaderVariant& v, const char* name, int32_t byteSize)
    {
        ComputeShaderCB& cb = v.constantBuffers.emplace_back();
        cb.name = Property(name);
        cb.byteSize = byteSize;
        return cb;
    }
    static void AddParam(ComputeShaderCB& cb, const char* name, int32_t type, int32_t offset, int32_t rows, int32_t cols, int32_t arraySize = 0)
    {
        ComputeShaderParam& p = cb.params.emplace_back();
        p.name = Property(name);
        p.type = type, p.offset = offset, p.rowCount = rows, p.colCount = cols, p.arraySize = arraySize;
    }
    // A kernel "Step" binding buffer "Params" (16 bytes: float "_Gain", int "_Count" at 4)
    // and buffer "Other" (16 bytes: vector "_Tint"); reading "Input" and writing "Output".
    ComputeShaderVariant& Simulation()
    {
        ComputeShaderVariant& v = AddVariant(kGfxRendererMetal, 0);
        ComputeShaderKernel& k = AddKernel(v, "Step");
        AddResource(k.cbs, "Params", 3);
        AddResource(k.inBuffers, "Input", 1);
        AddResource(k.outBuffers, "Output", 2);
        ComputeShaderKernel& other = AddKernel(v, "Tint");
        AddResource(other.cbs, "Other", 0);
        ComputeShaderCB& params = AddBuffer(v, "Params", 16);
        AddParam(params, "_Gain", 0, 0, 1, 1);
        AddParam(params, "_Count", 1, 4, 1, 1);
        AddParam(AddBuffer(v, "Other", 16), "_Tint", 0, 0, 1, 4);
        return v;
    }
    float BlockFloat(uint32_t offset) const
    {
        float f;
        std::memcpy(&f, shader->GetConstantBlock().data() + offset, 4);
        return f;
    }
    int32_t BlockInt(uint32_t offset) const
    {
        int32_t i;
        std::memcpy(&i, shader->GetConstantBlock().data() + offset, 4);
        return i;
    }
    void BindStepBuffers()
    {
        shader->SetBufferParam(0, Property("Input"), 7, 0);
        shader->SetBufferParam(0, Property("Output"), 8, 0);
    }

    ComputeRecordingDevice device;
    ComputeShader* shader = nullptr;
};
} // namespace

TEST_F(ComputeShaderTest, TheRunningOpenGLDeviceFallsBackToTheHighestLowerLevelOfItsFamily)
{
    device.SetRenderer(kGfxRendererOpenGLES3x);
    const struct
    {
        int32_t deviceLevel;
        std::vector<int32_t> levels;
        int32_t chosen; // index among the variants; -1 the appended empty one
    } cases[] = {
        {3, {2, 4}, 0},
        {3, {3, 2}, 0},
        {3, {1, 2, 2}, 1},
        {3, {4, 5}, -1},
        {6, {2, 5}, 1},
        {2, {5}, -1},
    };
    for (const auto& c : cases)
    {
        device.Caps().gles.featureLevel = c.deviceLevel;
        shader->GetVariants().clear();
        for (int32_t level : c.levels)
            AddVariant(kGfxRendererOpenGLES3x, level);
        AddVariant(kGfxRendererMetal, 1);
        ComputeShaderVariant& chosen = shader->GetCompatibleVariant(kComputeRendererRunning, 0);
        if (c.chosen >= 0)
            EXPECT_EQ(&chosen, &shader->GetVariants()[size_t(c.chosen)]) << c.deviceLevel;
        else
        {
            EXPECT_EQ(shader->GetVariants().size(), c.levels.size() + 2) << c.deviceLevel;
            EXPECT_EQ(chosen.targetRenderer, kGfxRendererOpenGLES3x);
            EXPECT_EQ(chosen.targetLevel, c.deviceLevel);
            EXPECT_TRUE(chosen.kernels.empty());
        }
    }
    // An explicit renderer matches exactly; Metal takes its first variant whatever the level.
    shader->GetVariants().clear();
    AddVariant(kGfxRendererOpenGLES3x, 2);
    AddVariant(kGfxRendererMetal, 5);
    AddVariant(kGfxRendererMetal, 1);
    EXPECT_EQ(&shader->GetCompatibleVariant(kGfxRendererMetal, 1), &shader->GetVariants()[1]);
    EXPECT_EQ(shader->GetCompatibleVariant(kGfxRendererOpenGLES3x, 3).targetLevel, 3);
    EXPECT_EQ(shader->GetVariants().size(), 4u);
}

TEST_F(ComputeShaderTest, WithoutAVariantForTheDeviceAKernelIsNotFoundAndEveryCallFindsTheSameEmptyVariant)
{
    AddKernel(AddVariant(kGfxRendererOpenGLES3x, 3), "Main");
    shader->InitAfterLoad(0);
    EXPECT_EQ(shader->FindKernel(Property("Main")), -1);
    EXPECT_EQ(CountLogged("Kernel 'Main' not found"), 1);
    EXPECT_EQ(shader->FindKernel(Property("Main")), -1);
    EXPECT_EQ(shader->GetVariants().size(), 2u);
    EXPECT_EQ(shader->GetKernelCount(), 0);
}

TEST_F(ComputeShaderTest, LoadingLaysOutTheBuffersBackToBackAllDirtyAndListsWhatTheSheetMayFill)
{
    ComputeShaderVariant& v = Simulation();
    AddParam(AddBuffer(v, "Bones", 128), "_Bones", 0, 0, 4, 4, 2);
    shader->InitAfterLoad(0);
    ASSERT_EQ(shader->GetKernelCount(), 2);
    EXPECT_EQ(device.bufferSizes, (std::vector<uint32_t>{16, 16, 128}));
    EXPECT_EQ(shader->GetConstantBlock().size(), 160u);
    EXPECT_EQ(shader->GetDirtyMask(), 0x7u);
    const ComputeShaderKernelState& step = shader->GetKernelState(0);
    EXPECT_EQ(step.cbBindPoints[0], 3);
    EXPECT_EQ(step.cbBindPoints[1], -1);
    EXPECT_EQ(shader->GetKernelState(1).cbBindPoints[1], 0);
    const auto& defaults = shader->GetDefaultValues();
    ASSERT_EQ(defaults.size(), 4u);
    EXPECT_EQ(defaults.at(Property("_Gain").index).type, kShaderPropFloat);
    EXPECT_EQ(defaults.at(Property("_Tint").index).type, kShaderPropVector);
    EXPECT_EQ(defaults.at(Property("_Bones").index).type, kShaderPropMatrix);
    EXPECT_EQ(defaults.at(Property("_Bones").index).count, 2);
    EXPECT_EQ(device.Count("CreateComputeProgram"), 2);
}

TEST_F(ComputeShaderTest, AnUnchangedValueLeavesItsBufferCleanAndAChangeDirtiesOnlyItsOwn)
{
    Simulation();
    shader->InitAfterLoad(0);
    BindStepBuffers();
    const float gain = 0.5f;
    ASSERT_TRUE(shader->SetValueParam(Property("_Gain"), 4, &gain, 0));
    ASSERT_TRUE(shader->DispatchKernel(0, 1, 1, 1, nullptr));
    EXPECT_EQ(device.uploadedDirtyMask, 0x3u);
    EXPECT_EQ(shader->GetDirtyMask(), 0x2u); // only what the kernel binds is uploaded and cleaned

    shader->SetValueParam(Property("_Gain"), 4, &gain, 0);
    EXPECT_EQ(shader->GetDirtyMask(), 0x2u);
    const float tint[4] = {1, 2, 3, 4};
    shader->SetValueParam(Property("_Tint"), 16, tint, 0);
    EXPECT_EQ(shader->GetDirtyMask(), 0x2u);
    const float louder = 0.75f;
    shader->SetValueParam(Property("_Gain"), 4, &louder, 0);
    EXPECT_EQ(shader->GetDirtyMask(), 0x3u);
    EXPECT_EQ(BlockFloat(0), 0.75f);
    EXPECT_EQ(BlockFloat(16 + 8), 3.0f);
}

TEST_F(ComputeShaderTest, TheSheetFillsWhatWasNotSetAndConvertsFloatsForIntegerParameters)
{
    Simulation();
    shader->InitAfterLoad(0);
    ShaderStateContext context;
    context.properties.SetFloat(Property("_Count"), 0, 2.7f);
    context.properties.SetFloat(Property("_Gain"), 0, 9.0f);
    context.properties.SetBuffer(Property("Input"), 41, 0);
    context.properties.SetBuffer(Property("Output"), 42, 0);
    const float gain = 0.25f;
    shader->SetValueParam(Property("_Gain"), 4, &gain, 0);
    ASSERT_TRUE(shader->DispatchKernel(0, 2, 1, 1, &context));
    EXPECT_EQ(BlockInt(4), 2);
    EXPECT_EQ(BlockFloat(0), 0.25f); // set explicitly: not taken from the sheet
    ASSERT_EQ(device.resources.buffers.size(), 1u);
    EXPECT_EQ(device.resources.buffers[0].buffer, 41u);
    EXPECT_EQ(device.resources.buffers[0].binding, 1u);
    ASSERT_EQ(device.resources.targets.size(), 1u);
    EXPECT_EQ(device.resources.targets[0].id, 42u);
    EXPECT_EQ(device.uploadedBindings, (std::vector<int32_t>{3, -1}));
    EXPECT_EQ(device.Table({"SetComputeProgram", "UpdateComputeConstantBuffers", "UpdateComputeResources", "DispatchComputeProgram"}),
              (std::vector<std::string>{"SetComputeProgram(ptr)", "UpdateComputeConstantBuffers(2, ptr, 3, ptr, ptr, ptr, ptr)", "UpdateComputeResources(ptr)",
                                        "DispatchComputeProgram(ptr, 2, 1, 1)"}));
}

TEST_F(ComputeShaderTest, AUAVBoundAsATextureThenAsABufferIsValidatedAsABuffer)
{
    ComputeShaderVariant& v = AddVariant(kGfxRendererMetal, 0);
    ComputeShaderKernel& k = AddKernel(v, "Main");
    AddResource(k.outBuffers, "Result", 0, 2);
    AddResource(k.outBuffers, "Result_counterBuf", 1);
    shader->InitAfterLoad(0);
    ASSERT_TRUE(shader->SetTextureParam(0, Property("Result"), TextureID{5}, 2, 1, 0, false));
    EXPECT_NE(shader->GetKernelState(0).uavBindPoints[0] & kComputeUAVTextureBit, 0u);
    EXPECT_TRUE(shader->ValidateKernel(0)); // the counter may stay unbound
    ASSERT_TRUE(shader->SetTextureParam(0, Property("Result"), TextureID{5}, 3, 1, 0, false));
    EXPECT_FALSE(shader->ValidateKernel(0));
    EXPECT_EQ(CountLogged("Compute shader (Sim): Property (Result) at kernel index (0) has mismatching output texture dimension (expected 2, got 3)"), 1);
    ASSERT_TRUE(shader->SetTextureParam(0, Property("Result"), TextureID{5}, 2, 1, 0, false));
    EXPECT_TRUE(shader->ValidateKernel(0));
    EXPECT_FALSE(shader->SetTextureParam(0, Property("Result"), TextureID{6}, 2, 0, 0, true));
    EXPECT_EQ(CountLogged("Attempting to bind Texture ID 6 as UAV, the texture wasn't created with the UAV usage flag set!"), 1);

    shader->SetBufferParam(0, Property("Result"), 0, 0);
    EXPECT_EQ(shader->GetKernelState(0).uavBindPoints[0] & kComputeUAVTextureBit, 0u);
    EXPECT_FALSE(shader->ValidateKernel(0));
    EXPECT_EQ(CountLogged("Compute shader (Sim): Property (Result) at kernel index (0) is not set"), 1);
    shader->SetBufferParam(0, Property("Result"), 9, 0);
    EXPECT_TRUE(shader->ValidateKernel(0));
}

TEST_F(ComputeShaderTest, TexturesOfTheWrongDimensionAreRefusedOnce)
{
    ComputeShaderVariant& v = AddVariant(kGfxRendererMetal, 0);
    ComputeShaderKernel& k = AddKernel(v, "Main");
    AddResource(k.textures, "Volume", 0, 3);
    shader->InitAfterLoad(0);
    EXPECT_FALSE(shader->DispatchKernel(0, 1, 1, 1, nullptr));
    shader->SetTextureParam(0, Property("Volume"), TextureID{4}, 2, 0, 0, false);
    EXPECT_FALSE(shader->DispatchKernel(0, 1, 1, 1, nullptr));
    EXPECT_FALSE(shader->DispatchKernel(0, 1, 1, 1, nullptr));
    EXPECT_EQ(CountLogged("Compute shader (Sim): Property (Volume) at kernel index (0) has mismatching texture dimension (expected 3, got 2)"), 1);
    shader->SetTextureParam(0, Property("Volume"), TextureID{4}, 3, 0, 0, false);
    EXPECT_TRUE(shader->DispatchKernel(0, 1, 1, 1, nullptr));
    ASSERT_EQ(device.resources.textures.size(), 1u);
    EXPECT_EQ(device.resources.textures[0].texture.m_ID, 4);
    EXPECT_EQ(device.resources.textures[0].dimension, 3);
    EXPECT_EQ(device.Count("DispatchComputeProgram"), 1);
}

TEST_F(ComputeShaderTest, RefusedDispatchesSayWhyAndReachNoDispatch)
{
    ComputeShaderVariant& v = Simulation();
    AddKernel(v, "Broken", "bad");
    shader->InitAfterLoad(0);
    BindStepBuffers();
    const struct
    {
        int32_t kernel, x, y, z;
        bool compute;
        const char* message;
    } cases[] = {
        {0, 4, 0, 1, true, "Thread group size must be above zero"},
        {3, 1, 1, 1, true, "Kernel index (3) out of range"},
        {-1, 1, 1, 1, true, "Kernel index (-1) out of range"},
        {2, 1, 1, 1, true, "Kernel at index (2) is invalid"},
        {0, 1, 1, 1, false, "Platform does not support compute shaders"},
    };
    for (const auto& c : cases)
    {
        if (!c.compute)
            device.Caps().shaderCaps &= ~GraphicsCaps::kShaderCapsCompute;
        EXPECT_FALSE(shader->DispatchKernel(c.kernel, c.x, c.y, c.z, nullptr)) << c.message;
        EXPECT_EQ(CountLogged(c.message), 1) << c.message;
    }
    EXPECT_EQ(device.Count("DispatchComputeProgram"), 0);
    EXPECT_EQ(device.Count("SetComputeProgram"), 1); // the zero group count after its preparation
    EXPECT_FALSE(shader->SetBufferParam(5, Property("Input"), 1, 0));
    EXPECT_EQ(CountLogged("Kernel index (5) out of range"), 1);
}

TEST_F(ComputeShaderTest, ListsPastTheirLimitsAreCutWithOneErrorAtLoad)
{
    ComputeShaderVariant& v = AddVariant(kGfxRendererMetal, 0);
    ComputeShaderKernel& k = AddKernel(v, "Wide");
    for (int i = 0; i < 70; ++i)
        AddResource(k.textures, ("_T" + std::to_string(i)).c_str(), i);
    for (int i = 0; i < 9; ++i)
        AddResource(k.outBuffers, ("_U" + std::to_string(i)).c_str(), i);
    for (int i = 0; i < 33; ++i)
        AddResource(k.inBuffers, ("_B" + std::to_string(i)).c_str(), i);
    k.builtinSamplers.resize_initialized(40);
    // The variant's buffer list lives in 16-entry records and a 32-bit mask.
    for (int i = 0; i < 20; ++i)
        AddParam(AddBuffer(v, ("CB" + std::to_string(i)).c_str(), 16), ("_V" + std::to_string(i)).c_str(), 0, 0, 1, 4);
    shader->InitAfterLoad(0);
    EXPECT_EQ(shader->GetKernelState(0).textureCount, 64);
    EXPECT_EQ(shader->GetKernelState(0).uavCount, 8);
    EXPECT_EQ(shader->GetKernelState(0).inBufferCount, 32);
    EXPECT_EQ(shader->GetKernelState(0).builtinSamplerCount, 32);
    EXPECT_EQ(CountLogged("There are more buffers (33) than the maximum supported (32) in ComputeShader 'Sim' kernel 'Wide'."), 1);
    EXPECT_EQ(CountLogged("There are more texture samplers (40) than the maximum supported (32) in ComputeShader 'Sim' kernel 'Wide'."), 1);
    EXPECT_EQ(CountLogged("There are more textures (70) than the maximum supported (64) in ComputeShader 'Sim' kernel 'Wide'."), 1);
    EXPECT_EQ(CountLogged("There are more uavs (9) than the maximum supported (8) in ComputeShader 'Sim' kernel 'Wide'."), 1);
    EXPECT_EQ(CountLogged("There are more constant buffers (20) than the maximum supported (16) in ComputeShader 'Sim'."), 1);
    EXPECT_EQ(v.constantBuffers.size(), 16u);
    EXPECT_EQ(device.bufferSizes.size(), 16u);
    EXPECT_EQ(shader->GetDirtyMask(), 0xFFFFu);
    EXPECT_EQ(shader->GetConstantBlock().size(), 256u);
}

TEST_F(ComputeShaderTest, AParameterReachingPastItsBufferIsDroppedSoWritesStayInTheBlock)
{
    ComputeShaderVariant& v = AddVariant(kGfxRendererMetal, 0);
    AddKernel(v, "Main");
    ComputeShaderCB& cb = AddBuffer(v, "Small", 16);
    AddParam(cb, "_Inside", 0, 12, 1, 1);
    AddParam(cb, "_Past", 0, 8, 1, 4, 1);      // 16 bytes from 8
    AddParam(cb, "_Far", 0, 0x7FFFFFF0, 1, 1); // an offset no block holds
    shader->InitAfterLoad(0);
    EXPECT_EQ(CountLogged("Parameter '_Past' (offset 8, 16 bytes) lies outside constant buffer 'Small' (16 bytes) in ComputeShader 'Sim'."), 1);
    EXPECT_EQ(CountLogged("Parameter '_Far'"), 1);
    ASSERT_EQ(v.constantBuffers[0].params.size(), 1u);
    const float big[4] = {1, 2, 3, 4};
    const std::vector<uint8_t> before(shader->GetConstantBlock().begin(), shader->GetConstantBlock().end());
    shader->SetValueParam(Property("_Past"), 16, big, 0);
    shader->SetValueParam(Property("_Far"), 16, big, 0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), shader->GetConstantBlock().begin()));
    shader->SetValueParam(Property("_Inside"), 16, big, 0);
    EXPECT_EQ(BlockFloat(12), 1.0f);
}

TEST_F(ComputeShaderTest, OnTheOpenGLFamilyTheDeviceResolvesBindingsByNameAndLooseValuesGoToItsUniforms)
{
    device.SetRenderer(kGfxRendererOpenGLES3x);
    device.Caps().gles.featureLevel = 4;
    ComputeShaderVariant& v = AddVariant(kGfxRendererOpenGLES3x, 3);
    v.resourcesResolved = true;
    ComputeShaderKernel& k = AddKernel(v, "Main");
    AddResource(k.outBuffers, "Out", -1);
    AddParam(AddBuffer(v, "Ignored", 16), "_Gone", 0, 0, 1, 4);
    device.resolve = [](GfxComputeResolveRequest& request) {
        EXPECT_TRUE(request.updateOnly);
        EXPECT_TRUE(request.constantBuffers->empty()); // that back end's parameters are uniforms
        ASSERT_EQ(request.info->images.size(), 1u);
        request.info->images[0].binding = 5;
        request.info->images[0].counterBinding = 2, request.info->images[0].counterOffset = 8;
        ValueParameter scale;
        scale.nameId = Property("scale").index, scale.index = 11, scale.type = kGpuValueUInt;
        request.looseUniforms->push_back(scale);
    };
    shader->InitAfterLoad(0);
    EXPECT_TRUE(v.constantBuffers.empty());
    EXPECT_EQ(device.Count("CreateComputeConstantBuffers"), 0);
    const uint32_t three = 3;
    shader->SetValueParam(Property("scale"), 4, &three, 0);
    EXPECT_EQ(device.Table({"SetComputeUniform"}), (std::vector<std::string>{"SetComputeUniform(ptr, {}, 4, ptr)"}));
    shader->SetBufferParam(0, Property("Out"), 12, 0);
    ASSERT_TRUE(shader->DispatchKernel(0, 1, 1, 1, nullptr));
    ASSERT_EQ(device.resources.targets.size(), 1u);
    EXPECT_EQ(device.resources.targets[0].binding, 5u);
    EXPECT_EQ(device.resources.targets[0].id, 12u);
    EXPECT_EQ(device.resources.targets[0].counterBinding, int64_t(8) << 32 | 2);
}

namespace
{
// "Namespace.Class: message" of what the call raised, or empty.
template <class F>
std::string Raised(F&& call)
{
    try
    {
        call();
    }
    catch (const vexrt::ManagedException& e)
    {
        const vexrt::Class* klass = e.Get()->GetClass();
        return std::string(klass->namespaze) + "." + klass->name + ": " +
               ScriptingExceptionGetMessage(reinterpret_cast<ScriptingExceptionPtr>(e.Get())).c_str();
    }
    return "";
}
} // namespace

TEST_F(ComputeShaderTest, ScriptCallsRaiseTheirExceptionsAfterTheWorkIsDone)
{
    ComputeShaderVariant& v = Simulation();
    AddResource(v.kernels[0].textures, "Source", 0, 2);
    shader->InitAfterLoad(0);
    ScriptingObjectPtr self = Scripting::ConnectScriptingWrapperToObject(vexrt::New<fakeengine::EngineObject>(), shader);
    device.Caps().maxTextureSize = 64;
    Texture2D* texture = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, kTextureCreateMipmaps, 1, 3, nullptr, 2));
    ScriptingObjectPtr wrapper = Scripting::ConnectScriptingWrapperToObject(vexrt::New<fakeengine::EngineObject>(), texture);

    EXPECT_EQ(Raised([&] { ComputeShaderBindings::FindKernel(self, ScriptingStringNewFromCString("Missing")); }),
              "System.ArgumentException: Kernel 'Missing' not found.");
    EXPECT_EQ(CountLogged("Kernel 'Missing' not found"), 1) << "the shader's own error, once";
    EXPECT_EQ(ComputeShaderBindings::FindKernel(self, ScriptingStringNewFromCString("Tint")), 1);

    const FastPropertyName source = Property("Source");
    EXPECT_EQ(Raised([&] { ComputeShaderBindings::SetTexture(self, 0, source.index, wrapper, 5); }),
              "System.IndexOutOfRangeException: Attempting to bind MIP 5 of Texture ID " + std::to_string(texture->GetInstanceID()) +
                  " as an UAV, but the texture only has 3 MIP levels!");
    EXPECT_EQ(shader->GetKernelState(0).textureIds[0], int32_t(texture->GetTextureID().m_ID)) << "mip 0 was bound before the raise";
    EXPECT_EQ(Raised([&] { ComputeShaderBindings::SetTexture(self, 7, source.index, wrapper, 5); }),
              "System.IndexOutOfRangeException: Invalid kernelIndex (7) passed, must be non-negative less than 2.");
    EXPECT_EQ(Raised([&] { ComputeShaderBindings::SetTexture(self, 0, source.index, wrapper, 2); }), "");
    DeleteObjectInternal(texture);
}
