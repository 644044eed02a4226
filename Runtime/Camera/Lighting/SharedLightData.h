#pragma once
// The render-side record of one light: its stored settings, the cached cookie description,
// its transform, the command buffers of its six light events and the derived values. Counted:
// culling, shadow and render jobs hold a reference while the owning light copies the record
// before changing a shared one, so every holder keeps a stable snapshot.
#include <atomic>
#include <cstdint>
#include "Runtime/Camera/CommandBuffer/CommandBufferEventLists.h"
#include "Runtime/Camera/Lighting/LightFalloff.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/DynamicArray.h"

class RenderingCommandBuffer;
class Transform;

struct ShadowSettings
{
    int32_t m_Type = 0;
    int32_t m_Resolution = -1;
    int32_t m_CustomResolution = -1;
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_NormalBias = 0.4f;
    float m_NearPlane = 0.2f;

    static const char* GetTypeString() { return "ShadowSettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct LightmapBakeMode
{
    int32_t lightmapBakeType = 4; // 1 mixed, 2 baked, 4 realtime
    int32_t mixedLightingMode = 2;

    static const char* GetTypeString() { return "LightmapBakeMode"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct LightBakingOutput
{
    int32_t probeOcclusionLightIndex = -1;
    int32_t occlusionMaskChannel = -1;
    LightmapBakeMode lightmapBakeMode;
    bool isBaked = false;

    static const char* GetTypeString() { return "LightBakingOutput"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

enum LightEvent : int32_t
{
    kLightEventBeforeShadowMap = 0,
    kLightEventAfterShadowMap,
    kLightEventBeforeScreenspaceMask,
    kLightEventAfterScreenspaceMask,
    kLightEventBeforeShadowMapPass,
    kLightEventAfterShadowMapPass,
    kLightEventCount,
};

// The older stored forms of the baking record: a bake mask by its lowest bit among 0..3, and the
// single "lightmapped" flag.
void ApplyLegacyBakeMask(LightBakingOutput& output, int32_t mask);
void ApplyLegacyLightmapped(LightBakingOutput& output, bool lightmapped);

// What the light needs of its cookie texture, cached when the cookie changes.
struct LightCookieDescription
{
    int32_t textureID = 0;
    int32_t dimension = 0;
    int32_t textureValues[2] = {0, 0};
    bool flag = false;
    int32_t extra[2] = {0, 0};
    float width = 0;
    float height = 0;
    Vector4f decodeValues{1, 1, 0, 0};
};

// What the record needs of the light's cookie reference (the texture classes answer it).
struct LightCookieInfo
{
    bool exists = false;
    int32_t textureID = 0;
    int32_t dimension = 0; // 2 for 2D, 4 for a cube map
    int32_t width = 0;
    int32_t height = 0;
};
LightCookieInfo ResolveLightCookie(int32_t cookieInstanceID);

enum
{
    kTextureDimensionCube = 4,
    kLightExtraDataSize = 128,
};

class SharedLightData
{
public:
    explicit SharedLightData(MemLabelId label);
    SharedLightData(const SharedLightData& other);
    ~SharedLightData();
    SharedLightData& operator=(const SharedLightData&) = delete;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // The release that reaches 0 destroys and frees the record under its label; true then.
    bool Release();
    int32_t GetRefCount() const { return refCount.load(std::memory_order_relaxed); }

    void SetExtraData(const void* block);
    void Reset();
    void CheckConsistency();
    void UpdateTransformMatrices(Transform& transform);
    void UpdateCookieData();
    void ComputeFinalColor(bool linearIntensity);
    void Precalc();
    void ClearCommandBuffers() { commandBuffers.RemoveAll(); }
    // The realtime GI kit's current table, when there is one.
    void RefreshFalloffTable();

    Vector3f GetPosition() const { return localToWorld.GetPosition(); }
    Vector3f GetForward() const { return localToWorld.GetAxisZ(); }
    // Area lights' stand-in for the range.
    float GetEffectiveRange() const { return IsAreaLight(type) ? areaRange : range; }
    // (bake type, mixed lighting mode): 2 for area lights, a baked light's bake type, else 4
    // (realtime).
    void GetEffectiveBakeMode(int32_t& bakeType, int32_t& mixedMode) const
    {
        bakeType = IsAreaLight(type) ? 2 : bakingOutput.isBaked ? bakingOutput.lightmapBakeMode.lightmapBakeType
                                                                : 4;
        mixedMode = bakingOutput.lightmapBakeMode.mixedLightingMode;
    }

    MemLabelId label;
    std::atomic<int32_t> refCount{1};
    // Every record, copies included, draws its own from one process-wide counter.
    uint64_t lightID;
    int32_t instanceID = 0;
    ColorRGBAf color{1, 1, 1, 1};
    uint32_t cullingMask = ~0u;
    int32_t type = kLightPoint;
    float intensity = 1.0f;
    float range = 10.0f;
    Vector2f areaSize{1, 1};
    float spotAngle = 30.0f;
    float cookieSize = 10.0f;
    float spotCotangent = 3.7320507f;
    float spotInvCos = 1.0352762f;
    int32_t renderMode = kLightRenderAuto;
    LightBakingOutput bakingOutput;
    int32_t lightmapping = 4;
    int32_t shadowCasterMode = 0;
    bool hasCookie = false;
    bool drawHalo = false;
    int32_t cookie = 0;
    LightCookieDescription cookieCache;
    float colorTemperature = 6570.0f;
    bool useColorTemperature = false;
    ShadowSettings shadows;
    uint8_t* extraData = nullptr;
    LightRenderValues renderValues;
    ColorRGBAf finalColor{1, 1, 1, 1};
    float areaRange = 7.0533681f;
    // The command buffers of the light events, each with the shadow passes it runs in.
    CommandBufferEventLists commandBuffers{kLightEventCount};
    Matrix4x4f localToWorld = Matrix4x4f::identity;
    Matrix4x4f worldToLocal = Matrix4x4f::identity;
    float bounceIntensity = 1.0f;
    GILightData giLightData;
};

// Half the larger area size times sqrt(intensity / 0.005 - 1); 0 at or below the 0.005 cut-off
// (the root of a negative number would spoil the light's culling sphere).
float ComputeAreaLightRange(float intensity, const Vector2f& areaSize);
// v / 12.92 up to 0.04045, ((v + 0.055) / 1.055)^2.4 below 1, 1 at 1, v^2.2 above.
ColorRGBAf ComputeLightFinalColor(const ColorRGBAf& color, float intensity, bool linearIntensity, bool useTemperature, float temperature);
