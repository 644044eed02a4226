#include "Runtime/Shaders/ShaderLab/PassApplication.h"
#include "Runtime/Shaders/ShaderLab/GrabPass.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParamBuffer.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/ShaderPropertyLookup.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderLab/SerializedShaderState.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabProgram.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Utilities/XXHash.h"

namespace
{
constexpr uint32_t kStateHashSeed = 0x8F37154Bu;
constexpr int32_t kBuiltinIdStart = 0x40000000;

ShaderStateValue FromSerialized(const SerializedShaderFloatValue& value)
{
    ShaderStateValue out;
    out.name = value.name.index;
    out.constant = out.name == -1 ? value.val : 0.0f;
    return out;
}

bool IsBoundToProperty(const ShaderStateValue& value) { return value.name != -1 && value.name < kBuiltinIdStart; }

BuiltinValueView DeviceBuiltins(bool& valid)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    valid = device != nullptr;
    return valid ? MakeBuiltinValueView(device->GetBuiltinParamValues()) : BuiltinValueView();
}

float Resolve(const ShaderStateValue& value, const ShaderPropertySheet* material, const ShaderPropertySheet* global, const BuiltinValueView* builtins)
{
    if (value.name == -1)
        return value.constant;
    const PropertyValueLookup found = LookupFloatValue(material, global, builtins, value.name);
    return found.data != nullptr ? *static_cast<const float*>(found.data) : 0.0f;
}

// The integer part, saturated; NaN gives 0. Values may come from any property a script set.
int32_t ToInt(float value)
{
    if (!(value == value))
        return 0;
    return int32_t(std::clamp(value, -2147483648.0f, 2147483520.0f));
}
uint8_t Clamp(float value, int high) { return uint8_t(std::clamp(ToInt(value), 0, high)); }

bool IsDefaultStencilOp(const ShaderStateValue (&op)[4])
{
    for (const ShaderStateValue& v : op)
        if (v.name != -1)
            return false;
    return op[kStencilComp].constant == 8.0f && op[kStencilPass].constant == 0.0f && op[kStencilFail].constant == 0.0f &&
           op[kStencilZFail].constant == 0.0f;
}

// Every value of the state but the stencil reference, for the property-id scan.
template <class F>
void ForEachStateValue(ShaderLabPassRenderState& state, F&& visit)
{
    const int targets = state.separateBlend ? 8 : 1;
    for (int t = 0; t < targets; ++t)
        for (ShaderStateValue& v : state.blend[t])
            visit(v);
    visit(state.alphaToMask);
    for (ShaderStateValue* v : {&state.zTest, &state.zWrite, &state.cull, &state.offsetUnits, &state.offsetFactor, &state.zClip, &state.stencilReadMask,
                                &state.stencilWriteMask})
        visit(*v);
    for (auto& op : state.stencil)
        for (ShaderStateValue& v : op)
            visit(v);
}

PassStateObjects CreateObjects(uint32_t key, const ResolvedPassState& resolved)
{
    PassStateObjects objects{key, nullptr, nullptr, nullptr, nullptr};
    if (GfxDevice* device = GetUncheckedGfxDevice())
    {
        objects.blend = device->CreateBlendState(resolved.blend);
        objects.depth = device->CreateDepthState(resolved.depth);
        objects.raster = device->CreateRasterState(resolved.raster);
        objects.stencil = device->CreateStencilState(resolved.stencil);
    }
    return objects;
}

// --- the pass-states service the shader builder calls ---

class PassStates final : public IShaderPassStates
{
public:
    void* CreateRenderState(const SerializedShaderState& state, ShaderLabPass& pass) override { return BuildPassRenderState(state, pass); }
    void DestroyRenderState(void* renderState) override { VX_DELETE(static_cast<ShaderLabPassRenderState*>(renderState), kMemShader); }
    bool IsPassSupported(const ShaderLabPass& pass, const char* shaderName) override { return ::IsPassSupported(pass, shaderName); }
    void CollectStatePropertyIds(ShaderLabPass& pass, const ShaderPropertySheet& defaults, dynamic_array<int32_t>& ids) override
    {
        if (auto* state = static_cast<ShaderLabPassRenderState*>(pass.state.renderState))
            RecordStatePropertyIds(*state, defaults, ids);
    }
};

PassStates s_PassStates;
IShaderPassStates* s_StartedPassStates = nullptr;

void InitPassApplication(void*)
{
    ShaderStateContext::CreateGlobal();
    s_StartedPassStates = &s_PassStates;
}
void CleanupPassApplication(void*)
{
    s_StartedPassStates = nullptr;
    ShaderStateContext::DestroyGlobal();
}
RuntimeInitCleanupNode s_PassApplicationNode;
} // namespace
REGISTER_RUNTIME_INIT_CLEANUP(s_PassApplicationNode, InitPassApplication, CleanupPassApplication, 1, nullptr);

TestHook<IShaderPassStates> gShaderPassStatesHook;

IShaderPassStates* GetShaderPassStates() { return gShaderPassStatesHook.Resolve(s_StartedPassStates); }

ShaderLabPassRenderState* BuildPassRenderState(const SerializedShaderState& source, ShaderLabPass& pass)
{
    ShaderLabPassRenderState* state = VX_NEW(ShaderLabPassRenderState, kMemShader);
    state->separateBlend = source.rtSeparateBlend;
    const int targets = state->separateBlend ? 8 : 1;
    for (int t = 0; t < targets; ++t)
    {
        const SerializedShaderRTBlendState& rt = source.rtBlend[t];
        const SerializedShaderFloatValue* values[kBlendValueCount] = {&rt.srcBlend, &rt.destBlend, &rt.srcBlendAlpha, &rt.destBlendAlpha,
                                                                      &rt.blendOp, &rt.blendOpAlpha, &rt.colMask};
        for (int i = 0; i < kBlendValueCount; ++i)
            state->blend[t][i] = FromSerialized(*values[i]);
    }
    state->alphaToMask = FromSerialized(source.alphaToMask);
    state->zTest = FromSerialized(source.zTest);
    state->zWrite = FromSerialized(source.zWrite);
    state->cull = FromSerialized(source.culling);
    state->offsetUnits = FromSerialized(source.offsetUnits);
    state->offsetFactor = FromSerialized(source.offsetFactor);
    state->zClip = FromSerialized(source.zClip);
    state->stencilReadMask = FromSerialized(source.stencilReadMask);
    state->stencilWriteMask = FromSerialized(source.stencilWriteMask);
    const SerializedStencilOp* ops[3] = {&source.stencilOp, &source.stencilOpFront, &source.stencilOpBack};
    for (int r = 0; r < 3; ++r)
    {
        state->stencil[r][kStencilComp] = FromSerialized(ops[r]->comp);
        state->stencil[r][kStencilPass] = FromSerialized(ops[r]->pass);
        state->stencil[r][kStencilFail] = FromSerialized(ops[r]->fail);
        state->stencil[r][kStencilZFail] = FromSerialized(ops[r]->zFail);
    }
    state->stencilRef = FromSerialized(source.stencilRef);
    state->gpuProgramID = source.gpuProgramID;

    // A shadow caster's stored "Offset 1, 1" is the depth bias the shadow code applies itself.
    const bool unitOffsets = state->offsetUnits.name == -1 && state->offsetUnits.constant == 1.0f && state->offsetFactor.name == -1 &&
                             state->offsetFactor.constant == 1.0f;
    auto mode = source.m_Tags.tags.find(kShaderTagLightMode);
    if (unitOffsets && mode != source.m_Tags.tags.end() && mode->second == gLightModeTags[kLightModeShadowCaster])
        state->offsetUnits.constant = state->offsetFactor.constant = 0.0f;

    if (IsBoundToProperty(state->stencilRef))
        pass.programPropertyIds.Insert(state->stencilRef.name);

    if (GetUncheckedGfxDevice() != nullptr)
    {
        const ShaderStateContext* global = ShaderStateContext::GetGlobal();
        const ShaderPropertySheet* sheet = global != nullptr ? &global->properties : nullptr;
        EnsureStateObjects(*state, 0, sheet, sheet);
    }
    return state;
}

void RecordStatePropertyIds(ShaderLabPassRenderState& state, const ShaderPropertySheet& defaults, dynamic_array<int32_t>& ids)
{
    ForEachStateValue(state, [&](const ShaderStateValue& value) {
        if (!IsBoundToProperty(value))
            return;
        if (std::find(ids.begin(), ids.end(), value.name) == ids.end())
            ids.push_back(value.name);
        if (!defaults.HasProperty(FastPropertyName(value.name)))
            state.readsGlobalProperties = true;
    });
}

void ResolvePassState(const ShaderLabPassRenderState& state, const ShaderPropertySheet* material, const ShaderPropertySheet* global, ResolvedPassState& out)
{
    bool haveBuiltins = false;
    const BuiltinValueView builtins = DeviceBuiltins(haveBuiltins);
    const BuiltinValueView* view = haveBuiltins ? &builtins : nullptr;
    auto value = [&](const ShaderStateValue& v) { return Resolve(v, material, global, view); };

    // Descriptors are hashed and compared as bytes: padding included.
    std::memset(static_cast<void*>(&out), 0, sizeof(out));
    const int targets = state.separateBlend ? 8 : 1;
    for (int t = 0; t < 8; ++t)
    {
        GfxRenderTargetBlend& rt = out.blend.targets[t];
        if (t >= targets)
        {
            rt.writeMask = 15;
            rt.srcColor = rt.srcAlpha = 1;
            continue;
        }
        const ShaderStateValue* v = state.blend[t];
        rt.srcColor = Clamp(value(v[kBlendSrc]), 10);
        rt.dstColor = Clamp(value(v[kBlendDst]), 10);
        rt.srcAlpha = Clamp(value(v[kBlendSrcAlpha]), 10);
        rt.dstAlpha = Clamp(value(v[kBlendDstAlpha]), 10);
        rt.colorOp = Clamp(value(v[kBlendOp]), 35);
        rt.alphaOp = Clamp(value(v[kBlendOpAlpha]), 35);
        rt.writeMask = Clamp(value(v[kBlendColorMask]), 15);
    }
    out.blend.separateTargetBlend = state.separateBlend ? 1 : 0;
    out.blend.alphaToCoverage = value(state.alphaToMask) != 0.0f ? 1 : 0;

    out.depth.depthWrite = value(state.zWrite) != 0.0f ? 1 : 0;
    out.depth.depthFunc = Clamp(value(state.zTest), 8);

    const int cull = Clamp(value(state.cull), 2);
    out.raster.cullMode = cull;
    out.raster.depthBias = ToInt(value(state.offsetUnits));
    out.raster.slopeDepthBias = value(state.offsetFactor);
    out.raster.depthClip = Clamp(value(state.zClip), 1);

    GfxStencilState& stencil = out.stencil;
    stencil.readMask = uint8_t(ToInt(value(state.stencilReadMask)));
    stencil.writeMask = uint8_t(ToInt(value(state.stencilWriteMask)));
    const uint8_t defaultFace[4] = {8, 0, 0, 0};
    std::memcpy(stencil.front, defaultFace, 4);
    std::memcpy(stencil.back, defaultFace, 4);
    int front = kStencilFront, back = kStencilBack;
    if (!IsDefaultStencilOp(state.stencil[kStencilGeneral]))
    {
        front = cull == 2 || cull == 0 ? kStencilGeneral : kStencilFront;
        back = cull == 1 || cull == 0 ? kStencilGeneral : kStencilBack;
    }
    auto writeFace = [&](int record, uint8_t(&face)[4]) {
        const ShaderStateValue(&op)[4] = state.stencil[record];
        if (IsDefaultStencilOp(op))
            return;
        stencil.enabled = 1;
        face[0] = Clamp(value(op[kStencilComp]), 8);
        face[1] = Clamp(value(op[kStencilPass]), 7);
        face[2] = Clamp(value(op[kStencilFail]), 7);
        face[3] = Clamp(value(op[kStencilZFail]), 7);
    };
    writeFace(front, stencil.front);
    writeFace(back, stencil.back);
}

void EnsureStateObjects(ShaderLabPassRenderState& state, uint32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global)
{
    for (const PassStateObjects& objects : state.objects)
        if (objects.key == key)
            return;
    ResolvedPassState resolved;
    ResolvePassState(state, material, global, resolved);
    state.objects.push_back(CreateObjects(key, resolved));
}

void EnsureStateObjectsForKey(ShaderLabShader& shader, uint32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global)
{
    for (ShaderLabSubShader* sub : shader.subShaders)
        for (ShaderLabPass* pass : sub->passes)
            if (auto* state = static_cast<ShaderLabPassRenderState*>(pass->state.renderState))
                EnsureStateObjects(*state, key, material, global);
}

uint32_t ComputeMaterialStateKey(const dynamic_array<int32_t>& stateIds, const ShaderPropertySheet* material, const ShaderPropertySheet* global)
{
    if (stateIds.empty())
        return 0;
    bool haveBuiltins = false;
    const BuiltinValueView builtins = DeviceBuiltins(haveBuiltins);
    dynamic_array<float> values(kMemTempAlloc);
    values.resize_uninitialized(stateIds.size());
    for (size_t i = 0; i < stateIds.size(); ++i)
        values[i] = Resolve(ShaderStateValue{0.0f, stateIds[i]}, material, global, haveBuiltins ? &builtins : nullptr);
    return ComputeXXHash32(values.data(), values.size() * sizeof(float), kStateHashSeed);
}

uint32_t ComputePassProgramHash(const ShaderLabPass& pass, const ShaderKeywordSet& keywords, const ShaderPropertySheet& material, const Shader&)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    const ShaderLabPass* self = &pass;
    buffer.resize_uninitialized(sizeof(self) + sizeof(keywords));
    std::memcpy(buffer.data(), &self, sizeof(self));
    std::memcpy(buffer.data() + sizeof(self), &keywords, sizeof(keywords));
    for (ShaderLabProgram* program : pass.state.programs)
    {
        if (program == nullptr)
            continue;
        int32_t status = 0;
        if (ShaderLabSubProgram* variant = program->FindVariant(keywords, nullptr, status))
            WriteSheetParameterValues(variant->GetParameters(), material, buffer);
    }
    return ComputeXXHash32(buffer.data(), buffer.size(), kStateHashSeed);
}

bool IsPassSupported(const ShaderLabPass& pass, const char* shaderName)
{
    if (pass.kind == kShaderLabPassUse)
        return false;
    if (pass.kind == kShaderLabPassGrab)
        return GetGraphicsCaps().renderTextureSupport > 0;
    const ShaderLabPassState& ps = pass.state;
    const char* missing = ps.programs[1] == nullptr   ? "Unsupported: '%s' - Pass '%s' has no vertex shader\n"
                          : ps.programs[2] == nullptr ? "Unsupported: '%s' - Pass '%s' has no fragment shader\n"
                                                      : nullptr;
    if (missing != nullptr)
    {
        PrintfConsole("WARNING: Shader ");
        PrintfConsole(missing, shaderName != nullptr ? shaderName : "", pass.name.c_str());
        return false;
    }
    if (ps.missingProgram)
        return false;
    const auto* state = static_cast<const ShaderLabPassRenderState*>(ps.renderState);
    if (state == nullptr)
        return true;
    const ShaderStateContext* global = ShaderStateContext::GetGlobal();
    const ShaderPropertySheet* sheet = global != nullptr ? &global->properties : nullptr;
    ResolvedPassState resolved;
    ResolvePassState(*state, sheet, sheet, resolved);
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (resolved.blend.separateTargetBlend && !caps.hasSeparateMRTBlend)
        return false;
    for (const GfxRenderTargetBlend& rt : resolved.blend.targets)
    {
        const bool minMax = rt.colorOp == 3 || rt.colorOp == 4 || rt.alphaOp == 3 || rt.alphaOp == 4;
        if (minMax && !caps.hasBlendMinMax)
            return false;
        if (rt.colorOp >= 5 && rt.colorOp <= 20 && !caps.hasBlendLogicOps)
            return false;
        if (rt.colorOp >= 21 && (rt.alphaOp != rt.colorOp || !caps.hasBlendAdvanced))
            return false;
        if (rt.alphaOp >= 21 && rt.alphaOp != rt.colorOp)
            return false;
    }
    return true;
}

int32_t SelectPassPrograms(ShaderLabPass& pass, const ShaderKeywordSet& keywords, Shader* shader, ShaderLabSubProgram* chosen[6])
{
    ShaderLabPassState& ps = pass.state;
    auto* state = static_cast<ShaderLabPassRenderState*>(ps.renderState);
    int retries = 0;
    bool giveUp = false;
    int32_t result = kPassSelectionOK;
    for (;;)
    {
        bool restart = false;
        std::fill(chosen, chosen + kShaderStageCount, nullptr);
        for (int stage = 0; stage < kShaderStageCount && !restart; ++stage)
        {
            ShaderLabProgram* program = ps.programs[stage];
            if (program == nullptr)
                continue;
            ShaderKeywordSet resolved = keywords;
            int32_t status = kShaderVariantFound;
            ShaderLabSubProgram* variant = program->FindVariant(keywords, &resolved, status);
            if (status != kShaderVariantFailed)
            {
                chosen[stage] = variant;
                continue;
            }
            for (ShaderLabProgram* other : ps.programs)
                if (other != nullptr)
                {
                    other->AddFailedKeywordSet(keywords);
                    other->AddFailedKeywordSet(resolved);
                }
            std::fill(chosen, chosen + kShaderStageCount, nullptr);
            if (++retries < 10)
                restart = true;
            else
                giveUp = true;
        }
        if (restart)
            continue;
        if (retries > 0)
        {
            dynamic_array<ShaderKeywordSet> failed(kMemTempAlloc);
            for (ShaderLabProgram* program : ps.programs)
                if (program != nullptr)
                    for (const ShaderKeywordSet& set : program->GetFailedKeywordSets())
                        failed.push_back(set);
            if (state != nullptr)
            {
                state->failedLock.WriteLock();
                for (const ShaderKeywordSet& set : failed)
                    if (std::find(state->failedKeywordSets.begin(), state->failedKeywordSets.end(), set) == state->failedKeywordSets.end())
                        state->failedKeywordSets.push_back(set);
                state->failedLock.WriteUnlock();
            }
            bool held = false;
            for (ShaderLabProgram* program : ps.programs)
                held = held || (program != nullptr && program->HasVariantWithFailedKeywords(failed));
            if (held)
            {
                for (ShaderLabProgram* program : ps.programs)
                    if (program != nullptr)
                    {
                        program->RemoveVariantsWithKeywords(failed);
                        if (!program->IsUsable())
                            ps.missingProgram = true;
                    }
                if (ps.missingProgram)
                    giveUp = true;
                if (retries < 10)
                {
                    ++retries;
                    continue;
                }
                result = kPassSelectionFailed;
            }
            else if (giveUp || ps.missingProgram)
                result = kPassSelectionFailed;
        }
        if (result == kPassSelectionOK && chosen[1] == nullptr && chosen[2] != nullptr)
        {
            const GpuProgram* fragment = chosen[2]->GetGpuProgram();
            if (fragment != nullptr && fragment->kind == kGpuProgramKindGLES)
                result = retries > 0 ? kPassSelectionFailed : kPassSelectionUseErrorShader;
        }
        break;
    }
    if (result == kPassSelectionOK)
        return result;

    std::fill(chosen, chosen + kShaderStageCount, nullptr);
    if (Shader* error = GetErrorShader())
        if (ShaderLabShader* errorForm = error->GetShaderLabShader())
            if (!errorForm->subShaders.empty())
            {
                const ShaderLabSubShader& sub = *errorForm->subShaders[size_t(std::max(errorForm->activeSubShader, 0))];
                if (!sub.passes.empty())
                    for (int stage = 0; stage < kShaderStageCount; ++stage)
                        if (ShaderLabProgram* program = sub.passes[0]->state.programs[stage])
                            if (!program->GetVariants().empty())
                            {
                                ShaderLabSubProgram* first = program->GetVariants()[0];
                                first->EnsureGpuProgram();
                                chosen[stage] = first;
                            }
            }
    if (result == kPassSelectionUseErrorShader)
        MarkShaderForReset(shader);
    else
        MarkShaderForRecheck(shader);
    return result;
}

uint32_t ShaderLabPass::ApplyPass(uint32_t stateKey, const ShaderPropertySheet* materialSheet, ShaderStateContext& context, Shader* shader,
                                  int32_t passIndex, GrabPassList* grabList, ShaderLabSubProgram** outPrograms,
                                  const RenderStateOverride* stateOverride)
{
    (void)passIndex;
    GfxDevice& device = GetGfxDevice();
    device.AddSetPassCallStat();
    if (kind != kShaderLabPassNormal)
    {
        if (kind == kShaderLabPassGrab && grabList != nullptr)
            ApplyPreparedGrab(*grabList, *this, context);
        else if (kind == kShaderLabPassGrab)
            GrabNow(*this, context);
        if (outPrograms != nullptr)
            std::fill(outPrograms, outPrograms + kShaderStageCount, nullptr);
        return 0xFFFFFFFFu;
    }

    ShaderLabSubProgram* chosen[kShaderStageCount];
    const int32_t selection = SelectPassPrograms(*this, context.keywords, shader, chosen);
    if (selection == kPassSelectionFailed)
        return 0xFFFFFFFFu;
    if (outPrograms != nullptr)
        std::copy(chosen, chosen + kShaderStageCount, outPrograms);

    GpuProgram* programs[kShaderStageCount] = {};
    const GpuProgramParamTable* tables[kShaderStageCount] = {};
    for (int stage = 0; stage < kShaderStageCount; ++stage)
        if (chosen[stage] != nullptr)
        {
            programs[stage] = chosen[stage]->GetGpuProgram();
            tables[stage] = &chosen[stage]->GetParameters();
        }
    const ShaderPropertySheet* global = &context.properties;
    const BuiltinValueView builtins = MakeBuiltinValueView(device.GetBuiltinParamValues());
    // The client (a final class: its exact type) writes the values straight into the stream
    // that carries them.
    if (typeid(device) == typeid(GfxDeviceClient))
    {
        static_cast<GfxDeviceClient&>(device).SetShadersMainThread(programs, tables, materialSheet, global);
    }
    else
    {
        // The values live for this call only: the device copies what it keeps. The device's
        // parameter type is the variant's table under its interface name.
        const GpuProgramParameters* params[kShaderStageCount] = {};
        for (int stage = 0; stage < kShaderStageCount; ++stage)
            params[stage] = reinterpret_cast<const GpuProgramParameters*>(tables[stage]);
        WriteAndInstallShaders(device, programs, params, materialSheet, global, builtins);
    }

    const uint32_t channels = chosen[1] != nullptr ? uint32_t(chosen[1]->GetVertexChannelMask()) : 0xFFFFFFFFu;

    auto* renderState = static_cast<ShaderLabPassRenderState*>(state.renderState);
    if (renderState == nullptr)
        return channels;
    PassStateObjects objects{stateKey, nullptr, nullptr, nullptr, nullptr};
    if (renderState->readsGlobalProperties)
    {
        ResolvedPassState resolved;
        ResolvePassState(*renderState, materialSheet, global, resolved);
        objects = CreateObjects(stateKey, resolved);
    }
    else
    {
        if (renderState->objects.empty())
            EnsureStateObjects(*renderState, stateKey, materialSheet, global);
        objects = renderState->objects[0];
        for (const PassStateObjects& record : renderState->objects)
            if (record.key == stateKey)
            {
                objects = record;
                break;
            }
    }
    int32_t stencilRef = ToInt(Resolve(renderState->stencilRef, materialSheet, global, &builtins));
    if (stateOverride != nullptr)
    {
        if (stateOverride->flags & 1u)
            objects.blend = stateOverride->blend;
        if (stateOverride->flags & 2u)
            objects.raster = stateOverride->raster;
        if (stateOverride->flags & 4u)
            objects.depth = stateOverride->depth;
        if (stateOverride->flags & 8u)
        {
            objects.stencil = stateOverride->stencil;
            stencilRef = stateOverride->stencilRef;
        }
    }
    device.SetBlendState(objects.blend);
    device.SetDepthState(objects.depth);
    device.SetRasterState(objects.raster);
    if (context.stencilAllowed)
        device.SetStencilState(objects.stencil, stencilRef);
    else
        device.SetStencilRef(stencilRef);
    return channels;
}

void SetShaderTimeValues(float t)
{
    float dt = 0.0f, sdt = 0.0f;
    if (TimeManager* time = GetTimeManagerPtr())
    {
        if (t < 0.0f)
            t = float(time->GetCurTime());
        dt = time->GetActiveTime().deltaTime;
        sdt = time->GetActiveTime().smoothDeltaTime;
    }
    else if (t < 0.0f)
        t = 0.0f;
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    BuiltinParamValues& builtins = device->GetBuiltinParamValues();
    auto set = [&](const char* name, const Vector4f& value) {
        int index = -1;
        if (FindBuiltinVectorParam(name, &index))
            builtins.vectors[index] = value;
    };
    const float last = t - dt;
    const float pi = 3.14159265358979f;
    set("_Time", Vector4f(t / 20.0f, t, t * 2.0f, t * 3.0f));
    set("_LastTime", Vector4f(last / 20.0f, last, last * 2.0f, last * 3.0f));
    set("_SinTime", Vector4f(std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t)));
    set("_CosTime", Vector4f(std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t)));
    set("_PiTime", Vector4f(std::fmod(t, pi), std::fmod(t * 2.0f, pi), std::fmod(t * 3.0f, pi), std::fmod(t * 4.0f, pi)));
    const float d = std::clamp(dt, 0.005f, 0.2f), s = std::clamp(sdt, 0.005f, 0.2f);
    set("vexal_DeltaTime", Vector4f(d, 1.0f / d, s, 1.0f / s));
    builtins.changed = 1;
}
