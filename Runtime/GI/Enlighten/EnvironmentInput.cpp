// The environment realtime GI lights the scene with: a hash of the settings that decide it,
// and the six faces of linear RGBA floats handed to the kit when the hash changes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/RenderLoops/Skybox.h"
#include "Runtime/Camera/RenderLoops/RenderSettings.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/EnvironmentInput.h"
#include "Runtime/GI/Enlighten/GIHashing.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Helpers/GraphicsHelper.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Graphics/Texture/GISettings.h"
#include "Runtime/Graphics/TextureClasses/Texture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Marks every environment hash, so that none is ever zero.
constexpr int32_t kEnvironmentHashConstant = 201512230;

ColorRGBAf LinearRGB(const ColorRGBAf& c) { return ColorRGBAf(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a); }

template <class T>
void Feed(Hash128& hash, const T& value)
{
    SpookyHash::Append(&value, sizeof(T), hash);
}

void FeedName(Hash128& hash, const FastPropertyName& name)
{
    const char* text = name.GetName();
    if (text != nullptr)
        SpookyHash::Append(text, std::strlen(text), hash);
}

int32_t ActiveColorSpace()
{
    const PlayerSettings* player = GetPlayerSettingsPtr();
    return player != nullptr ? player->GetActiveColorSpace() : 0;
}

Vector3f SunDirection(const RenderSettings& settings)
{
    Vector3f direction(0, 0, -1);
    if (Light* sun = settings.FindSun(~uint64_t(0)))
        if (GameObject* go = sun->GetGameObjectPtr())
            if (Transform* transform = go->QueryComponent<Transform>())
                direction = transform->TransformDirection(direction);
    return direction;
}
} // namespace

Hash128 HashQuantizedVector3(const Vector3f& v)
{
    const float values[3] = {v.x, v.y, v.z};
    return HashQuantizedFloats(values, 3);
}

Hash128 ComputeMaterialHash(const Material* material)
{
    if (material == nullptr)
        return Hash128();
    std::vector<Hash128> properties;
    const SavedProperties& saved = material->GetSavedProperties();
    for (const auto& [name, env] : saved.m_TexEnvs)
    {
        Hash128 h;
        FeedName(h, name);
        Feed(h, env.m_Scale);
        Feed(h, env.m_Offset);
        if (const Texture* texture = env.m_Texture)
        {
            const GLTextureSettings& s = texture->GetSettings();
            Feed(h, s.m_WrapU);
            Feed(h, s.m_WrapV);
            Feed(h, s.m_WrapW);
            Feed(h, s.m_FilterMode);
        }
        properties.push_back(h);
    }
    for (const auto& [name, value] : saved.m_Floats)
    {
        Hash128 h;
        FeedName(h, name);
        Feed(h, value);
        properties.push_back(h);
    }
    for (const auto& [name, value] : saved.m_Colors)
    {
        Hash128 h;
        FeedName(h, name);
        Feed(h, value);
        properties.push_back(h);
    }
    std::sort(properties.begin(), properties.end());
    Hash128 hash;
    for (const Hash128& h : properties)
        Feed(hash, h);
    Feed(hash, material->GetLightmapFlags());
    const core::string& keywords = material->GetShaderKeywords();
    SpookyHash::Append(keywords.c_str(), keywords.size(), hash);
    Feed(hash, ActiveColorSpace());
    Feed(hash, GetGISettings().m_AlbedoBoost);
    return hash;
}

Hash128 HashSkyboxAndSun(const Material* material, const Vector3f& sunDirection)
{
    Hash128 hash = ComputeMaterialHash(material);
    Feed(hash, Hash128());
    Feed(hash, HashQuantizedVector3(sunDirection));
    return hash;
}

Hash128 ComputeEnvironmentHash(const RenderSettings& settings)
{
    Hash128 hash;
    const int32_t mode = settings.m_AmbientMode;
    const Material* skybox = settings.GetSkyboxMaterial();
    if (mode == kAmbientModeSkybox && skybox != nullptr)
    {
        hash = HashSkyboxAndSun(skybox, SunDirection(settings));
        Feed(hash, settings.m_AmbientIntensity);
    }
    else if (mode == kAmbientModeTrilight)
    {
        Feed(hash, LinearRGB(settings.m_AmbientSkyColor));
        Feed(hash, LinearRGB(settings.m_AmbientEquatorColor));
        Feed(hash, LinearRGB(settings.m_AmbientGroundColor));
    }
    else
    {
        const ColorRGBAf& sky = settings.m_AmbientSkyColor;
        if (sky.r != 0.0f || sky.g != 0.0f || sky.b != 0.0f)
            Feed(hash, LinearRGB(sky));
    }
    Feed(hash, mode);
    Feed(hash, kEnvironmentHashConstant);
    return hash;
}

void ConvertEnvironmentFace(float* buffer, int32_t resolution, float scale, const EnvironmentFaceImage& image, int32_t face, bool gammaEncoded)
{
    if (image.format != kEnvironmentImageBytes && image.format != kEnvironmentImageFloats)
        return;
    float* out = buffer + size_t(face) * size_t(resolution) * size_t(resolution) * 4;
    const size_t texels = size_t(resolution) * size_t(resolution);
    for (size_t i = 0; i < texels; ++i)
    {
        float v[3];
        for (int c = 0; c < 3; ++c)
            v[c] = image.format == kEnvironmentImageBytes ? float(image.bytes[i * 4 + 1 + c]) / 255.0f : image.floats[i * 4 + 1 + c];
        for (int c = 0; c < 3; ++c)
            out[i * 4 + c] = gammaEncoded ? GammaToLinearSpace(scale * v[c]) : GammaToLinearSpace(scale * LinearToGammaSpace(v[c]));
        out[i * 4 + 3] = 1.0f;
    }
}

void FillEnvironmentColor(float* buffer, int32_t resolution, const ColorRGBAf& gammaColor)
{
    const ColorRGBAf c = LinearRGB(gammaColor);
    const size_t texels = size_t(resolution) * size_t(resolution) * 6;
    for (size_t i = 0; i < texels; ++i)
    {
        buffer[i * 4 + 0] = c.r;
        buffer[i * 4 + 1] = c.g;
        buffer[i * 4 + 2] = c.b;
        buffer[i * 4 + 3] = c.a;
    }
}

bool ProcessTrilight(float* buffer, int32_t resolution, const RenderSettings& settings)
{
    const ColorRGBAf* faces[6] = {&settings.m_AmbientEquatorColor, &settings.m_AmbientEquatorColor, &settings.m_AmbientSkyColor,
                                  &settings.m_AmbientGroundColor, &settings.m_AmbientEquatorColor, &settings.m_AmbientEquatorColor};
    std::vector<uint8_t> pixels(size_t(resolution) * size_t(resolution) * 4);
    for (int32_t face = 0; face < 6; ++face)
    {
        // The 8-bit step clamps each channel to 0..1 (alpha first in the image).
        const ColorRGBAf& c = *faces[face];
        auto to8 = [](float x) { return uint8_t(std::clamp(x, 0.0f, 1.0f) * 255.0f + 0.5f); };
        const uint8_t texel[4] = {to8(c.a), to8(c.r), to8(c.g), to8(c.b)};
        for (size_t i = 0; i < pixels.size(); i += 4)
            std::memcpy(&pixels[i], texel, 4);
        EnvironmentFaceImage image{kEnvironmentImageBytes, pixels.data(), nullptr};
        ConvertEnvironmentFace(buffer, resolution, 1.0f, image, face, true);
    }
    return true;
}

void SetProbeSetEnvironmentGuid(host::gi::Enlighten::ProbeSet& probeSet, const host::gi::Geo::GeoGuid& value) { probeSet.m_EnvironmentGuid = value; }

void SetSystemEnvironmentGuid(host::gi::Enlighten::CpuSystem& system, const host::gi::Geo::GeoGuid& value)
{
    if (system.GetEnvironmentGuid() != value)
        system.SetEnvironmentGuid(value);
}

bool CaptureSkybox(float* buffer, int32_t resolution, const RenderSettings& settings)
{
    Material* material = settings.GetSkyboxMaterial();
    RenderBufferManager* pool = GetRenderBufferManager();
    if (material == nullptr || pool == nullptr || resolution <= 0)
        return false;
    GfxDevice& device = GetGfxDevice();
    const bool begun = !device.IsInsideFrame();
    if (begun)
        device.BeginFrame();
    auto endFrame = [&] {
        if (begun)
            device.EndFrame();
    };
    if (!device.IsValidState())
    {
        endFrame();
        return false;
    }

    // Half floats keep an intensity above one; bytes where the device cannot render them.
    RenderTextureDescriptor descriptor;
    descriptor.width = descriptor.height = resolution;
    RenderTexture* target = nullptr;
    TextureFormat readFormat = kTexFormatARGBFloat;
    if (GetGraphicsCaps().IsFormatSupported(kFormatR16G16B16A16_SFloat, kUsageRender, 0))
    {
        descriptor.colorFormat = kRTFormatARGBHalf;
        target = pool->GetTextures().GetTempBuffer(descriptor);
    }
    if (target == nullptr)
    {
        descriptor.colorFormat = kRTFormatARGB32;
        readFormat = kTexFormatARGB32;
        target = pool->GetTextures().GetTempBuffer(descriptor);
    }
    if (target == nullptr)
    {
        endFrame();
        return false;
    }

    const SavedRenderTargets savedTargets(device);
    const GfxViewState savedView = GfxViewState::Save(device);
    const BuiltinParamValues savedBuiltins = device.GetBuiltinParamValues();
    Image image(resolution, resolution, readFormat);
    SetActiveRenderTexture(target, 0, -1, 0, 0);
    const bool savedBackfaceMode = device.GetUserBackfaceMode();
    device.SetUserBackfaceMode(true);
    auto restore = [&] {
        device.SetUserBackfaceMode(savedBackfaceMode);
        device.GetBuiltinParamValues() = savedBuiltins;
        device.GetBuiltinParamValues().changed = 1;
        savedView.Restore(device);
        savedTargets.Restore(0);
        pool->GetTextures().ReleaseTempBuffer(target);
        endFrame();
    };
    Matrix4x4f projection;
    projection.MakePerspective(90.0f, 1.0f, 0.1f, 10.0f);
    device.SetWorldMatrix(Matrix4x4f::identity);
    device.SetProjectionMatrix(projection);

    Vector3f sun(0, 0, -1);
    if (Light* light = settings.FindSun(~uint64_t(0)))
        if (GameObject* go = light->GetGameObjectPtr())
            if (Transform* transform = go->QueryComponent<Transform>())
            {
                if (transform->GetHierarchyUnsynced() == nullptr)
                {
                    WarningStringObject("Transform hierarchy isn't initialized yet, ProcessSkybox will not render the skybox.", go->GetInstanceID());
                    restore();
                    return false;
                }
                sun = transform->TransformDirection(sun);
            }
    Skybox::SetSunVectors(device, Vector4f(sun.x, sun.y, sun.z, 0.0f), Vector4f(0, 0, 0, 0));

    const bool gammaEncoded = target->GetActiveColorSpaceSRGB() || ActiveColorSpace() == 0;
    // Where rows come back bottom first they are turned over into top-first order.
    const bool flip = !GetGraphicsCaps().uvStartsAtTop;
    const bool sixSided = Skybox::IsSixSided(*material);
    // The box face each cube face looks at.
    constexpr int kSixSidedPass[6] = {2, 3, 4, 5, 0, 1};
    for (int32_t face = 0; face < 6; ++face)
    {
        const CubeFaceBasis& basis = kCubeFaceBasis[face];
        Matrix4x4f view;
        view.SetFromRowAxes(basis.right, basis.up, basis.back);
        device.SetViewMatrix(view);
        device.UpdateViewProjectionMatrix();
        GraphicsHelper::Clear(kClearTargetColor | kClearTargetDepth | kClearTargetStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0, nullptr);
        if (sixSided)
            Skybox::DrawSixSidedFace(*material, kSixSidedPass[face]);
        else
            Skybox::DrawSphere(*material);
        GfxImage read(image);
        if (!device.ReadbackImage(read, 0, 0, resolution, resolution, 0, 0))
        {
            restore();
            return false;
        }
        if (flip)
            image.FlipImageY();
        const bool floats = readFormat == kTexFormatARGBFloat;
        const EnvironmentFaceImage faceImage{readFormat, floats ? nullptr : image.GetImageData(),
                                             floats ? reinterpret_cast<const float*>(image.GetImageData()) : nullptr};
        ConvertEnvironmentFace(buffer, resolution, settings.m_AmbientIntensity, faceImage, face, gammaEncoded);
    }
    restore();
    return true;
}

Hash128 EnlightenRuntimeManager::GetEnvironmentHashIfRealtime() const
{
    if (!GISettings::NeedsRealtimeEnvironment(GetGISettings()))
        return Hash128();
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? ComputeEnvironmentHash(*settings) : Hash128();
}

bool EnlightenRuntimeManager::ProcessSkybox(int32_t resolution, float* buffer)
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (buffer == nullptr || settings == nullptr)
        return false;
    if (settings->m_AmbientMode == kAmbientModeSkybox && settings->GetSkyboxMaterial() != nullptr)
        return CaptureSkybox(buffer, resolution, *settings);
    if (settings->m_AmbientMode == kAmbientModeTrilight)
        return ProcessTrilight(buffer, resolution, *settings);
    FillEnvironmentColor(buffer, resolution, settings->m_AmbientSkyColor);
    return true;
}

void EnlightenRuntimeManager::UpdateEnvironment()
{
    const Hash128 hash = GetEnvironmentHashIfRealtime();
    if (hash == m_EnvironmentHash || m_UpdateManager == nullptr)
        return;
    if (hash.IsValid())
    {
        const int32_t size = m_EnvironmentResolution * m_EnvironmentResolution * 96;
        if (m_EnvironmentDataSize != size)
        {
            if (m_EnvironmentData != nullptr)
                VX_FREE(kMemGI, m_EnvironmentData);
            m_EnvironmentData = static_cast<float*>(VX_MALLOC_ALIGNED(kMemGI, size_t(size), 16));
            m_EnvironmentDataSize = size;
        }
        if (ProcessSkybox(m_EnvironmentResolution, m_EnvironmentData))
            m_UpdateManager->UpdateEnvironment(m_EnvironmentGuid, m_EnvironmentResolution, m_EnvironmentData);
        else
            m_UpdateManager->RemoveEnvironment(m_EnvironmentGuid);
    }
    else
        m_UpdateManager->RemoveEnvironment(m_EnvironmentGuid);
    m_UpdateManager->ForceDependentUpdate();
    // Stored after a failed capture too: it is tried again only when the settings change.
    m_EnvironmentHash = hash;
}

bool EnlightenRuntimeManager::SetEnvironmentData(const float* values, size_t count)
{
    if (count == 0)
    {
        m_EnvironmentHash = Hash128();
        return true;
    }
    const size_t expected = size_t(m_EnvironmentResolution) * size_t(m_EnvironmentResolution) * 24;
    if (count != expected || values == nullptr)
        return false;
    if (m_EnvironmentData == nullptr)
    {
        m_EnvironmentData = static_cast<float*>(VX_MALLOC_ALIGNED(kMemGI, expected * sizeof(float), 16));
        if (m_EnvironmentData == nullptr)
            return false;
        m_EnvironmentDataSize = int32_t(expected * sizeof(float));
    }
    std::memcpy(m_EnvironmentData, values, expected * sizeof(float));
    HLRTManager* manager = GetUpdateManager();
    manager->UpdateEnvironment(m_EnvironmentGuid, m_EnvironmentResolution, m_EnvironmentData);
    manager->ForceDependentUpdate();
    m_EnvironmentHash = GetEnvironmentHashIfRealtime();
    return true;
}

void EnlightenRuntimeManager::SetEnvironmentDirty() { m_EnvironmentHash = Hash128(~uint64_t(0), ~uint64_t(0)); }
