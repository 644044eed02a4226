#include "Runtime/Camera/RenderLoops/CubeMaps/CubemapFilters.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/Camera/RenderLoops/CubeMaps/CubeFaceDraw.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/TextureClasses/BuiltinTextures.h"
#include "Runtime/Graphics/TextureClasses/Cubemap.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"

namespace
{
constexpr uint32_t kHideAndDontSave = 61;
constexpr int32_t kFilterPoint = 0, kFilterTrilinear = 2;
constexpr float kFirstDepth = 0.99998474f, kDepthStep = 1.0f / 65536.0f;

enum FilterMaterial
{
    kBlendMaterial,
    kCopyMaterial,
    kBlurMaterial,
    kFilterMaterialCount
};
const char* const kFilterShaders[kFilterMaterialCount] = {"Hidden/CubeBlend", "Hidden/CubeCopy", "Hidden/CubeBlur"};
int32_t s_Materials[kFilterMaterialCount] = {};

Material* FilterMaterialOf(FilterMaterial which)
{
    Object* cached = s_Materials[which] != 0 ? Object::IDToPointer(s_Materials[which]) : nullptr;
    if (cached != nullptr && cached->Is<Material>())
        return static_cast<Material*>(cached);
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(kFilterShaders[which]) : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, kHideAndDontSave);
    s_Materials[which] = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

// The values of one draw, handed to the device after the material's pass.
struct DrawValues
{
    ShaderPropertySheet sheet{kMemTempAlloc};
    DrawValues& Texture(const char* name, const ::Texture* texture)
    {
        sheet.SetTexture(FastTexturePropertyName(ResolveFastPropertyName(name)), texture);
        return *this;
    }
    DrawValues& Float(const char* name, float value)
    {
        sheet.SetFloat(ResolveFastPropertyName(name), 0, value);
        return *this;
    }
};

// The faces are drawn over 0..1 in x and y; depth -1..100 keeps each draw's depth in range.
struct FaceDrawingScope
{
    GfxDevice& device;
    GfxMatricesScope matrices;
    explicit FaceDrawingScope(GfxDevice& d) : device(d), matrices(d) { SetRectOrthoMatrices(Rectf{0, 0, 1, 1}, device, true); }
    ~FaceDrawingScope() { SetActiveRenderTexture(nullptr, 0, -1, 0, 0); }
};

int32_t MipSize(int32_t size, int32_t mip) { return mip < 31 ? size >> mip : 0; }

// Each draw of one convolution lies a step nearer than the one before.
struct DepthSequence
{
    float next = kFirstDepth;
    float Take()
    {
        const float depth = next;
        next -= kDepthStep;
        return depth;
    }
};

void DrawFaces(Material& material, const DrawValues& values, RenderTexture& target, int32_t mip, int32_t faceMask, DepthSequence& depths)
{
    CubeFaceDrawState state;
    state.material = &material;
    state.properties = &values.sheet;
    for (int32_t face = 0; face < 6; ++face)
        if ((faceMask & (1 << face)) != 0)
            DrawCubeFace(GetGfxDevice(), GetRenderPassContext(), state, &target, mip, face, depths.Take());
}

void CopyFaces(Material& copy, Texture& from, RenderTexture& to, float level, int32_t mip, int32_t faceMask, DepthSequence& depths)
{
    DrawValues values;
    values.Texture("_MainTex", &from).Float("_Level", level);
    DrawFaces(copy, values, to, mip, faceMask, depths);
}

int32_t Bit5(int32_t faceMask) { return (faceMask >> 5) & 1; }
} // namespace

bool CubemapBlend(Texture& a, Texture* b, RenderTexture& destination, float factor)
{
    Material* material = FilterMaterialOf(kBlendMaterial);
    if (material == nullptr)
        return false;
    FaceDrawingScope drawing(GetGfxDevice());
    const bool allMips = destination.HasMipMap() && (destination.GetDescriptor().flags & kRTFlagAutoGenerateMips) == 0;
    const int32_t width = destination.GetDataWidth();
    CubeFaceDrawState state;
    state.material = material;
    for (int32_t mip = 0; MipSize(width, mip) >= 1 && (mip == 0 || allMips); ++mip)
    {
        DrawValues values;
        values.Texture("_TexA", &a)
            .Texture("_TexB", b != nullptr ? b : static_cast<Texture*>(GetBlackCubeTexture()))
            .Float("_value", std::clamp(factor, 0.0f, 1.0f))
            .Float("_Level", float(mip));
        state.properties = &values.sheet;
        for (int32_t face = 0; face < 6; ++face)
            DrawCubeFace(GetGfxDevice(), GetRenderPassContext(), state, &destination, mip, face, 1.0f);
    }
    return true;
}

float ConvolutionSampleLevel(int32_t size, int32_t mip)
{
    if (MipSize(size, mip) == 1)
        return 7.0f;
    const float roughness = float(mip) / 6.0f;
    const float radius = std::pow(roughness, 1.9f) * float(size) * 2.0f;
    int32_t j = 8;
    while (j > 0 && std::ldexp(1.0f, j) > radius)
        --j;
    const float step = std::ldexp(1.0f, j);
    return float(j - 1) + (radius - step) / step;
}

int32_t CubemapConvolve(RenderTexture* source, RenderTexture* destination, uint32_t flags, int32_t faceMask, int32_t firstMip, int32_t lastMip,
                        bool finalCopy)
{
    Material* copy = FilterMaterialOf(kCopyMaterial);
    Material* blur = FilterMaterialOf(kBlurMaterial);
    if (source == nullptr || destination == nullptr || copy == nullptr || blur == nullptr)
        return -1;
    source->SetFilterMode(kFilterPoint);
    destination->SetFilterMode(kFilterPoint);
    GfxDevice& device = GetGfxDevice();
    if (!device.IsInsideFrame())
        device.BeginFrame();
    int32_t result = 0;
    {
        FaceDrawingScope drawing(device);
        DepthSequence depths;
        const int32_t size = source->GetDataWidth();
        const auto withinLast = [lastMip](int32_t mip) { return lastMip < 0 || mip <= lastMip; };
        bool reachedOne = false;
        if (size >= 2)
        {
            float texel = 2.0f / float(size);
            for (int32_t mip = 1; MipSize(size, mip) >= 1 && withinLast(mip); ++mip, texel *= 2.0f)
            {
                // Odd mips go into the destination, even ones back into the source.
                const bool odd = (mip & 1) != 0;
                if (mip >= firstMip)
                {
                    DrawValues values;
                    values.Texture("_MainTex", odd ? source : destination)
                        .Float("_Texel", texel)
                        .Float("_Scale", 1.0f)
                        .Float("_Radius", 3.0f)
                        .Float("_Level", float(mip - 1));
                    DrawFaces(*blur, values, odd ? *destination : *source, mip, faceMask, depths);
                    reachedOne = reachedOne || MipSize(size, mip) == 1;
                }
                else if (mip == firstMip - 1 && source != destination && odd && (flags & kConvolveSkipFirstCopy) == 0)
                    CopyFaces(*copy, *source, *destination, float(mip), mip, faceMask, depths);
            }
        }
        if (reachedOne && finalCopy)
        {
            for (int32_t mip = 0; MipSize(size, mip) >= 2; ++mip)
                if (mip < firstMip || (mip & 1) == 0)
                    CopyFaces(*copy, *source, *destination, float(mip), mip, faceMask, depths);
            destination->SetFilterMode(kFilterTrilinear);
            for (int32_t mip = 1; MipSize(size, mip) >= 1; ++mip)
                CopyFaces(*copy, *destination, *source, ConvolutionSampleLevel(size, mip), mip, faceMask, depths);
            result = Bit5(faceMask);
        }
        else if (source != destination && size >= 2)
        {
            int32_t lastCopied = -1;
            for (int32_t mip = 1; MipSize(size, mip) >= 1; mip += 2)
                if (mip >= firstMip && withinLast(mip))
                {
                    CopyFaces(*copy, *destination, *source, float(mip), mip, faceMask, depths);
                    lastCopied = mip;
                }
            result = lastCopied >= 0 && MipSize(size, lastCopied) == 1 ? Bit5(faceMask) : 0;
        }
    }
    if (result != 0)
        source->SetFilterMode(kFilterTrilinear);
    return result;
}

void ResetCubemapFilterMaterials()
{
    for (int32_t& material : s_Materials)
        material = 0;
}
