#pragma once
// What realtime GI knows of a light, how a light's key follows its settings and transform,
// and the update-light commands built from a record.
#include <cstdint>
#include "Runtime/GI/Enlighten/SortedKeySet.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Hash128.h"

class Light;
class SharedLightData;
struct ActiveLights;
namespace host::gi::Enlighten
{
class CpuUpdateManager;
}

struct LightRecord
{
    Hash128 key;
    int32_t instanceID = 0;
    int32_t type = 0;
    float position[3] = {0, 0, 0};
    float direction[3] = {0, 0, 0};
    float color[4] = {0, 0, 0, 0};
    float range = 0;
    float spotAngle = 0;      // radians, spot lights only
    float innerSpotAngle = 0; // radians, spot lights only
    const float* falloffValues = nullptr;
};
inline const Hash128& KeyOf(const LightRecord& record) { return record.key; }

typedef SortedKeyArray<LightRecord> LightRecordSet;

struct LightChanges
{
    dynamic_array<LightRecord> added{kMemTempAlloc};
    dynamic_array<LightRecord> removed{kMemTempAlloc};
};

// The light records a cull handed in, each held: a light changes by copying a record someone
// else holds, so the same records under the same graphics flags mean the same lights.
class HeldLightRecords
{
public:
    explicit HeldLightRecords(MemLabelId label) : m_Records(label) {}
    ~HeldLightRecords() { Clear(); }
    HeldLightRecords(const HeldLightRecords&) = delete;
    HeldLightRecords& operator=(const HeldLightRecords&) = delete;
    bool Matches(const ActiveLights& lights, bool linearIntensity, bool colorTemperature) const;
    void Hold(const ActiveLights& lights, bool linearIntensity, bool colorTemperature);
    void Clear();

private:
    dynamic_array<SharedLightData*> m_Records;
    bool m_Held = false, m_LinearIntensity = false, m_ColorTemperature = false;
};

// Appends the realtime lights of the light manager's list; the number appended.
int32_t CollectRealtimeLights(dynamic_array<Light*>& out);
Hash128 ComputeLightHash(const SharedLightData& light);
Hash128 ComputeLightKey(const SharedLightData& light);
// Every field after the instance ID.
void FillLightRecord(LightRecord& record, const SharedLightData& light);
// A record with key, owner and the filled fields.
LightRecord MakeLightRecord(const SharedLightData& light);
// True when a command for the record reached the kit.
bool SendLightToUpdateManager(const LightRecord& record, host::gi::Enlighten::CpuUpdateManager* manager);
