#include "Modules/Video/Platform/iOS/VideoDecodePasses.h"
#include <atomic>
#include <mutex>
#include "Runtime/Camera/RenderLoops/ImageEffects/GraphicsBlit.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Utilities/Word.h"

const char* const kVideoDecodeShaderName = "Hidden/VideoDecode";

namespace
{
const char* const kPassNames[] = {
    "YCbCr_TO_RGB1",
    "YCbCrA_TO_RGBAFull",
    "YCbCrA_TO_RGBA",
    "Flip_RGBA_To_RGBA",
    "Flip_RGBASplit_To_RGBA",
    "Flip_SemiPlanarYCbCr_To_RGB1",
    "Flip_SemiPlanarYCbCrA_To_RGBA",
};
constexpr int32_t kNamedKinds = int32_t(sizeof(kPassNames) / sizeof(kPassNames[0]));
constexpr const char* kCompositePassName = "Composite_RGBA_TO_RGBA";
constexpr uint32_t kDecodeBlitOptions = 3;
constexpr int kPrimitiveQuads = 2;

struct PropertyIds
{
    FastPropertyName mainTex, secondTex, thirdTex, alphaParam, rightEyeUVOffset;
};

VideoDecodeMaterial* s_Material = nullptr;
PropertyIds s_Ids;
// Counts the holders made, so the table and the composite entry know when theirs was replaced.
std::atomic<uint32_t> s_MaterialGeneration{0};
VideoDecodePassRef s_Table[kVideoDecodeKindCount];
bool s_TableBuilt = false;
uint32_t s_TableGeneration = 0;
std::mutex s_CompositeLock;
VideoDecodePassRef s_Composite;
bool s_CompositeFound = false;
uint32_t s_CompositeGeneration = 0;

bool EqualIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (ToUpperASCII(*a) != ToUpperASCII(*b))
            return false;
    return *a == *b;
}

VideoDecodePassRef FindVideoDecodePass(VideoDecodeMaterial& holder, const char* name)
{
    VideoDecodePassRef found;
    Material* material = holder.material.Get();
    Shader* shader = material ? PPtr<Shader>(material->GetShaderInstanceID()).Get() : nullptr;
    const ShaderLabShader* form = shader ? shader->GetShaderLabShader() : nullptr;
    if (form && !form->subShaders.empty())
    {
        const ShaderLabSubShader& first = *form->subShaders[0];
        for (size_t i = 0; i < first.passes.size(); ++i)
            if (EqualIgnoringCase(first.passes[i]->name.c_str(), name))
                return {int32_t(i), material};
    }
    ErrorString(Format("Could not find video decode shader pass %s in shader %s", name, shader ? shader->GetShaderName() : "<not found>").c_str());
    return found;
}

void BuildPassTable()
{
    VideoDecodeMaterial& holder = GetVideoDecodeMaterial();
    for (int32_t kind = 0; kind < kVideoDecodeKindCount; ++kind)
        s_Table[kind] = kind < kNamedKinds ? FindVideoDecodePass(holder, kPassNames[kind]) : VideoDecodePassRef();
    s_TableBuilt = true;
    s_TableGeneration = s_MaterialGeneration;
}

Shader* FindDecodeShader()
{
    ScriptMapper* mapper = GetScriptMapper();
    return mapper ? mapper->FindShader(kVideoDecodeShaderName) : nullptr;
}
} // namespace

VideoDecodeMaterial& GetVideoDecodeMaterial()
{
    // A holder made before the shader was loaded has no material: once the shader is there, it is made again.
    if (s_Material && (s_Material->material.Get() || !FindDecodeShader()))
        return *s_Material;
    if (s_Material)
        VX_DELETE(s_Material, kMemVideo);
    s_Material = VX_NEW(VideoDecodeMaterial, kMemVideo);
    ++s_MaterialGeneration;
    s_Ids = {ResolveFastPropertyName("_MainTex"), ResolveFastPropertyName("_SecondTex"), ResolveFastPropertyName("_ThirdTex"),
             ResolveFastPropertyName("_AlphaParam"), ResolveFastPropertyName("_RightEyeUVOffset")};
    Shader* shader = FindDecodeShader();
    s_Material->setting.m_Shader = shader ? shader->GetInstanceID() : 0;
    s_Material->setting.m_Mode = 1;
    s_Material->setting.GetMaterial(s_Material->material, 1);
    Material* material = s_Material->material.Get();
    if (!material)
        ErrorString(Format("Could not find material %s", kVideoDecodeShaderName).c_str());
    else if (Shader* own = PPtr<Shader>(material->GetShaderInstanceID()).Get(); !own)
        ErrorString(Format("Material %s contains no shader.", kVideoDecodeShaderName).c_str());
    else if (!own->GetShaderLabShader())
        ErrorString(Format("Shader %s in material %s contains no internal shader.", own->GetShaderName(), kVideoDecodeShaderName).c_str());
    return *s_Material;
}

VideoDecodePassRef GetVideoDecodePass(int32_t kind)
{
    if (kind < 0 || kind >= kVideoDecodeKindCount)
        return VideoDecodePassRef();
    GetVideoDecodeMaterial();
    if (!s_TableBuilt || s_TableGeneration != s_MaterialGeneration)
        BuildPassTable();
    return s_Table[kind];
}

VideoDecodePassRef GetCompositePass()
{
    std::lock_guard<std::mutex> lock(s_CompositeLock);
    VideoDecodeMaterial& holder = GetVideoDecodeMaterial();
    if (!s_CompositeFound || s_CompositeGeneration != s_MaterialGeneration)
    {
        s_Composite = FindVideoDecodePass(holder, kCompositePassName);
        s_CompositeFound = true;
        s_CompositeGeneration = s_MaterialGeneration;
    }
    return s_Composite;
}

bool IsVideoDecodeShaderAvailable() { return GetVideoDecodePass(kVideoDecodeYCbCrToRGB1).material != nullptr; }

void PrewarmVideoDecodePasses()
{
    GetVideoDecodePass(kVideoDecodeYCbCrToRGB1);
    GetCompositePass();
}

void ReleaseVideoDecodeMaterials()
{
    if (s_Material)
    {
        if (Material* material = s_Material->material.Get())
            DestroyObjectHighLevel(material);
        VX_DELETE(s_Material, kMemVideo);
        s_Material = nullptr;
    }
    for (VideoDecodePassRef& entry : s_Table)
        entry.material = nullptr;
    s_TableBuilt = false;
    // The composite entry pointed at the destroyed material too: it is looked up again.
    std::lock_guard<std::mutex> lock(s_CompositeLock);
    s_Composite = VideoDecodePassRef();
    s_CompositeFound = false;
}

bool BlitDecodePass(int32_t kind, Texture* source, RenderTexture* destination)
{
    const VideoDecodePassRef entry = GetVideoDecodePass(kind);
    if (!entry.material || entry.pass < 0)
        return false;
    entry.material->SetFloat(s_Ids.alphaParam, 1.0f);
    entry.material->SetColorIndirect(s_Ids.rightEyeUVOffset, ColorRGBAf(0, 0, 0, 0));
    if (destination)
        DiscardContents(*destination, true, true);
    RenderTexture* active = GetActiveRenderTexture(0);
    BlitWithMaterial(GetRenderPassContext(), source, destination, 0, *entry.material, entry.pass, kDecodeBlitOptions, -1, Vector2f(1, 1), Vector2f(0, 0));
    SetActiveRenderTexture(active, 0, -1, 0, 0);
    return true;
}

bool BlitDecodePassWithSecondTex(int32_t kind, Texture* source, Texture* second, RenderTexture* destination)
{
    const VideoDecodePassRef entry = GetVideoDecodePass(kind);
    if (!entry.material)
        return false;
    entry.material->SetTexture(s_Ids.secondTex, second);
    return BlitDecodePass(kind, source, destination);
}

bool BlitDecodePassWithPlanes(int32_t kind, Texture* source, Texture* second, Texture* third, RenderTexture* destination)
{
    const VideoDecodePassRef entry = GetVideoDecodePass(kind);
    if (!entry.material)
        return false;
    if (kind <= kVideoDecodeYCbCrAToRGBA)
        entry.material->SetTexture(s_Ids.thirdTex, third);
    return BlitDecodePassWithSecondTex(kind, source, second, destination);
}

bool DrawCompositeQuad(Texture* texture, int32_t layout, float x0, float y0, float x1, float y1, float z, float s0, float t0, float s1, float t1,
                       float alpha)
{
    const VideoDecodePassRef entry = GetCompositePass();
    if (!entry.material || entry.pass < 0)
        return false;
    Material& material = *entry.material;
    material.SetTexture(s_Ids.mainTex, texture);
    material.SetFloat(s_Ids.alphaParam, alpha);
    ColorRGBAf offset(0, 0, 0, 0);
    if (layout == kVideoLayoutSideBySide)
    {
        offset.r = (s1 - s0) * 0.5f;
        s1 = s0 + offset.r;
    }
    else if (layout == kVideoLayoutOverUnder)
    {
        offset.g = (t1 - t0) * -0.5f;
        t0 = t0 - offset.g;
    }
    material.SetColorIndirect(s_Ids.rightEyeUVOffset, offset);
    const uint32_t channels = material.SetPass(entry.pass, GetRenderPassContext(), 0);
    GfxDevice& device = GetGfxDevice();
    device.ImmediateBegin(kPrimitiveQuads, channels);
    device.ImmediateColor(1, 1, 1, 1);
    device.ImmediateTexCoordAll(s0, t0, 0);
    device.ImmediateVertex(x0, y0, z);
    device.ImmediateTexCoordAll(s0, t1, 0);
    device.ImmediateVertex(x0, y1, z);
    device.ImmediateTexCoordAll(s1, t1, 0);
    device.ImmediateVertex(x1, y1, z);
    device.ImmediateTexCoordAll(s1, t0, 0);
    device.ImmediateVertex(x1, y0, z);
    device.ImmediateEnd();
    material.SetTexture(s_Ids.mainTex, nullptr);
    return true;
}
