#include "Runtime/Camera/Lighting/SharedLightData.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Graphics/TextureClasses/Texture.h"
#include "Runtime/Interfaces/IEnlighten.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kAreaLightCutoff = 0.005f;

} // namespace

LightCookieInfo ResolveLightCookie(int32_t cookieInstanceID)
{
    LightCookieInfo info;
    if (cookieInstanceID == 0)
        return info;
    const Texture* texture = dynamic_cast<Texture*>(DereferenceInstanceIDUntyped(cookieInstanceID));
    if (texture == nullptr)
        return info;
    info.exists = true;
    info.textureID = texture->GetTextureID().m_ID;
    info.dimension = texture->GetDimension();
    info.width = texture->GetDataWidth();
    info.height = texture->GetDataHeight();
    return info;
}

float ComputeAreaLightRange(float intensity, const Vector2f& areaSize)
{
    if (!(intensity > kAreaLightCutoff))
        return 0.0f;
    return std::sqrt(intensity / kAreaLightCutoff - 1.0f) * std::max(areaSize.x, areaSize.y) * 0.5f;
}

ColorRGBAf ComputeLightFinalColor(const ColorRGBAf& color, float intensity, bool linearIntensity, bool useTemperature, float temperature)
{
    if (linearIntensity)
    {
        const ColorRGBAf tint = useTemperature ? ColorTemperatureToRGB(temperature) : ColorRGBAf(1, 1, 1, 1);
        return ColorRGBAf(tint.r * GammaToLinearSpace(color.r) * intensity, tint.g * GammaToLinearSpace(color.g) * intensity,
                          tint.b * GammaToLinearSpace(color.b) * intensity, tint.a * color.a * intensity);
    }
    return ColorRGBAf(GammaToLinearSpace(color.r * intensity), GammaToLinearSpace(color.g * intensity), GammaToLinearSpace(color.b * intensity),
                      color.a * intensity);
}

namespace
{
std::atomic<uint64_t> gLightIDCounter{0};
uint64_t NextLightID() { return gLightIDCounter.fetch_add(1, std::memory_order_relaxed) + 1; }
} // namespace

SharedLightData::SharedLightData(MemLabelId memoryLabel) : label(memoryLabel), lightID(NextLightID())
{
    InitGILightData(giLightData);
}

SharedLightData::SharedLightData(const SharedLightData& other)
    : label(other.label), lightID(NextLightID()), instanceID(other.instanceID), color(other.color), cullingMask(other.cullingMask), type(other.type), intensity(other.intensity),
      range(other.range), areaSize(other.areaSize), spotAngle(other.spotAngle), cookieSize(other.cookieSize), spotCotangent(other.spotCotangent),
      spotInvCos(other.spotInvCos), renderMode(other.renderMode), bakingOutput(other.bakingOutput), lightmapping(other.lightmapping),
      shadowCasterMode(other.shadowCasterMode), hasCookie(other.hasCookie), drawHalo(other.drawHalo), cookie(other.cookie), cookieCache(other.cookieCache),
      colorTemperature(other.colorTemperature), useColorTemperature(other.useColorTemperature), shadows(other.shadows), renderValues(other.renderValues),
      finalColor(other.finalColor), areaRange(other.areaRange), commandBuffers(other.commandBuffers), localToWorld(other.localToWorld), worldToLocal(other.worldToLocal),
      bounceIntensity(other.bounceIntensity), giLightData(other.giLightData)
{
    if (giLightData.falloff != nullptr)
        giLightData.falloff->Retain();
    if (other.extraData != nullptr)
        SetExtraData(other.extraData);
}

SharedLightData::~SharedLightData()
{
    SetExtraData(nullptr);
    ReleaseGIFalloffTable(giLightData);
    ClearCommandBuffers();
}

bool SharedLightData::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return false;
    const MemLabelId memoryLabel = label;
    this->~SharedLightData();
    VX_FREE(memoryLabel, this);
    return true;
}

void SharedLightData::SetExtraData(const void* block)
{
    if (block == nullptr)
    {
        if (extraData != nullptr)
            VX_FREE(label, extraData);
        extraData = nullptr;
        return;
    }
    if (extraData == nullptr)
        extraData = static_cast<uint8_t*>(VX_MALLOC_ALIGNED(label, kLightExtraDataSize, 4));
    std::memcpy(extraData, block, kLightExtraDataSize);
}

void SharedLightData::RefreshFalloffTable()
{
    if (GetIEnlighten() != nullptr)
        AttachGIFalloffTable(giLightData);
}

void SharedLightData::Reset()
{
    shadows = ShadowSettings();
    SetExtraData(nullptr);
    color = ColorRGBAf(1, 1, 1, 1);
    cullingMask = ~0u;
    type = kLightPoint;
    intensity = 1.0f;
    range = 10.0f;
    areaSize = Vector2f(1, 1);
    spotAngle = 30.0f;
    cookieSize = 10.0f;
    spotCotangent = 3.7320507f;
    spotInvCos = 1.0352762f;
    renderMode = kLightRenderAuto;
    lightmapping = 4;
    shadowCasterMode = 0;
    hasCookie = drawHalo = false;
    colorTemperature = 6570.0f;
    useColorTemperature = false;
    finalColor = ColorRGBAf(1, 1, 1, 1);
    areaRange = 7.0533681f;
    bounceIntensity = 1.0f;
    cookieCache.textureID = 0;
    RefreshFalloffTable();
}

void SharedLightData::CheckConsistency()
{
    if (const LightCookieInfo c = ResolveLightCookie(cookie); c.exists)
    {
        const bool cube = c.dimension == kTextureDimensionCube;
        if (cube != (type == kLightPoint))
            cookie = 0;
        else if (type == kLightSpot && c.width != c.height)
        {
            ErrorStringObject("Spotlight cookies must be square (width and height must be equal)", instanceID);
            cookie = 0;
        }
    }
    type = std::clamp(type, 0, 4);
    if (lightmapping != 1 && lightmapping != 2 && lightmapping != 4)
        lightmapping = 4;
    if (IsAreaLight(type))
        lightmapping = 2;
    range = std::max(range, 0.0f);
    intensity = std::max(intensity, 0.0f);
    areaSize.x = std::max(areaSize.x, 0.0f);
    areaSize.y = std::max(areaSize.y, 0.0f);
    spotAngle = std::max(std::min(spotAngle, 179.0f), 1.0f);
    cookieSize = std::max(cookieSize, 0.0f);
    shadows.m_Bias = std::clamp(shadows.m_Bias, 0.0f, 10.0f);
    shadows.m_NormalBias = std::clamp(shadows.m_NormalBias, 0.0f, 3.0f);
    const float nearBound = std::min(range * 0.01f, 0.1f);
    shadows.m_NearPlane = shadows.m_NearPlane < nearBound ? nearBound : std::min(shadows.m_NearPlane, 10.0f);
    shadows.m_Strength = std::clamp(shadows.m_Strength, 0.0f, 1.0f);
    bounceIntensity = std::max(bounceIntensity, 0.0f);
}

void SharedLightData::UpdateTransformMatrices(Transform& transform)
{
    localToWorld = transform.GetLocalToWorldMatrixNoScale();
    worldToLocal = transform.GetWorldToLocalMatrixNoScale();
}

void SharedLightData::UpdateCookieData()
{
    const LightCookieInfo c = ResolveLightCookie(cookie);
    if (!c.exists)
    {
        cookieCache.textureID = 0;
        return;
    }
    cookieCache.textureID = c.textureID;
    cookieCache.dimension = c.dimension;
    cookieCache.width = float(c.width);
    cookieCache.height = float(c.height);
}

void SharedLightData::ComputeFinalColor(bool linearIntensity)
{
    finalColor = ComputeLightFinalColor(color, intensity, linearIntensity, useColorTemperature, colorTemperature);
}

void SharedLightData::Precalc()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    ComputeFinalColor(settings != nullptr && settings->GetLightsUseLinearIntensity());
    const float half = spotAngle * 0.5f * kDegreesToRadians;
    spotCotangent = std::cos(half) / std::sin(half);
    spotInvCos = 1.0f / std::cos(half);
    areaRange = ComputeAreaLightRange(intensity, areaSize);
    ComputeLightRenderValues(*this, renderValues);
}
