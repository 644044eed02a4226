#include "Runtime/Camera/Lighting/LightFalloff.h"
#include <cmath>
#include <new>
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Interfaces/IEnlighten.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/ModuleInterfaces.h"


namespace
{
// The normalised distances of entries 2 to 14.
constexpr float kFalloffDistances[kLightFalloffTableSize] = {1.0f, 1.0f, 0.6813851595f, 0.5345224738f, 0.4432026446f, 0.3779644668f,
                                                             0.3273268342f, 0.2857142985f, 0.25f, 0.2182178944f, 0.1889822334f, 0.1611645967f,
                                                             0.1336306185f, 0.1048284844f, 0.0714285746f, 0.0f};

float EncodeGamma(float v) { return LinearToGammaSpace(v); }
} // namespace

void FillLightFalloffTable(float out[kLightFalloffTableSize])
{
    for (int i = 0; i < kLightFalloffTableSize; ++i)
        out[i] = LightAttenuationFalloff(kFalloffDistances[i] * kFalloffDistances[i]);
    out[0] = out[1] = 0.0f;
    out[15] = 1.0f;
}

VexalInputLightFalloffTable* VexalInputLightFalloffTable::Create()
{
    VexalInputLightFalloffTable* table = new (VX_MALLOC(kMemGI, sizeof(VexalInputLightFalloffTable))) VexalInputLightFalloffTable();
    table->m_Values = static_cast<float*>(VX_MALLOC(kMemGI, sizeof(float) * kLightFalloffTableSize));
    FillLightFalloffTable(table->m_Values);
    return table;
}

void VexalInputLightFalloffTable::ReleaseValues()
{
    if (m_Values != nullptr)
        VX_FREE(kMemGI, m_Values);
    m_Values = nullptr;
}

void VexalInputLightFalloffTable::Release()
{
    if (m_Count.fetch_sub(1, std::memory_order_acq_rel) - 1 < 1)
    {
        ReleaseValues();
        // Holders are never reused, so the emptied holder goes too.
        VX_DELETE(this, kMemGI);
    }
}

void VexalInputLightFalloffTable::Store(VexalInputLightFalloffTable*& slot, VexalInputLightFalloffTable* table)
{
    if (table != nullptr)
        table->Retain();
    if (slot != nullptr)
        slot->Release();
    slot = table;
}

void InitGILightData(GILightData& data)
{
    for (uint32_t& w : data.words)
        w = 0;
    data.falloff = nullptr;
}

void AttachGIFalloffTable(GILightData& data)
{
    // The realtime GI manager's shared table, when a realtime GI manager exists.
    if (IEnlighten* enlighten = GetIEnlighten())
        VexalInputLightFalloffTable::Store(data.falloff, enlighten->GetSharedLightFalloffTable());
}

void ReleaseGIFalloffTable(GILightData& data) { VexalInputLightFalloffTable::Store(data.falloff, nullptr); }

const float* GetGIFalloffValues(const GILightData& data) { return data.falloff != nullptr ? data.falloff->GetValues() : nullptr; }

void ComputeLightRenderValues(const SharedLightData& light, LightRenderValues& out)
{
    out.type = light.type;
    const Vector3f position = light.GetPosition(), forward = light.GetForward();
    switch (light.type)
    {
        case kLightSpot:
            out.position = Vector4f(position.x, position.y, position.z, 1.0f);
            out.spotDirection = Vector4f(forward.x, forward.y, forward.z, 0.0f);
            out.spotAngle = light.spotAngle;
            out.quadraticAttenuation = 25.0f / (light.range * light.range);
            break;
        case kLightDirectional:
            out.position = Vector4f(forward.x, forward.y, forward.z, 0.0f);
            out.spotDirection = Vector4f(1, 0, 0, 0);
            out.quadraticAttenuation = 0.0f;
            out.spotAngle = -1.0f;
            break;
        case kLightPoint:
            out.position = Vector4f(position.x, position.y, position.z, 1.0f);
            out.spotAngle = -1.0f;
            out.quadraticAttenuation = 25.0f / (light.range * light.range);
            out.spotDirection = Vector4f(1, 0, 0, 0);
            break;
        case kLightRectangle:
        case kLightDisc: break;
        default: ErrorStringObject("Unsupported light type", light.instanceID); break;
    }
    ColorRGBAf c = light.finalColor;
    const PlayerSettings* player = GetPlayerSettingsPtr();
    if (player != nullptr && player->GetActiveColorSpace() == 0)
        c = ColorRGBAf(EncodeGamma(c.r), EncodeGamma(c.g), EncodeGamma(c.b), c.a);
    out.color = Vector4f(c.r, c.g, c.b, c.a);
    out.range = IsAreaLight(light.type) ? light.areaRange : light.range;
}

float LightRenderModeBias(int32_t renderMode)
{
    return renderMode == kLightRenderImportant ? 1000.0f : renderMode == kLightRenderNotImportant ? -1000.0f
                                                                                                  : 0.0f;
}

void EstimateLightAttenuation4(const float squaredDistances[4], const float squaredRanges[4], float out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = 1.0f / (25.0f * squaredDistances[i] / squaredRanges[i] + 1.0f);
}

int32_t GetLightBakedShadowMode(const SharedLightData& light)
{
    if (IsAreaLight(light.type))
        return 2;
    const LightBakingOutput& baking = light.bakingOutput;
    const int32_t bakeType = baking.isBaked ? baking.lightmapBakeMode.lightmapBakeType : 4;
    if (bakeType == 2)
        return 2;
    if (bakeType == 1 && baking.lightmapBakeMode.mixedLightingMode == 1)
        return 1;
    return 0;
}

bool LightUsesBakedShadows(const SharedLightData& light, bool useDefault)
{
    if (GetLightBakedShadowMode(light) != 0)
        return true;
    if (light.bakingOutput.occlusionMaskChannel == -1)
        return false;
    return light.shadowCasterMode == 0 ? useDefault : light.shadowCasterMode == 1;
}

bool LightHasVolume(const SharedLightData& light)
{
    if (light.type == kLightPoint)
        return light.range >= 1e-8f;
    if (light.type == kLightSpot)
        return !(light.range < 0.001f || light.spotAngle < 0.001f);
    return true;
}
