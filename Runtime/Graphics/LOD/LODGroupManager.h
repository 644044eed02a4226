#pragma once
// Level-of-detail groups: one culling record per group in world space, and per camera the set
// of levels each group shows and its cross-fade, computed by camera culling every frame.
// The LOD group component (LODGroup.h) adds its record, fills it through UpdateLODGroupParameters
// and frees it when it leaves.
#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

class GameObject;
class Renderer;
struct LODParameters;

inline constexpr int32_t kMaximumLODLevels = 8;
// Fade words of a record besides a positive band width.
inline constexpr uint32_t kLODFadeInLevelBlend = 0x80000000u;
inline constexpr uint32_t kLODFadeAnimatedFirst = 0x80000001u;
inline constexpr uint32_t kLODFadeAnimatedLater = 0x80000003u;

enum LODFadeMode : int32_t
{
    kLODFadeNone = 0,
    kLODFadeCrossFade = 1,
    kLODFadeInLevelBlending = 2,
};

struct LODLevel
{
    float relativeHeight = 0;
    float fadeWidth = 0;
    dynamic_array<int32_t> levelRenderers;
};

// The fields of a LOD group that the manager reads.
struct LODGroupData
{
    GameObject* gameObject = nullptr;
    int32_t instanceID = 0;
    Vector3f referencePoint{0, 0, 0};
    float size = 1;
    int32_t fadeMode = kLODFadeNone;
    bool animateCrossFading = false;
    bool billboardLastLevel = false;
    dynamic_array<LODLevel> levels;
    int32_t managerIndex = 0;
    dynamic_array<Renderer*> renderers;

    // The record index and the levels listing the renderer (bit i: level i).
    uint8_t GetRendererLODMask(int32_t rendererID, int32_t& recordIndex) const;
    void RemoveRenderer(Renderer* renderer);
};

struct LODGroupRecord
{
    Vector3f worldReferencePoint{0, 0, 0};
    float worldSize = 0;
    float maximumDistance = 0;
    int32_t levelCount = 0;
    float distances[kMaximumLODLevels] = {};
    uint32_t fades[kMaximumLODLevels] = {};
    LODGroupData* group = nullptr;
    uint8_t forcedMask = 0;
};

struct CameraLODData
{
    int32_t cameraID = 0;
    double lastUpdate = 0;
    dynamic_array<uint8_t> states;
    dynamic_array<float> fades;
};

struct CameraLODView
{
    const uint8_t* states;
    const float* fades;
    int32_t count;
};

typedef double LODClock();

class LODGroupManager
{
public:
    explicit LODGroupManager(LODClock* clock = nullptr);
    ~LODGroupManager();

    // A new record (index ≥ 1) for a group; every camera's arrays grow with it. A freed record is
    // taken again first, so the arrays grow only with the number of live groups.
    int32_t AddRecord(LODGroupData& group);
    // The record shows nothing from now on and is free for the next group.
    void RemoveRecord(int32_t recordIndex);
    void UpdateLODGroupParameters(int32_t recordIndex, LODGroupData& group, const Vector3f& worldPoint, float worldSize);
    void UpdateLODGroupTransforms();
    CameraLODView GetCameraLODData(int32_t cameraID, const LODParameters& parameters, float deltaTime);
    void ComputeCameraLODs(const LODParameters& parameters, uint8_t* states, float* fades, float deltaTime) const;
    void CollectUnusedCameraData();
    void RemoveCameraLODData(int32_t cameraID);

    void SetQuality(float lodBias, int32_t maximumLODLevel)
    {
        m_LODBias = lodBias;
        m_MaximumLODLevel = maximumLODLevel;
    }
    float GetLODBias() const { return m_LODBias; }
    int32_t GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    float GetFadeDuration() const { return m_FadeDuration; }
    int32_t GetManagerSlot() const { return m_ManagerSlot; }
    dynamic_array<LODGroupRecord>& GetRecords() { return m_Records; }
    size_t GetCameraDataCount() const { return m_CameraData.size(); }

private:
    double Now() const;

    int32_t m_ManagerSlot = 0;
    dynamic_array<LODGroupRecord> m_Records;
    float m_LODBias = 1.0f;
    int32_t m_MaximumLODLevel = 0;
    float m_FadeDuration = 0.5f;
    dynamic_array<CameraLODData*> m_CameraData;
    dynamic_array<int32_t> m_FreeRecords;
    LODClock* m_Clock;
    int32_t m_PositionSystem = -1;
    int32_t m_ScaleSystem = -1;
};

// One record's state and fade for a LOD distance.
void ComputeLODState(const LODGroupRecord& record, int32_t startLevel, uint8_t startBit, uint8_t& state, float& fade, float distance, float step);
// The fade value a renderer of the given levels draws with.
float LODFadeValue(uint8_t rendererMask, uint8_t state, float fade);

// Null before start-up.
LODGroupManager* GetLODGroupManager();
int32_t GetLODGroupManagerSlotCount();
