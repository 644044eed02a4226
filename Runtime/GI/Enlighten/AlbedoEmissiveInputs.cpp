#include "Runtime/GI/Enlighten/AlbedoEmissiveInputs.h"
#include <algorithm>
#include <cstring>
#include <vector>
#include "Host/GI/GIKit.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Helpers/GraphicsHelper.h"
#include "Runtime/Graphics/Lightmap/EnlightenSceneMapping.h"
#include "Runtime/Graphics/Lightmap/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Texture/GISettings.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/Base/GfxDeviceRenderer.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Utilities/Word.h"

using namespace host::gi;

namespace
{
constexpr float kMaxMetaOutputValue = 0.97f;

// Texels of four channels as floats 0..1 (bytes) or as they are (half floats).
struct ByteTexels
{
    typedef uint8_t Channel;
    static float Read(uint8_t c) { return float(c) / 255.0f; }
    static uint8_t Write(float v) { return uint8_t(v * 255.0f); }
    static uint8_t Average(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d, int i) { return uint8_t((uint32_t(a[i]) + b[i] + c[i] + d[i]) >> 2); }
};
struct HalfTexels
{
    typedef uint16_t Channel;
    static float Read(uint16_t c) { return HalfToFloat(c); }
    static uint16_t Write(float v) { return FloatToHalf(v); }
    static uint16_t Average(const uint16_t* a, const uint16_t* b, const uint16_t* c, const uint16_t* d, int i)
    {
        return FloatToHalf((HalfToFloat(a[i]) + HalfToFloat(b[i]) + HalfToFloat(c[i]) + HalfToFloat(d[i])) * 0.25f);
    }
};

template <class T>
void Dilate(const typename T::Channel* in, typename T::Channel* out, int32_t width, int32_t height, int32_t stride, const EcmGrid* grid)
{
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            const size_t at = (size_t(y) * size_t(stride) + size_t(x)) * 4;
            std::copy(in + at, in + at + 4, out + at);
            if (T::Read(in[at + 3]) != 0.0f)
                continue;
            const uint32_t own = grid != nullptr ? grid->values[size_t(y) * size_t(grid->width) + size_t(x)] : 0;
            int32_t n = 0;
            float alpha = 0.0f, colour[3] = {0, 0, 0};
            for (int32_t ny = std::max(0, y - 1); ny <= std::min(height - 1, y + 1); ++ny)
                for (int32_t nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx)
                {
                    if (grid != nullptr && grid->values[size_t(ny) * size_t(grid->width) + size_t(nx)] != own)
                        continue;
                    const typename T::Channel* t = in + (size_t(ny) * size_t(stride) + size_t(nx)) * 4;
                    const float a = T::Read(t[3]);
                    if (!(a > 0.0f))
                        continue;
                    ++n;
                    alpha += a;
                    for (int c = 0; c < 3; ++c)
                        colour[c] += T::Read(t[c]) * a;
                }
            if (n == 0)
                continue;
            for (int c = 0; c < 3; ++c)
                out[at + size_t(c)] = T::Write(colour[c] / alpha);
            out[at + 3] = T::Write(alpha / float(n));
        }
}

template <class T>
void Downsample(typename T::Channel* image, int32_t width, int32_t height, int32_t stride)
{
    for (int32_t r = 0; r < height / 2; ++r)
    {
        typename T::Channel* outRow = image + size_t(r) * size_t(stride / 2) * 4;
        const typename T::Channel* top = image + size_t(2 * r) * size_t(stride) * 4;
        const typename T::Channel* bottom = top + size_t(stride) * 4;
        for (int32_t x = 0; x < width / 2; ++x)
            for (int c = 0; c < 4; ++c)
                outRow[size_t(x) * 4 + size_t(c)] = T::Average(top + size_t(2 * x) * 4, top + size_t(2 * x + 1) * 4, bottom + size_t(2 * x) * 4, bottom + size_t(2 * x + 1) * 4, c);
    }
}

template <class T>
void PostProcess(const typename T::Channel* image, int32_t width, int32_t height, int32_t downsamples, int32_t passes, typename T::Channel* output, const EcmGrid* grid)
{
    const size_t count = size_t(std::max(width, 0)) * size_t(std::max(height, 0)) * 4;
    // The grid is indexed like the image: one of another size would compare unrelated texels.
    if (grid != nullptr && (grid->values == nullptr || grid->width != width || grid->height != height))
        grid = nullptr;
    std::vector<typename T::Channel> first(image, image + count), second(count, 0);
    typename T::Channel* read = first.data();
    typename T::Channel* write = second.data();
    for (int32_t p = 0; p < passes; ++p)
    {
        Dilate<T>(read, write, width, height, width, grid);
        std::swap(read, write);
    }
    int32_t w = width, h = height, stride = width;
    for (int32_t d = 0; d < downsamples; ++d)
    {
        Downsample<T>(read, w, h, stride);
        w /= 2;
        h /= 2;
        stride /= 2;
    }
    std::copy(read, read + size_t(w) * size_t(h) * 4, output);
}

// The last pass of the Meta light mode in the material's active sub-shader; -1 without.
int32_t FindMetaPass(Material* material, int32_t& subShader)
{
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    const ShaderLabShader* runtime = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    if (runtime == nullptr || runtime->activeSubShader < 0 || size_t(runtime->activeSubShader) >= runtime->subShaders.size())
        return -1;
    subShader = runtime->activeSubShader;
    const ShaderLabSubShader& sub = *runtime->subShaders[size_t(subShader)];
    for (int32_t i = int32_t(sub.passes.size()) - 1; i >= 0; --i)
        if (sub.passes[size_t(i)] != nullptr && sub.passes[size_t(i)]->passType == kLightModeMeta)
            return i;
    return -1;
}

const char* ObjectName(int32_t instanceID)
{
    Object* object = instanceID != 0 ? DereferenceInstanceIDUntyped(instanceID) : nullptr;
    return object != nullptr ? object->GetName() : "N/A";
}

// The built-in scale-offsets of one instance: written into the device's block and recorded in
// the sheet the scope holds, whose extra entries are the built-ins it set.
class DynamicPropertySheet final : public ShaderPropertySheet
{
public:
    DynamicPropertySheet() : ShaderPropertySheet(kMemTempAlloc) {}
    bool HasDynamicEntries() const override { return !m_Builtins.empty(); }
    dynamic_array<int32_t> m_Builtins{kMemTempAlloc};
};

class BuiltinParameterScope
{
public:
    BuiltinParameterScope(GfxDevice& device, DynamicPropertySheet& sheet) : m_Device(device), m_Sheet(sheet) {}
    void SetVector(int32_t index, const Vector4f& value)
    {
        WriteBuiltinVector(m_Device.GetBuiltinParamValues(), &m_Sheet, index, value);
        m_Sheet.m_Builtins.push_back(index);
    }

private:
    GfxDevice& m_Device;
    DynamicPropertySheet& m_Sheet;
};

struct MetaPropertyNames
{
    FastPropertyName vertexControl, fragmentControl, oneOverBoost, maxOutput, linearSpace;
};
// Resolved each time: the name registry may be restarted under a live process (as tests do).
MetaPropertyNames MetaNames()
{
    return MetaPropertyNames{ResolveFastPropertyName("vexal_MetaVertexControl"), ResolveFastPropertyName("vexal_MetaFragmentControl"),
                             ResolveFastPropertyName("vexal_OneOverOutputBoost"), ResolveFastPropertyName("vexal_MaxOutputValue"),
                             ResolveFastPropertyName("vexal_UseLinearSpace")};
}

struct DrawItem
{
    Material* material;
    int32_t subMesh;
};
} // namespace

void DilateRGBA32(const uint8_t* in, uint8_t* out, int32_t width, int32_t height, int32_t stride, const EcmGrid* grid) { Dilate<ByteTexels>(in, out, width, height, stride, grid); }
void DilateRGBAHalf(const uint16_t* in, uint16_t* out, int32_t width, int32_t height, int32_t stride, const EcmGrid* grid) { Dilate<HalfTexels>(in, out, width, height, stride, grid); }
void DownsampleRGBA32(uint8_t* image, int32_t width, int32_t height, int32_t stride) { Downsample<ByteTexels>(image, width, height, stride); }
void DownsampleRGBAHalf(uint16_t* image, int32_t width, int32_t height, int32_t stride) { Downsample<HalfTexels>(image, width, height, stride); }

void PostProcessAlbedo(const uint8_t* image, int32_t width, int32_t height, int32_t downsamples, int32_t passes, uint8_t* output, const EcmGrid* grid)
{
    PostProcess<ByteTexels>(image, width, height, downsamples, passes, output, grid);
}

void PostProcessEmissive(const uint16_t* image, int32_t width, int32_t height, int32_t downsamples, int32_t passes, uint16_t* output, const EcmGrid* grid)
{
    PostProcess<HalfTexels>(image, width, height, downsamples, passes, output, grid);
}

MeshRenderer* GetMeshRendererFromInstanceID(int32_t instanceID)
{
    Object* object = instanceID != 0 ? DereferenceInstanceIDUntyped(instanceID) : nullptr;
    return object != nullptr && object->GetRuntimeType() == MeshRenderer::GetTypeStatic() ? static_cast<MeshRenderer*>(object) : nullptr;
}

void DrawMetaPassInstances(int32_t mode, const dynamic_array<MetaPassInstance>& instances, bool emissive)
{
    ShaderStateContext* context = ShaderStateContext::GetGlobal();
    if (context == nullptr)
        return;
    int32_t fallbackSubShader = 0;
    Material* fallback = Material::GetDefaultMaterial();
    int32_t fallbackPass = FindMetaPass(fallback, fallbackSubShader);
    if (fallbackPass < 0)
    {
        fallback = Material::GetStandardMaterial();
        fallbackPass = FindMetaPass(fallback, fallbackSubShader);
    }

    const MetaPropertyNames names = MetaNames();
    ShaderPropertySheet& globals = context->properties;
    globals.SetVector(names.vertexControl, (mode & kMetaPassFirstLightmapUVs) != 0 ? Vector4f(1, 0, 0, 0) : Vector4f(0, 1, 0, 0), 0);
    const bool albedo = (mode & kMetaPassAlbedo) != 0 || !emissive;
    const bool emission = (mode & (kMetaPassRealtimeEmission | kMetaPassBakedEmission)) != 0;
    globals.SetVector(names.fragmentControl, Vector4f(albedo ? 1.0f : 0.0f, emission ? 1.0f : 0.0f, 0, 0), 0);
    const float boost = GetGISettings().m_AlbedoBoost;
    globals.SetFloat(names.oneOverBoost, 0, boost != 0.0f ? 1.0f / boost : 1.0f);
    globals.SetFloat(names.maxOutput, 0, kMaxMetaOutputValue);
    const PlayerSettings* player = GetPlayerSettingsPtr();
    globals.SetFloat(names.linearSpace, 0, player != nullptr && player->GetActiveColorSpace() == 1 ? 1.0f : 0.0f);

    GfxDevice& device = GetGfxDevice();
    dynamic_array<DrawItem> items(kMemTempAlloc);
    for (const MetaPassInstance& instance : instances)
    {
        MeshRenderer* renderer = GetMeshRendererFromInstanceID(instance.rendererID);
        if (renderer == nullptr)
            continue;
        const Matrix4x4f world = renderer->GetWorldMatrix();
        Mesh* mesh = renderer->GetCachedMesh();
        Mesh* streams = renderer->GetCachedAdditionalStreams();
        ShaderPropertySheet* custom = renderer->GetCustomProperties();
        items.clear();
        const int32_t batchCount = renderer->GetStaticBatchSubMeshCount();
        for (int32_t i = 0; i < renderer->GetMaterialCount(); ++i)
        {
            const int32_t slot = batchCount != 0 ? std::min(i, batchCount - 1) : i;
            Object* object = DereferenceInstanceIDUntyped(renderer->GetMaterialInstanceID(i));
            items.push_back(DrawItem{dynamic_cast<Material*>(object), int32_t(renderer->GetStaticBatchFirstSubMesh()) + slot});
        }
        if (mesh == nullptr || items.empty())
            continue;
        DynamicPropertySheet sheet;
        BuiltinParameterScope scope(device, sheet);
        scope.SetVector(kBuiltinVecLightmapST, instance.scaleOffset);
        scope.SetVector(kBuiltinVecDynamicLightmapST, instance.scaleOffset);
        for (const DrawItem& item : items)
        {
            Material* material = item.material;
            int32_t subShader = 0;
            int32_t pass = FindMetaPass(material, subShader);
            if (material == nullptr || pass < 0)
            {
                material = fallbackPass >= 0 ? fallback : nullptr;
                pass = fallbackPass;
                subShader = fallbackSubShader;
            }
            if (emissive && material != nullptr)
            {
                const uint32_t flags = material->GetLightmapFlags();
                const bool realtime = (mode & kMetaPassRealtimeEmission) != 0 && (flags & 5) == 1;
                const bool baked = (mode & kMetaPassBakedEmission) != 0 && (flags & 6) == 2;
                if (!realtime && !baked)
                    continue;
            }
            if (material == nullptr || pass < 0)
            {
                PrintfConsole("GI: material '%s' does not have Meta pass, and could not find default material. Object '%s' will not be affecting GI.\n",
                              item.material != nullptr ? item.material->GetName() : "N/A", ObjectName(instance.rendererID));
                continue;
            }
            const uint32_t channels = material->SetPass(pass, *context, subShader);
            if (channels == 0xFFFFFFFFu)
            {
                ErrorString(Format("GI: Setting up material '%s' failed. Does your shader have compilation errors? Object '%s' will not be affecting GI.",
                                   material->GetName(), ObjectName(instance.rendererID))
                                .c_str());
                continue;
            }
            if (custom != nullptr)
                device.SetShaderPropertiesCopied(*custom);
            device.SetWorldMatrix(world);
            DrawMeshWithChannels(channels, *mesh, item.subMesh, streams);
        }
    }
    globals.SetVector(names.vertexControl, Vector4f(0, 0, 0, 0), 0);
    globals.SetVector(names.fragmentControl, Vector4f(0, 0, 0, 0), 0);
}

bool RenderAlbedoOrEmissive(bool albedo, int32_t mode, const dynamic_array<MetaPassInstance>& instances, Image& image, bool byteReorder)
{
    RenderBufferManager* pool = GetRenderBufferManager();
    if (pool == nullptr)
        return false;
    const int32_t width = image.GetWidth(), height = image.GetHeight();
    RenderTexture* target = pool->GetTextures().GetTempBufferWithSize(width, height, 0, albedo ? kRTFormatARGB32 : kRTFormatARGBHalf, albedo ? 2 : 1, 0, 1, 0);
    if (target == nullptr)
        return false;
    GfxDevice& device = GetGfxDevice();
    const bool begun = !device.IsInsideFrame();
    if (begun)
        device.BeginFrame();
    const bool savedSRGB = device.GetSRGBWrite();
    device.SetSRGBWrite(albedo);
    SetActiveRenderTexture(target, 0, -1, 0, 0);
    GraphicsHelper::Clear(kClearTargetColor | kClearTargetDepth | kClearTargetStencil, albedo ? ColorRGBAf(0, 0, 0, 0) : ColorRGBAf(0, 0, 0, 1), 1.0f, 0, nullptr);

    const GfxViewState savedView = GfxViewState::Save(device);
    const bool savedInvert = device.GetInvertProjectionMatrix();
    device.SetInvertProjectionMatrix(false);
    Matrix4x4f projection;
    projection.MakeOrthographic(0, 1, 0, 1, -1, 1);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);

    DrawMetaPassInstances(mode, instances, !albedo);
    // Edges drawn again as lines: a triangle thinner than a texel still covers the texels it crosses.
    const bool savedWire = device.GetWireframe();
    device.SetWireframe(true);
    DrawMetaPassInstances(mode, instances, !albedo);
    device.SetWireframe(savedWire);

    GfxImage read(image);
    const bool ok = device.ReadbackImage(read, 0, 0, width, height, 0, 0);

    device.SetSRGBWrite(savedSRGB);
    device.SetInvertProjectionMatrix(savedInvert);
    savedView.Restore(device);
    pool->GetTextures().ReleaseTempBuffer(target);
    if (begun)
        device.EndFrame();
    if (ok && byteReorder)
    {
        uint8_t* texel = image.GetImageData();
        for (size_t i = 0; i < size_t(width) * size_t(height); ++i, texel += 4)
            std::rotate(texel, texel + 1, texel + 4);
    }
    SetActiveRenderTexture(nullptr, 0, -1, 0, 0);
    return ok;
}

bool RenderAlbedo(int32_t width, int32_t height, const dynamic_array<MetaPassInstance>& instances, uint8_t* output, int32_t downsamples, int32_t passes,
                  int32_t mode, bool postProcess, const EcmGrid* grid)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr || device->GetRenderer() == kGfxRendererNull)
    {
        ErrorString("Error: Global Illumination requires a graphics device to render albedo.");
        return false;
    }
    Image image(width, height, (mode & (kMetaPassRealtimeEmission | kMetaPassBakedEmission)) != 0 ? kTexFormatRGBAHalf : kTexFormatARGB32);
    if (!RenderAlbedoOrEmissive(true, mode, instances, image, true))
        return false;
    if (postProcess)
        PostProcessAlbedo(image.GetImageData(), width, height, downsamples, passes, output, grid);
    else
        std::memcpy(output, image.GetImageData(), size_t(width) * size_t(height) * 4);
    return true;
}

bool RenderEmissive(int32_t width, int32_t height, const dynamic_array<MetaPassInstance>& instances, uint8_t* output, int32_t downsamples, int32_t passes,
                    int32_t mode, bool postProcess, const EcmGrid* grid)
{
    if (GetUncheckedGfxDevice() == nullptr)
        return false;
    Image image(width, height, (mode & (kMetaPassRealtimeEmission | kMetaPassBakedEmission)) != 0 ? kTexFormatRGBAHalf : kTexFormatARGB32);
    if (!RenderAlbedoOrEmissive(false, mode, instances, image, false))
        return false;
    if (postProcess)
        PostProcessEmissive(reinterpret_cast<const uint16_t*>(image.GetImageData()), width, height, downsamples, passes, reinterpret_cast<uint16_t*>(output), grid);
    else
        std::memcpy(output, image.GetImageData(), size_t(width) * size_t(height) * 8);
    return true;
}

void BuildMetaPassInstances(const EnlightenSceneMapping& mapping, const Geo::GeoGuid& system, dynamic_array<MetaPassInstance>& instances)
{
    instances.clear();
    const EnlightenSystemInformation* info = mapping.FindSystem(Hash128(system.A, system.B));
    if (info == nullptr)
        return;
    const size_t end = std::min<size_t>(size_t(info->rendererIndex) + info->rendererSize, mapping.m_Renderers.size());
    for (size_t i = info->rendererIndex; i < end; ++i)
    {
        const EnlightenRendererInformation& entry = mapping.m_Renderers[i];
        MetaPassInstance instance;
        instance.rendererID = entry.renderer.GetInstanceID();
        MeshRenderer* renderer = GetMeshRendererFromInstanceID(instance.rendererID);
        instance.scaleOffset = renderer != nullptr ? renderer->GetRendererData().dynamicLightmapST : entry.dynamicLightmapSTInSystem;
        instances.push_back(instance);
    }
}

bool RenderSystemAlbedoAndEmissive(RadiosityData& data, const EnlightenSceneMapping& mapping, const Geo::GeoGuid& system, bool withEmission)
{
    // A getter that retries a failed allocation makes all five buffers anew, freeing what an
    // earlier getter answered: the buffers are taken only once every getter has run.
    if (data.GetAlbedoTextureData() == nullptr || data.GetEmissiveTextureData() == nullptr || data.GetAlbedoBuffer() == nullptr ||
        data.GetEmissiveBuffer() == nullptr || data.GetDynamicMaterialWorkspace() == nullptr || data.materialData == nullptr)
        return false;
    uint8_t* albedoTexels = data.albedoTextureData;
    uint8_t* emissiveTexels = data.emissiveTextureData;
    if (albedoTexels == nullptr || emissiveTexels == nullptr || data.albedoBuffer == nullptr || data.emissiveBuffer == nullptr ||
        data.dynamicMaterialWorkspace == nullptr)
        return false;
    int32_t w = 0, h = 0;
    if (!data.GetAlbedoTextureSize(w, h) || w <= 0 || h <= 0)
        return false;
    const size_t texels = size_t(w) * size_t(h);
    dynamic_array<MetaPassInstance> instances(kMemTempAlloc);
    BuildMetaPassInstances(mapping, system, instances);

    std::vector<uint8_t> albedo(texels * 4);
    if (!RenderAlbedo(2 * w, 2 * h, instances, albedo.data(), 1, 1, kMetaPassAlbedo, true, data.ecmGrid))
        return false;
    if (withEmission)
    {
        std::vector<uint8_t> emission(texels * 8);
        if (!RenderEmissive(2 * w, 2 * h, instances, emission.data(), 1, 1, kMetaPassRealtimeEmission, true, data.ecmGrid))
            return false;
        std::memcpy(emissiveTexels, emission.data(), texels * 8);
    }
    else
        std::memset(emissiveTexels, 0, texels * 8);
    std::memcpy(albedoTexels, albedo.data(), texels * 4);

    if (!Enlighten::InitialiseAlbedoBufferFromTexture(data.dynamicMaterialWorkspace, data.materialData, Enlighten::TextureParameters{albedoTexels, w, h, w * 4},
                                                      Enlighten::kTextureRGBA8, data.albedoBuffer))
        return false;
    return Enlighten::InitialiseEmissiveBufferFromTexture(data.dynamicMaterialWorkspace, data.materialData, Enlighten::TextureParameters{emissiveTexels, w, h, w * 8},
                                                          Enlighten::kTextureRGBAHalf, data.emissiveBuffer);
}
