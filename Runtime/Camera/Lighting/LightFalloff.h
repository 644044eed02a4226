#pragma once
// The light arithmetic every lit pass shares: the counted 16-entry falloff table realtime GI
// reads, each light's GI record holding it, the shader-facing summary of a light, and the small
// classifications that culling, shadows and the per-node light lists ask of a light.
#include <atomic>
#include <cstdint>
#include "Runtime/Math/LightAttenuation.h"
#include "Runtime/Math/Vector4.h"

class SharedLightData;

enum LightType : int32_t
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightRectangle = 3,
    kLightDisc = 4,
};
inline bool IsAreaLight(int32_t type) { return type == kLightRectangle || type == kLightDisc; }

enum LightRenderMode : int32_t
{
    kLightRenderAuto = 0,
    kLightRenderImportant = 1,
    kLightRenderNotImportant = 2,
};

inline constexpr int kLightFalloffTableSize = 16;

// Counted holder of one block of 16 floats (label "GI"); the release that takes the count below
// 1 frees the block. Storing into a slot retains the new table before releasing the old one.
class VexalInputLightFalloffTable
{
public:
    // A table with count 1 holding the attenuation curve (entries 0 and 1 are 0, 15 is 1).
    static VexalInputLightFalloffTable* Create();
    static void Store(VexalInputLightFalloffTable*& slot, VexalInputLightFalloffTable* table);

    virtual void ReleaseValues();
    virtual ~VexalInputLightFalloffTable() = default;

    void Retain() { m_Count.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t GetCount() const { return m_Count.load(std::memory_order_relaxed); }
    const float* GetValues() const { return m_Values; }

private:
    VexalInputLightFalloffTable() = default;
    std::atomic<int32_t> m_Count{1};
    float* m_Values = nullptr;
};

// The 16 entries: LightAttenuationFalloff of d(i)^2 for i = 2..14, 0 for 0 and 1, 1 for 15.
void FillLightFalloffTable(float out[kLightFalloffTableSize]);


struct GILightData
{
    uint32_t words[13];
    VexalInputLightFalloffTable* falloff;
};
void InitGILightData(GILightData& data);
// Takes a reference to the realtime GI manager's table; nothing without a manager.
void AttachGIFalloffTable(GILightData& data);
void ReleaseGIFalloffTable(GILightData& data);
// The 16 values of the attached table, null when none is attached.
const float* GetGIFalloffValues(const GILightData& data);

struct LightRenderValues
{
    Vector4f position{0, 0, 0, 1};
    Vector4f spotDirection{1, 0, 0, 0};
    Vector4f color{0, 0, 0, 0};
    float range = 0;
    float quadraticAttenuation = 0;
    float spotAngle = -1;
    int32_t type = kLightPoint;
};
void ComputeLightRenderValues(const SharedLightData& light, LightRenderValues& out);

// 0 automatic, +1000 important, -1000 not important.
float LightRenderModeBias(int32_t renderMode);
// 1 / (25 d^2 / r^2 + 1) for each of four lights.
void EstimateLightAttenuation4(const float squaredDistances[4], const float squaredRanges[4], float out[4]);
// 2 area or baked, 1 mixed with mixed lighting mode 1, else 0.
int32_t GetLightBakedShadowMode(const SharedLightData& light);
bool LightUsesBakedShadows(const SharedLightData& light, bool useDefault);
bool LightHasVolume(const SharedLightData& light);
