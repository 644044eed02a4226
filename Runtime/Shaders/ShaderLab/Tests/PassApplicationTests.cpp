#include <cmath>
#include <cstring>
#include <string>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Base/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/ShaderLab/PassApplication.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabProgram.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderLab/Tests/ShaderSystemTestSupport.h"
#include "Runtime/Utilities/XXHash.h"

namespace
{
ShaderStateValue Fixed(float v) { return ShaderStateValue{v, -1}; }

void SetRecord(ShaderStateValue (&op)[4], const int (&values)[4])
{
    for (int i = 0; i < 4; ++i)
        op[i] = Fixed(float(values[i]));
}

std::string Face(const uint8_t (&face)[4])
{
    return std::to_string(face[0]) + "," + std::to_string(face[1]) + "," + std::to_string(face[2]) + "," + std::to_string(face[3]);
}

// A device whose programs report the GL linked-program kind.
class LinkedProgramDevice : public RecordingGfxDevice
{
public:
    GpuProgram* CreateGpuProgram(int32_t type, const char* source, void* info) override
    {
        GpuProgram* program = RecordingGfxDevice::CreateGpuProgram(type, source, info);
        if (program != nullptr)
            program->kind = kGpuProgramKindGLES;
        return program;
    }
};

class PassApplicationTest : public ShaderSystemTest
{
protected:
    ShaderLabPass& OnlyPass(Shader* s) { return *s->GetShaderLabShader()->subShaders.at(0)->passes[0]; }
    static ShaderLabPassRenderState& StateOf(ShaderLabPass& pass) { return *static_cast<ShaderLabPassRenderState*>(pass.state.renderState); }
};
} // namespace

TEST(PassStencilFaces, TheChosenRecordFollowsTheGeneralRecordAndTheCull)
{
    const int kDefault[4] = {8, 0, 0, 0}, G[4] = {3, 2, 1, 0}, F[4] = {5, 1, 0, 2}, B[4] = {6, 0, 3, 1};
    const struct
    {
        int cull;
        const int (*general)[4];
        const int (*front)[4];
        const int (*back)[4];
        bool enabled;
        const char* frontFace;
        const char* backFace;
    } cases[] = {
        {2, &kDefault, &kDefault, &kDefault, false, "8,0,0,0", "8,0,0,0"},
        {2, &kDefault, &F, &B, true, "5,1,0,2", "6,0,3,1"},
        {0, &kDefault, &F, &kDefault, true, "5,1,0,2", "8,0,0,0"},
        {0, &G, &F, &B, true, "3,2,1,0", "3,2,1,0"},
        {1, &G, &kDefault, &B, true, "8,0,0,0", "3,2,1,0"}, // the general record reaches back faces only
        {1, &G, &F, &B, true, "5,1,0,2", "3,2,1,0"},
        {2, &G, &F, &B, true, "3,2,1,0", "6,0,3,1"},
        {2, &G, &F, &kDefault, true, "3,2,1,0", "8,0,0,0"},
    };
    for (const auto& c : cases)
    {
        ShaderLabPassRenderState state;
        state.cull = Fixed(float(c.cull));
        state.stencilReadMask = state.stencilWriteMask = Fixed(255);
        SetRecord(state.stencil[kStencilGeneral], *c.general);
        SetRecord(state.stencil[kStencilFront], *c.front);
        SetRecord(state.stencil[kStencilBack], *c.back);
        ResolvedPassState resolved;
        ResolvePassState(state, nullptr, nullptr, resolved);
        const std::string label = "cull " + std::to_string(c.cull) + " front " + c.frontFace + " back " + c.backFace;
        EXPECT_EQ(resolved.stencil.enabled != 0, c.enabled) << label;
        EXPECT_EQ(Face(resolved.stencil.front), c.frontFace) << label;
        EXPECT_EQ(Face(resolved.stencil.back), c.backFace) << label;
    }

    // A record bound to a property is never the default one, and values are clamped.
    ShaderLabPassRenderState state;
    state.cull = Fixed(0);
    SetRecord(state.stencil[kStencilGeneral], {12, 9, 1, -3});
    SetRecord(state.stencil[kStencilFront], kDefault);
    SetRecord(state.stencil[kStencilBack], kDefault);
    ResolvedPassState resolved;
    ResolvePassState(state, nullptr, nullptr, resolved);
    EXPECT_EQ(Face(resolved.stencil.front), "8,7,1,0");
    EXPECT_EQ(Face(resolved.stencil.back), "8,7,1,0");
}

TEST(PassRenderStateValues, DefaultsClampsAndDescriptorsZeroFilled)
{
    ShaderLabPassRenderState state;
    for (auto& v : state.blend[0])
        v = Fixed(0);
    state.blend[0][kBlendSrc] = Fixed(14);
    state.blend[0][kBlendOp] = Fixed(40);
    state.blend[0][kBlendColorMask] = Fixed(15);
    state.zTest = Fixed(11);
    state.zWrite = Fixed(0.5f);
    state.cull = Fixed(7);
    state.offsetUnits = Fixed(-2.7f);
    state.offsetFactor = Fixed(1.5f);
    state.zClip = Fixed(1);
    ResolvedPassState resolved;
    std::memset(static_cast<void*>(&resolved), 0xAB, sizeof(resolved));
    ResolvePassState(state, nullptr, nullptr, resolved);
    EXPECT_EQ(resolved.blend.targets[0].srcColor, 10);
    EXPECT_EQ(resolved.blend.targets[0].colorOp, 35);
    EXPECT_EQ(resolved.blend.targets[0].padding, 0) << "descriptors are compared as bytes";
    EXPECT_EQ(resolved.blend.targets[3].writeMask, 15) << "targets past the first keep the defaults";
    EXPECT_EQ(resolved.blend.targets[3].srcColor, 1);
    EXPECT_EQ(resolved.depth.depthFunc, 8);
    EXPECT_EQ(resolved.depth.depthWrite, 1);
    EXPECT_EQ(resolved.raster.cullMode, 2);
    EXPECT_EQ(resolved.raster.depthBias, -2) << "the integer part";
    EXPECT_EQ(resolved.raster.slopeDepthBias, 1.5f);

    // Values from properties may be anything a script set.
    state.zTest = Fixed(std::nanf(""));
    state.offsetUnits = Fixed(1e20f);
    state.cull = Fixed(-1e20f);
    ResolvePassState(state, nullptr, nullptr, resolved);
    EXPECT_EQ(resolved.depth.depthFunc, 0);
    EXPECT_EQ(resolved.raster.depthBias, 2147483520);
    EXPECT_EQ(resolved.raster.cullMode, 0);
}

TEST_F(PassApplicationTest, AShadowCastersUnitOffsetsGiveNoBiasAndTheStencilReferenceIsAProgramProperty)
{
    Shader* s = NewShader("Test/Caster");
    SerializedPass& pass = AddPass(s, "Caster");
    pass.m_State.m_Tags.tags[kShaderTagLightMode] = ShaderTagRegistry::Intern("ShadowCaster");
    pass.m_State.offsetUnits = pass.m_State.offsetFactor = SerializedShaderFloatValue(1.0f);
    Bind(pass.m_State.stencilRef, "_StencilRef");
    SerializedPass& plain = AddPass(s, "Plain");
    plain.m_State.offsetUnits = plain.m_State.offsetFactor = SerializedShaderFloatValue(1.0f);
    Parse(s);
    ASSERT_TRUE(s->IsSupported());
    const ShaderLabSubShader& sub = *s->GetShaderLabShader()->subShaders[0];
    ResolvedPassState caster, other;
    ResolvePassState(StateOf(*sub.passes[0]), nullptr, nullptr, caster);
    ResolvePassState(StateOf(*sub.passes[1]), nullptr, nullptr, other);
    EXPECT_EQ(caster.raster.depthBias, 0);
    EXPECT_EQ(caster.raster.slopeDepthBias, 0.0f);
    EXPECT_EQ(other.raster.depthBias, 1);
    EXPECT_TRUE(sub.passes[0]->programPropertyIds.Contains(Property("_StencilRef").index));
    EXPECT_TRUE(s->GetShaderLabShader()->statePropertyIds.empty()) << "the stencil reference is not a state property";
    EXPECT_EQ(StateOf(*sub.passes[0]).objects.size(), 1u) << "key 0 made at load";
    EXPECT_EQ(StateOf(*sub.passes[0]).objects[0].key, 0u);
}

TEST_F(PassApplicationTest, StateKeysHashTheStatePropertiesAndZeroWithoutThem)
{
    Shader* none = NewShader("Test/NoState");
    AddPass(none, "P");
    Parse(none);
    EXPECT_EQ(ComputeMaterialStateKey(none->GetShaderLabShader()->statePropertyIds, nullptr, nullptr), 0u);

    Shader* s = NewShader("Test/State");
    AddProperty(s, "_ZWrite", kSerializedPropertyFloat, 1.0f);
    AddProperty(s, "_Cull", kSerializedPropertyFloat, 2.0f);
    SerializedPass& pass = AddPass(s, "P");
    Bind(pass.m_State.zWrite, "_ZWrite");
    Bind(pass.m_State.culling, "_Cull");
    Bind(pass.m_State.zTest, "_GlobalZTest"); // the shader does not declare it
    Parse(s);
    const ShaderLabShader& form = *s->GetShaderLabShader();
    ASSERT_EQ(form.statePropertyIds.size(), 3u);
    EXPECT_TRUE(StateOf(OnlyPass(s)).readsGlobalProperties);

    ShaderPropertySheet material(kMemShader), global(kMemShader);
    material.SetFloat(Property("_ZWrite"), 0, 0.0f);
    material.SetFloat(Property("_Cull"), 0, 1.0f);
    global.SetFloat(Property("_GlobalZTest"), 0, 6.0f);
    // In the order the state lists them: zTest, zWrite, then cull.
    const float values[3] = {6.0f, 0.0f, 1.0f};
    EXPECT_EQ(ComputeMaterialStateKey(form.statePropertyIds, &material, &global), ComputeXXHash32(values, sizeof(values), 0x8F37154B));
}

TEST_F(PassApplicationTest, AFailedVariantIsRetriedAwayAndAllFailingGivesUpAfterTenRetries)
{
    Shader* s = NewShader("Test/Retry");
    SerializedPass& pass = AddPass(s, "P");
    AddVariant(pass, 1, "A", true); // the device cannot make it
    Parse(s);
    ShaderLabSubProgram* chosen[6];
    EXPECT_EQ(SelectPassPrograms(OnlyPass(s), Set("A"), s, chosen), kPassSelectionOK);
    ASSERT_NE(chosen[1], nullptr);
    EXPECT_TRUE(chosen[1]->GetKeywordSet().IsEmpty()) << "the keyword-less variant after the retry";
    EXPECT_EQ(OnlyPass(s).state.programs[1]->GetVariants().size(), 1u) << "the failed variant is removed";
    EXPECT_FALSE(StateOf(OnlyPass(s)).failedKeywordSets.empty());

    Shader* bad = NewShader("Test/AllFail");
    SerializedPass& only = bad->GetParsedForm()->m_SubShaders.emplace_back().m_Passes.emplace_back();
    AddVariant(only, 1, "", true);
    AddVariant(only, 2, "");
    Parse(bad);
    ShaderLabPass& failing = *bad->GetShaderLabShader()->subShaders.at(0)->passes[0];
    const int before = device.Count("CreateGpuProgram");
    EXPECT_EQ(SelectPassPrograms(failing, Set(""), bad, chosen), kPassSelectionFailed);
    EXPECT_EQ(device.Count("CreateGpuProgram") - before, 1) << "retries never make the failed program again";
    for (ShaderLabSubProgram* p : chosen)
        EXPECT_EQ(p, nullptr) << "no error shader is loaded";

    // The shader was queued for a re-check: its only sub-shader cannot run any more.
    EXPECT_TRUE(failing.state.missingProgram);
    EXPECT_TRUE(bad->IsSupported());
    ProcessPendingShaderResets();
    EXPECT_FALSE(bad->IsSupported());
    EXPECT_TRUE(s->IsSupported());
}

TEST_F(PassApplicationTest, ALinkedFragmentProgramWithoutAVertexOneFallsBackOnce)
{
    LinkedProgramDevice linked;
    linked.SetRenderer(kGfxRendererMetal);
    SetGfxDevice(&linked);
    SetRealGfxDevice(&linked);
    Shader* s = NewShader("Test/Linked");
    AddPass(s, "P");
    Parse(s);
    // A pass left with only its fragment program.
    ShaderLabPass& pass = OnlyPass(s);
    pass.state.programs[1]->Release();
    pass.state.programs[1] = nullptr;
    ShaderLabSubProgram* chosen[6];
    EXPECT_EQ(SelectPassPrograms(pass, Set(""), s, chosen), kPassSelectionUseErrorShader);
    ProcessPendingShaderResets();
    EXPECT_FALSE(s->IsSupported()) << "queued for the reset to the default shader";
    DestroyMade();
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
}

TEST_F(PassApplicationTest, ApplyingANormalPassInstallsProgramsThenTheStateObjects)
{
    Shader* s = NewShader("Test/Apply");
    AddPass(s, "P");
    Parse(s);
    ShaderStateContext context;
    ShaderLabSubProgram* out[6] = {};
    device.ClearLog();
    const uint32_t mask = OnlyPass(s).ApplyPass(0, nullptr, context, s, 0, nullptr, out, nullptr);
    EXPECT_EQ(mask, uint32_t(out[1]->GetVertexChannelMask()));
    EXPECT_NE(out[2], nullptr);
    EXPECT_EQ(device.Table({"AddSetPassCallStat", "SetShadersMainThread", "SetBlendState", "SetDepthState", "SetRasterState", "SetStencilState", "SetStencilRef"}),
              (std::vector<std::string>{"AddSetPassCallStat()", "SetShadersMainThread(ptr, ptr, ptr)", "SetBlendState(null)", "SetDepthState(null)",
                                        "SetRasterState(null)", "SetStencilState(null, 0)"}));

    // Without stencil permission only the reference bits are forced.
    context.stencilAllowed = false;
    device.ClearLog();
    OnlyPass(s).ApplyPass(0, nullptr, context, s, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(device.Count("SetStencilState"), 0);
    EXPECT_EQ(device.Count("SetStencilRef"), 1);
}

TEST_F(PassApplicationTest, StateOverridesReplaceOnlyTheStatesTheirMaskNames)
{
    Shader* s = NewShader("Test/Override");
    AddPass(s, "P");
    Parse(s);
    ShaderStateContext context;
    alignas(16) uint8_t storage[4][64] = {};
    RenderStateOverride block;
    block.blend = reinterpret_cast<const DeviceBlendState*>(storage[0]);
    block.raster = reinterpret_cast<const DeviceRasterState*>(storage[1]);
    block.depth = reinterpret_cast<const DeviceDepthState*>(storage[2]);
    block.stencil = reinterpret_cast<const DeviceStencilState*>(storage[3]);
    block.stencilRef = 7;
    const char* const kStates[] = {"SetBlendState", "SetDepthState", "SetRasterState", "SetStencilState"};
    const struct
    {
        uint32_t mask;
        std::vector<std::string> calls;
    } cases[] = {
        {0, {"SetBlendState(null)", "SetDepthState(null)", "SetRasterState(null)", "SetStencilState(null, 0)"}},
        {1 | 8, {"SetBlendState(ptr)", "SetDepthState(null)", "SetRasterState(null)", "SetStencilState(ptr, 7)"}},
        {2, {"SetBlendState(null)", "SetDepthState(null)", "SetRasterState(ptr)", "SetStencilState(null, 0)"}},
        {4, {"SetBlendState(null)", "SetDepthState(ptr)", "SetRasterState(null)", "SetStencilState(null, 0)"}},
    };
    for (const auto& c : cases)
    {
        block.flags = c.mask;
        device.ClearLog();
        OnlyPass(s).ApplyPass(0, nullptr, context, s, 0, nullptr, nullptr, &block);
        EXPECT_EQ(device.Table({kStates[0], kStates[1], kStates[2], kStates[3]}), c.calls) << c.mask;
    }
}

TEST_F(PassApplicationTest, TimeValuesFollowTheTimeAndClampTheDeltas)
{
    SetShaderTimeValues(2.0f);
    const BuiltinParamValues& values = device.GetBuiltinParamValues();
    auto vector = [&](const char* name) {
        int index = -1;
        EXPECT_TRUE(FindBuiltinVectorParam(name, &index)) << name;
        return values.vectors[index];
    };
    const Vector4f time = vector("_Time");
    EXPECT_FLOAT_EQ(time.x, 0.1f);
    EXPECT_FLOAT_EQ(time.w, 6.0f);
    EXPECT_FLOAT_EQ(vector("_SinTime").w, std::sin(2.0f));
    EXPECT_FLOAT_EQ(vector("_CosTime").x, std::cos(0.25f));
    EXPECT_FLOAT_EQ(vector("_PiTime").w, std::fmod(8.0f, 3.14159265f));
    const Vector4f delta = vector("vexal_DeltaTime");
    EXPECT_FLOAT_EQ(delta.x, 0.005f) << "no time manager: dt 0 clamps to 0.005";
    EXPECT_FLOAT_EQ(delta.y, 200.0f);
    EXPECT_EQ(values.changed, 1);
}

TEST_F(PassApplicationTest, APassIsSupportedByItsKindAndItsTwoPrograms)
{
    Shader* s = NewShader("Test/Support");
    AddPass(s, "P");
    Parse(s);
    ShaderLabPass& pass = OnlyPass(s);
    EXPECT_TRUE(IsPassSupported(pass, "Test/Support"));

    // Each missing stage is named after the warning's start, and the pass is refused.
    struct Case
    {
        int stage;
        const char* message;
    };
    for (const Case& c : {Case{1, "Unsupported: 'Test/Support' - Pass 'P' has no vertex shader\n"},
                          Case{2, "Unsupported: 'Test/Support' - Pass 'P' has no fragment shader\n"}})
    {
        ShaderLabProgram* kept = pass.state.programs[c.stage];
        pass.state.programs[c.stage] = nullptr;
        console.clear();
        EXPECT_FALSE(IsPassSupported(pass, "Test/Support")) << c.stage;
        ASSERT_EQ(console.size(), 2u);
        EXPECT_EQ(console[0].text, "WARNING: Shader ");
        EXPECT_EQ(console[1].text, c.message);
        pass.state.programs[c.stage] = kept;
    }

    ShaderLabPass use(kShaderLabPassUse);
    EXPECT_FALSE(IsPassSupported(use, "Test/Support"));
    ShaderLabPass grab(kShaderLabPassGrab);
    const int32_t support = device.Caps().renderTextureSupport;
    device.Caps().renderTextureSupport = 0;
    EXPECT_FALSE(IsPassSupported(grab, "Test/Support")) << "a grab needs render textures";
    device.Caps().renderTextureSupport = 1;
    EXPECT_TRUE(IsPassSupported(grab, "Test/Support"));
    device.Caps().renderTextureSupport = support;
}

TEST_F(PassApplicationTest, BlendOperationsNeedTheirCapabilities)
{
    Shader* s = NewShader("Test/Blend");
    AddPass(s, "P");
    Parse(s);
    ShaderLabPass& pass = OnlyPass(s);
    ShaderLabPassRenderState& state = StateOf(pass);
    struct Case
    {
        int colorOp, alphaOp;
        bool separate, minMax, logicOps, advanced, separateMRT;
        bool supported;
    };
    const Case cases[] = {
        {3, 0, false, false, false, false, false, false}, // min
        {3, 0, false, true, false, false, false, true},
        {0, 4, false, false, false, false, false, false}, // max in alpha
        {5, 0, false, false, false, false, false, false}, // logic op
        {20, 0, false, false, true, false, false, true},
        {21, 21, false, false, false, false, false, false}, // advanced
        {35, 35, false, false, false, true, false, true},
        {21, 0, false, false, false, true, false, false}, // advanced needs the same alpha op
        {0, 21, false, false, false, true, false, false},
        {0, 0, true, false, false, false, false, false}, // per-target blend
        {0, 0, true, false, false, false, true, true},
    };
    GraphicsCaps& caps = device.Caps();
    const GraphicsCaps saved = caps;
    for (const Case& c : cases)
    {
        state.blend[0][kBlendOp] = Fixed(float(c.colorOp));
        state.blend[0][kBlendOpAlpha] = Fixed(float(c.alphaOp));
        state.separateBlend = c.separate;
        caps.hasBlendMinMax = c.minMax;
        caps.hasBlendLogicOps = c.logicOps;
        caps.hasBlendAdvanced = c.advanced;
        caps.hasSeparateMRTBlend = c.separateMRT;
        EXPECT_EQ(IsPassSupported(pass, "Test/Blend"), c.supported) << c.colorOp << "/" << c.alphaOp << (c.separate ? " separate" : "");
    }
    caps = saved;
}
