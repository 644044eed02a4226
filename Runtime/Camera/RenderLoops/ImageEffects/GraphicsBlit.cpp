#include "Runtime/Camera/RenderLoops/ImageEffects/GraphicsBlit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/Camera/IXRCameraDevice.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Helpers/GraphicsBlitServices.h"
#include "Runtime/Graphics/Helpers/GraphicsHelper.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/Base/TextureQueries.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Utilities/Word.h"

const char* const kBlitShaderNames[kBlitShaderTypeCount] = {
    "Hidden/BlitCopy",
    "Hidden/VR/BlitTexArraySlice",
    "Hidden/BlitCopyDepth",
    "Hidden/ConvertTexture",
    "Hidden/BlitToDepth",
    "Hidden/BlitToDepth_MSAA",
    "Hidden/VR/BlitTexArraySliceToDepth",
    "Hidden/VR/BlitTexArraySliceToDepth_MSAA",
};

namespace
{
constexpr uint32_t kHideAndDontSave = 61;
constexpr uint32_t kNoPassApplied = 0xFFFFFFFFu;
constexpr uint32_t kBlitKeepViewport = 4;
constexpr int32_t kUsageModeStoredPadded = 6;
constexpr int32_t kStereoUsageBothEyes = 2;
// The keyword of single-pass stereo modes 1 (double-wide), 2 (instancing) and 3 (multiview).
constexpr int32_t kStereoModeKeywords[4] = {-1, 27, 29, 30};

// By instance ID: a material destroyed with the objects is made again on next use.
int32_t s_BlitMaterials[kBlitShaderTypeCount] = {};

struct BlitNames
{
    FastTexturePropertyName mainTex;
    FastPropertyName depthScaleOffsets[4];
    FastPropertyName color;
};
BlitNames s_Names;
const BlitNames& Names() { return s_Names; }

void SetStereoModeKeyword(ShaderKeywordSet& keywords, int32_t from, int32_t to)
{
    if (from > 0 && from < 4)
        keywords.Disable(kStereoModeKeywords[from]);
    if (to > 0 && to < 4)
        keywords.Enable(kStereoModeKeywords[to]);
}

// The device's stereo mode for the length of one blit: a both-eyes destination draws in
// single-pass stereo, anything else with stereo off.
class BlitStereoScope
{
public:
    BlitStereoScope(GfxDevice& device, ShaderStateContext& context, RenderTexture* destination)
        : m_Device(device), m_Context(context), m_EntryMode(device.GetSinglePassStereo()), m_EntryEye(device.GetActiveStereoEye())
    {
        if (destination != nullptr && destination->GetUsageMode() == kStereoUsageBothEyes)
        {
            device.SaveStereoGlobals();
            m_Mode = destination->GetDescriptor().volumeDepth <= 1 ? 1 : 2;
            device.SetSinglePassStereo(m_Mode);
            SetStereoModeKeyword(context.keywords, m_EntryMode, m_Mode);
        }
        else if (m_EntryMode != 0)
            device.SetSinglePassStereo(0);

        Matrix4x4f ortho;
        ortho.MakeOrthographic(0, 1, 0, 1, -1, 100);
        IXRCameraDevice* xr = gXRCameraDevice.Get();
        const bool invertOff = xr != nullptr && (xr->GetEyeTextureDescriptor().flags & kRTFlagAllowVerticalFlip) == 0;
        const bool invert = device.GetInvertProjectionMatrix();
        if (invertOff)
            device.SetInvertProjectionMatrix(false);
        device.SetWorldMatrix(Matrix4x4f::identity);
        if (m_Mode != 0)
            for (int32_t eye = 0; eye < 2; ++eye)
            {
                device.SetStereoMatrix(eye, kStereoMatrixProjection, ortho);
                device.SetStereoMatrix(eye, kStereoMatrixView, Matrix4x4f::identity);
            }
        else
        {
            device.SetProjectionMatrix(ortho);
            device.SetViewMatrix(Matrix4x4f::identity);
        }
        if (invertOff)
            device.SetInvertProjectionMatrix(invert);
    }
    ~BlitStereoScope()
    {
        if (m_Mode != 0)
        {
            m_Device.RestoreStereoGlobals();
            m_Device.SetActiveStereoEye(m_EntryEye);
            SetStereoModeKeyword(m_Context.keywords, m_Mode, m_EntryMode);
        }
        if (m_Device.GetSinglePassStereo() != m_EntryMode)
            m_Device.SetSinglePassStereo(m_EntryMode);
    }
    BlitStereoScope(const BlitStereoScope&) = delete;
    BlitStereoScope& operator=(const BlitStereoScope&) = delete;

    int32_t Mode() const { return m_Mode; }

private:
    GfxDevice& m_Device;
    ShaderStateContext& m_Context;
    int32_t m_Mode = 0;
    int32_t m_EntryMode;
    int32_t m_EntryEye;
};

bool UsesDepthSlice(int32_t dimension) { return dimension == 3 || dimension == 5 || dimension == 6; }

void SetBlitRenderTarget(GfxDevice& device, RenderTexture* destination, int32_t cubeFace, int32_t depthSlice, uint32_t flags)
{
    RenderTexture* active = GetActiveRenderTexture(0);
    const bool activeMultisampled = active != nullptr && active->GetDescriptor().antiAliasing > 1;
    if ((flags & kBlitSetRenderTarget) == 0 && !activeMultisampled && !device.HasActiveRandomWriteTarget())
        return;
    RenderTexture* target = destination != nullptr && (destination->IsCreated() || destination->Create()) ? destination : nullptr;
    const int32_t slice = target != nullptr && UsesDepthSlice(target->GetDimension()) ? depthSlice : 0;
    const uint32_t activation = ((flags & kBlitKeepViewport) != 0 ? kSetActiveKeepViewport : 0u) | (activeMultisampled ? kSetActiveResolveBound : 0u);
    SetActiveRenderTexture(target, 0, cubeFace, slice, activation);
}

// The eye's scale-offset; the XR layer here reports no per-eye data, so it stays whole.
void SetupBlitEyeProperties(ShaderPropertySheet& sheet, const Texture* source, uint32_t flags, Vector2f scale, Vector2f offset)
{
    const Vector4f eye(1, 1, 0, 0);
    const BlitNames& names = Names();
    if ((flags & kBlitBindMainTexture) != 0)
    {
        const RenderTexture* stereo = source != nullptr && source->Is<RenderTexture>() ? static_cast<const RenderTexture*>(source) : nullptr;
        if (stereo != nullptr && stereo->GetUsageMode() != 0)
        {
            offset = Vector2f(offset.x * eye.x + eye.z, offset.y * eye.y + eye.w);
            scale = Vector2f(scale.x * eye.x, scale.y * eye.y);
        }
        sheet.SetTextureScaleOffset(names.mainTex, scale, offset);
    }
    for (FastPropertyName name : names.depthScaleOffsets)
        sheet.SetVector(name, eye, 0);
}

// The copy material's colour multiplies every texel; a copy leaves them as they are.
bool IsUntinted(Material& material)
{
    const FastPropertyName color = Names().color;
    return !material.HasProperty(color) || material.GetColor(color) == ColorRGBAf(1, 1, 1, 1);
}

// A render texture source: like the destination in size, samples, format and orientation.
bool IsLikeRenderTexture(const RenderTexture& from, const RenderTexture& destination)
{
    const RenderTextureDescriptor &a = from.GetDescriptor(), &b = destination.GetDescriptor();
    return a.width == b.width && a.height == b.height && a.dimension == 2 && a.antiAliasing == 1 && a.usageMode == 0 &&
           ((a.flags ^ b.flags) & kRTFlagSRGB) == 0 && !from.IsDepthTexture() && from.GetResolvedColorFormat() == destination.GetResolvedColorFormat() &&
           from.IsCreated();
}

// A 2D texture source: its level 0 at the destination's size and format is what the quad samples,
// each pixel at a texel centre, so neither the filter nor the wrap mode changes a texel; a mip
// chain is only safe with point filtering, no bias and every level on the device.
bool IsLikeTexture2D(const Texture2D& from, const RenderTexture& destination)
{
    const RenderTextureDescriptor& b = destination.GetDescriptor();
    if (from.GetDataWidth() != b.width || from.GetDataHeight() != b.height || from.GetGPUWidth() != b.width || from.GetGPUHeight() != b.height ||
        from.GetDimension() != 2 || from.GetImageCount() != 1 || !from.IsUploaded() || from.HasUnscaledTexture() ||
        (from.GetCreationFlags() & kTextureCreateExternal) != 0)
        return false;
    const GLTextureSettings& settings = from.GetSettings();
    if (from.HasMipMap() && (settings.m_FilterMode != kTexFilterNearest || settings.m_MipBias != 0.0f || GetMasterTextureLimit() != 0 ||
                             from.GetStreamingMipmaps()))
        return false;
    const GraphicsFormat format = GetGraphicsFormat(from.GetTextureFormat(), from.GetActiveTextureColorSpace() == 1);
    return format != kFormatNone &&
           format == GetGraphicsFormatFromRenderTextureFormat(RenderTextureFormat(destination.GetResolvedColorFormat()), destination.GetActiveColorSpaceSRGB());
}

// A whole, unscaled copy into a like single-sampled 2D render texture with the copy material
// untinted gives the copy shader's pixels; the device copies them without drawing.
bool CopyLikeTexture(GfxDevice& device, Texture& source, RenderTexture* destination, Material& material, Vector2f scale, Vector2f offset,
                     uint32_t flags)
{
    if (destination == nullptr || flags != kBlitSetRenderTarget || GetGraphicsCaps().copyTextureSupport == 0 || device.GetSinglePassStereo() != 0 ||
        scale.x != 1 || scale.y != 1 || offset.x != 0 || offset.y != 0)
        return false;
    const RenderTextureDescriptor& b = destination->GetDescriptor();
    if (b.dimension != 2 || b.antiAliasing != 1 || b.usageMode != 0 || destination->IsDepthTexture() ||
        (source.GetTexelSize().y < 0) != (destination->GetTexelSize().y < 0))
        return false;
    const ITextureQueries* queries = gTextureQueries.Get();
    if (queries != nullptr && queries->GetHDREncoding(source) == kUsageModeStoredPadded)
        return false;
    const bool like = source.Is<RenderTexture>() ? IsLikeRenderTexture(static_cast<const RenderTexture&>(source), *destination)
                      : source.Is<Texture2D>()   ? IsLikeTexture2D(static_cast<const Texture2D&>(source), *destination)
                                                 : false;
    if (!like || !IsUntinted(material) || (!destination->IsCreated() && !destination->Create()))
        return false;
    GfxTextureRegion region;
    region.width = b.width;
    region.height = b.height;
    device.CopyTextureRegion(source.GetTextureID(), destination->GetTextureID(), region);
    SetActiveRenderTexture(destination, 0, -1, 0, 0);
    return true;
}
} // namespace

void ResolveBlitPropertyNames()
{
    FastTexturePropertyName& mainTex = s_Names.mainTex;
    mainTex.name = ResolveFastPropertyName("_MainTex");
    mainTex.companions[kTextureCompanionScaleOffset] = ResolveFastPropertyName("_MainTex_ST");
    mainTex.companions[kTextureCompanionTexelSize] = ResolveFastPropertyName("_MainTex_TexelSize");
    mainTex.companions[kTextureCompanionHDR] = ResolveFastPropertyName("_MainTex_HDR");
    const char* depth[4] = {"_CameraDepthTexture_ST", "_CameraDepthNormalsTexture_ST", "_LastCameraDepthTexture_ST", "_LastCameraDepthNormalsTexture_ST"};
    for (int i = 0; i < 4; ++i)
        s_Names.depthScaleOffsets[i] = ResolveFastPropertyName(depth[i]);
    s_Names.color = ResolveFastPropertyName("_Color");
}

Material* GetBlitMaterial(BlitShaderType type)
{
    if (type < 0 || type >= kBlitShaderTypeCount)
        return nullptr;
    Object* cached = s_BlitMaterials[type] != 0 ? Object::IDToPointer(s_BlitMaterials[type]) : nullptr;
    if (cached != nullptr && cached->Is<Material>())
        return static_cast<Material*>(cached);
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(kBlitShaderNames[type]) : nullptr;
    if (shader == nullptr)
    {
        ErrorString("Unable to blit. Shader is not yet initialized!");
        return nullptr;
    }
    Material* material = Material::CreateMaterial(shader, kHideAndDontSave);
    s_BlitMaterials[type] = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

void ResetBlitMaterials()
{
    for (int32_t& material : s_BlitMaterials)
        material = 0;
}

void GraphicsBlit(ShaderStateContext& context, Texture* source, RenderTexture* destination, int32_t depthSlice, Vector2f scale, Vector2f offset,
                  uint32_t flags)
{
    if (source == nullptr && destination != nullptr)
    {
        RenderManager* manager = GetRenderManagerPtr();
        Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
        const Rectf rect = camera != nullptr ? camera->GetCameraTargetRect()
                                             : Rectf{0, 0, float(destination->GetDataWidth()), float(destination->GetDataHeight())};
        const RectInt pixels = RoundRectToPixelRect(rect);
        GrabPixels(*destination, pixels.x, pixels.y, pixels.width, pixels.height);
        return;
    }
    if (source == destination)
        return;
    Material* material = GetBlitMaterial(source->IsDepthTexture() ? kBlitCopyDepth : kBlitCopy);
    if (material != nullptr && !CopyLikeTexture(GetGfxDevice(), *source, destination, *material, scale, offset, flags))
        BlitWithMaterial(context, source, destination, depthSlice, *material, -1, flags, -1, scale, offset);
}

void BlitWithMaterial(ShaderStateContext& context, Texture* source, RenderTexture* destination, int32_t depthSlice, Material& material, int32_t pass,
                      uint32_t flags, int32_t cubeFace, Vector2f scale, Vector2f offset)
{
    SharedMaterialData* data = material.AcquireSharedMaterialData();
    if (data == nullptr)
        return;
    if ((flags & kBlitBindMainTexture) == 0 && data->properties.HasProperty(Names().mainTex.name))
        flags |= kBlitBindMainTexture;
    BlitMaterialPasses(context, source, destination, depthSlice, *data, material.GetName(), data->shader, pass, flags, cubeFace, scale, offset);
    data->Release();
}

void BlitMaterialPasses(ShaderStateContext& context, Texture* source, RenderTexture* destination, int32_t depthSlice, const SharedMaterialData& material,
                        const char* materialName, Shader* shader, int32_t pass, uint32_t flags, int32_t cubeFace, Vector2f scale, Vector2f offset)
{
    ShaderLabShader* form = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    const int32_t count = form != nullptr && !form->subShaders.empty() ? int32_t(form->subShaders[0]->passes.size()) : 0;
    int32_t first = 0, end = count;
    if (pass != -1)
    {
        if (pass < 0 || pass >= count)
        {
            ErrorString(Format("Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)", pass, materialName, count).c_str());
            return;
        }
        first = pass;
        end = pass + 1;
    }

    GfxDevice& device = GetGfxDevice();
    GfxMatricesScope matrices(device);
    struct WireframeOff
    {
        GfxDevice& device;
        bool saved;
        ~WireframeOff() { device.SetWireframe(saved); }
    } wireframe{device, device.GetWireframe()};
    device.SetWireframe(false);

    const ShaderKeywordSet savedKeywords = context.keywords;
    {
        BlitStereoScope stereo(device, context, destination);
        SetBlitRenderTarget(device, destination, cubeFace, depthSlice, flags);

        float uvWidth = 1, uvHeight = 1;
        bool flip = false;
        const ITextureQueries* queries = gTextureQueries.Get();
        if (source != nullptr)
        {
            if (queries != nullptr && queries->GetHDREncoding(*source) == kUsageModeStoredPadded)
            {
                const TextureSize data = queries->GetDataSize(*source), storage = queries->GetDeviceSize(*source);
                uvWidth = storage.width > 0 ? float(data.width) / float(storage.width) : 1.0f;
                uvHeight = storage.height > 0 ? float(data.height) / float(storage.height) : 1.0f;
            }
            flip = source->GetTexelSize().y < 0;
        }
        for (int w = 0; w < ShaderKeywordSet::kWordCount; ++w)
            context.keywords.words[w] |= material.keywords.words[w];

        ShaderPropertySheet sheet(kMemTempAlloc);
        sheet.Reserve(8);
        sheet.ReserveValueBuffer(160);
        if ((flags & kBlitBindMainTexture) != 0)
            sheet.SetTexture(Names().mainTex, source);

        if (WriteBlitQuad(device, flip, 0, 0, uvWidth, uvHeight))
        {
            const int32_t eyes = stereo.Mode() != 0 && device.GetSinglePassStereo() != 2 && device.GetSinglePassStereo() != 3 ? 2 : 1;
            for (int32_t eye = 0; eye < eyes; ++eye)
            {
                SetupBlitEyeProperties(sheet, source, flags, scale, offset);
                for (int32_t p = first; p < end; ++p)
                {
                    const uint32_t channels = form->GetPass(0, p)->ApplyPass(material.stateKey, &material.properties, context, shader, p, nullptr, nullptr, nullptr);
                    if (channels == kNoPassApplied)
                        continue;
                    device.SetShaderPropertiesCopied(sheet);
                    DrawBlitQuad(device, channels);
                }
            }
        }
    }
    context.keywords = savedKeywords;
}
