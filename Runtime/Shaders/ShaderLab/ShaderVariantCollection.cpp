#include "Runtime/Shaders/ShaderLab/ShaderVariantCollection.h"
#include <cstring>
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/Base/GfxDeviceRenderer.h"
#include "Runtime/Shaders/ShaderLab/PassApplication.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"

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
} // namespace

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
                        const uint32_t channels = pass->ApplyPass(0, runtime->defaultProperties, context, shader, 0, programs, nullptr);
                        if (channels == 0xFFFFFFFFu)
                            continue;
                        // Instanced variants draw once too: the instancing layout is built above the shader system.
                        triangle->DrawChunk(mesh != nullptr && format != nullptr ? mesh->GetMeshVertexDeclaration(format, device, channels) : nullptr);
                    }
                }
            }
        }
    }
    if (beganFrame)
        device.EndFrame();
}
