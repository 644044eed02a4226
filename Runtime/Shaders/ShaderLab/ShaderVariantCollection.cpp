#include "Runtime/Shaders/ShaderLab/ShaderVariantCollection.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/InstancingLayout.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Shaders/Base/GfxDeviceRenderer.h"
#include "Runtime/Shaders/ShaderLab/PassApplication.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Serialize/Transfers/PairListTransfer.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

VX_IMPLEMENT_OBJECT(ShaderVariantCollection, ShaderVariantCollection, kTypeFlagsNone);

namespace
{
constexpr uint32_t kTriangleVertexSize = 60;
constexpr int32_t kLastPassType = 14;

// Channel mask 63: position, normal, tangent, colour, two texture coordinates (60 bytes).
MeshVertexFormat* TriangleVertexFormat()
{
    static MeshVertexFormat* s_Format = nullptr;
    IGfxMeshServices* mesh = gGfxMeshServices.Get();
    if (s_Format == nullptr && mesh != nullptr)
    {
        VertexChannelsInfo layout;
        layout.channels[0] = {0, 0, 0, 3};
        layout.channels[1] = {0, 12, 0, 3};
        layout.channels[2] = {0, 24, 0, 4};
        layout.channels[3] = {0, 40, 2, 4};
        layout.channels[4] = {0, 44, 0, 2};
        layout.channels[5] = {0, 52, 0, 2};
        s_Format = mesh->CreateMeshVertexFormat(layout);
    }
    return s_Format;
}

// Three zero vertices in the device's dynamic buffer; null when it has none to give.
DynamicVBO* ReserveTriangle(GfxDevice& device)
{
    if (device.GetRenderer() == kGfxRendererNull)
        return nullptr;
    DynamicVBO* vbo = GetDynamicVBO(device);
    void* vertices = nullptr;
    if (vbo == nullptr || !vbo->GetChunk(kTriangleVertexSize, 3, 0, 0, 0, &vertices, nullptr) || vertices == nullptr)
        return nullptr;
    std::memset(vertices, 0, 3 * kTriangleVertexSize);
    vbo->ReleaseChunk(3, 0);
    return vbo;
}
// How many instances an instancing variant's programs take at most; 0 when it draws plainly.
uint32_t InstancedWarmUpCount(const ShaderStateContext& context, const ShaderLabPass& pass, ShaderLabSubProgram* const* programs)
{
    if (!context.keywords.IsEnabled(kKeywordInstancingOn) || !pass.hasInstancingVariant || !IsGPUInstancingSupported())
        return 0;
    const GpuProgramParamTable* tables[kShaderStageCount] = {};
    for (int i = 0; i < kShaderStageCount; ++i)
        tables[i] = programs[i] != nullptr ? &programs[i]->GetParameters() : nullptr;
    InstancingLayoutState layout;
    BuildInstancingLayoutForStages(layout, tables, nullptr);
    return layout.IsUsable() ? layout.maxInstanceCount : 0;
}

// An instanced variant is drawn once per instance-count step of 32, since a device may make a
// program per array size.
void DrawWarmUpTriangle(GfxDevice& device, DynamicVBO& triangle, VertexDeclaration* declaration, uint32_t instances)
{
    if (instances == 0)
    {
        triangle.DrawChunk(declaration);
        return;
    }
    const uint64_t noKeys[1] = {};
    for (uint64_t step = 32; step < uint64_t(instances) + 32; step += 32)
    {
        device.SetConstantBuffers(noKeys, noKeys, 0, uint32_t(std::min<uint64_t>(instances, step)));
        triangle.DrawChunk(declaration);
    }
    device.SetConstantBuffers(noKeys, noKeys, 0, 0);
}

// A variant as stored: its keywords by name, space-separated, so a file does not depend on the
// order keywords were registered in.
struct StoredVariant
{
    core::string keywords{kMemString};
    int32_t passType = 0;
    DECLARE_SERIALIZE(StoredVariant)
};

template <class TransferFunction>
void StoredVariant::Transfer(TransferFunction& transfer)
{
    TRANSFER(keywords);
    TRANSFER(passType);
}

struct StoredShaderVariants
{
    dynamic_array<StoredVariant> variants{kMemTempAlloc};
    DECLARE_SERIALIZE(StoredShaderVariants)
};

template <class TransferFunction>
void StoredShaderVariants::Transfer(TransferFunction& transfer)
{
    TRANSFER(variants);
}

typedef StoredPair<PPtr<Shader>, StoredShaderVariants> StoredShaderEntry;

struct StoredShaderMap
{
    PairList<StoredShaderEntry> m_Shaders{kMemTempAlloc};
};
} // namespace

void ShaderVariantCollection::ResetToDefaults()
{
    m_Shaders.clear();
    m_WarmedUp = false;
}

template <class TransferFunction>
void ShaderVariantCollection::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    StoredShaderMap stored;
    if constexpr (!TransferFunction::IsReading())
        for (const auto& [shader, variants] : m_Shaders)
        {
            StoredShaderEntry& entry = stored.m_Shaders.emplace_back();
            entry.first = shader;
            for (const VariantInfo& variant : variants)
            {
                StoredVariant& out = entry.second.variants.emplace_back();
                ShaderKeywordSet::ToString(variant.keywords, out.keywords);
                out.passType = variant.passType;
            }
        }
    transfer.Transfer(stored.m_Shaders, "m_Shaders");
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapPPtrTransfer())
    {
        m_Shaders.clear();
        // A shader listed twice keeps the variants of both entries, in order.
        for (const StoredShaderEntry& entry : stored.m_Shaders)
        {
            std::vector<VariantInfo>& variants = m_Shaders[entry.first];
            for (const StoredVariant& in : entry.second.variants)
            {
                VariantInfo& variant = variants.emplace_back();
                ShaderKeywordSet::SetFromString(in.keywords, variant.keywords);
                variant.passType = in.passType;
            }
        }
    }
}
IMPLEMENT_OBJECT_SERIALIZE(ShaderVariantCollection)

void ShaderVariantCollection::WarmUp()
{
    if (m_WarmedUp)
        return;
    m_WarmedUp = true;
    if (m_Shaders.empty())
        return;
    GfxDevice& device = GetGfxDevice();
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
    {
        device.BeginFrame();
        if (!device.IsValidState())
        {
            device.EndFrame();
            return;
        }
    }
    if (DynamicVBO* triangle = ReserveTriangle(device))
    {
        GfxMatricesScope matrices(device);
        SetFullScreenOrthoMatrices(device, -1.0f, 100.0f);
        ShaderStateContext context;
        if (const ShaderStateContext* global = ShaderStateContext::GetGlobal())
            context.CopyFrom(*global);
        IGfxMeshServices* mesh = gGfxMeshServices.Get();
        MeshVertexFormat* format = TriangleVertexFormat();
        for (auto& [reference, variants] : m_Shaders)
        {
            Shader* shader = reference;
            ShaderLabShader* runtime = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
            if (runtime == nullptr)
                continue;
            for (const VariantInfo& variant : variants)
            {
                if (variant.passType > kLastPassType)
                    continue;
                for (ShaderLabSubShader* subShader : runtime->subShaders)
                {
                    if (subShader->lod > GetGlobalMaximumShaderLOD())
                        continue;
                    for (ShaderLabPass* pass : subShader->passes)
                    {
                        if (pass->passType != variant.passType || pass->kind != kShaderLabPassNormal)
                            continue;
                        context.keywords = variant.keywords;
                        ShaderLabSubProgram* programs[kShaderStageCount] = {};
                        const uint32_t channels = pass->ApplyPass(0, runtime->defaultProperties, context, shader, 0, nullptr, programs, nullptr);
                        if (channels == 0xFFFFFFFFu)
                            continue;
                        DrawWarmUpTriangle(device, *triangle, mesh != nullptr && format != nullptr ? mesh->GetMeshVertexDeclaration(format, device, channels) : nullptr,
                                           InstancedWarmUpCount(context, *pass, programs));
                    }
                }
            }
        }
    }
    if (beganFrame)
        device.EndFrame();
}

void PrepareVariantCollections(GraphicsSettings& settings)
{
    // A copy: loading a collection may run code that touches the settings.
    const dynamic_array<int32_t> preloaded(settings.GetPreloadedShaders(), kMemTempAlloc);
    for (int32_t id : preloaded)
        if (ShaderVariantCollection* collection = PPtr<ShaderVariantCollection>(id))
            collection->WarmUp();
}

namespace
{
void PrepareAtStartup()
{
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        PrepareVariantCollections(*settings);
}
void InstallPreparation(void*) { GlobalCallbacks::Get().afterGraphicsInitialized.Register(&PrepareAtStartup); }
void UninstallPreparation(void*) { GlobalCallbacks::Get().afterGraphicsInitialized.Unregister(&PrepareAtStartup); }
RuntimeInitCleanupNode s_VariantCollectionPreparationNode;
} // namespace

// After the materials' node: the defines are chosen and the error material made before any
// variant is compiled.
REGISTER_RUNTIME_INIT_CLEANUP(s_VariantCollectionPreparationNode, InstallPreparation, UninstallPreparation, 2, nullptr);
