#pragma once
// The per-scene manager of baked lightmaps and global-illumination settings. The active scene's
// one (manager slot 22) describes every loaded scene once additive scenes were merged into it.
// What render jobs read each frame (texture tables, lightmaps mode, GI settings) lives in a
// reference-counted block that the main thread copies before writing while others hold it.
#include <atomic>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Lightmap/EnlightenSceneMapping.h"
#include "Runtime/Graphics/Texture/GISettings.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Math/Vector4.h"

// The limit on lightmaps of all loaded scenes; 65534 and 65535 are index markers.
inline constexpr int32_t kMaxLightmaps = 65533;
inline constexpr uint16_t kLightmapIndexNotBaked = 65534;

enum LightmapsMode : int32_t
{
    kNonDirectionalLightmapsMode = 0,
    kDirectionalLightmapsMode = 1,
};
const char* GetLightmapsModeName(int32_t mode);

struct LightmapData
{
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_DirLightmap;
    PPtr<Texture2D> m_ShadowMask;
    DECLARE_SERIALIZE(LightmapData)
};

// Colour, directional and shadow-mask texture of one lightmap index or realtime atlas.
struct LightmapTextureIDs
{
    int32_t color;
    int32_t directional;
    int32_t shadowMask;
};

class LightmapSettings : public LevelGameManager
{
    VX_DECLARE_OBJECT(LightmapSettings, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    struct SharedData
    {
        MemLabelId label;
        std::atomic<int32_t> refCount{1};
        int32_t m_LightmapsMode = kDirectionalLightmapsMode;
        bool hasShadowMasks = false;
        dynamic_array<LightmapTextureIDs> bakedTextures;
        dynamic_array<LightmapTextureIDs> realtimeTextures;
        GISettings gi;
    };

    LightmapSettings(MemLabelId label, CreationMode mode);
    ~LightmapSettings() override;

    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override {}
    void ResetToDefaults() override;

    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }
    const EnlightenSceneMapping& GetEnlightenSceneMapping() const { return m_EnlightenSceneMapping; }
    Object* GetLightProbes() const;
    void SetLightProbes(Object* probes) { m_LightProbes = probes != nullptr ? probes->GetInstanceID() : 0; }
    int32_t GetLightProbesID() const { return m_LightProbes.GetInstanceID(); }
    bool HasLightProbes() const;
    bool HasLightProbeTetrahedra() const;

    // Render jobs: a reference on the current block, released when done.
    SharedData& AcquireSharedData();
    static void ReleaseSharedData(SharedData& data);
    const SharedData& GetSharedData() const { return *m_Shared; }
    // Makes the block private before a write while someone else holds it.
    void UnshareData();
    GISettings& GetUnsharedGISettings();

    void RebuildLightmapTextureTable();
    void SetRealtimeLightmapTextures(const LightmapTextureIDs* records, int32_t count);

    const dynamic_array<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    void SetLightmaps(const dynamic_array<LightmapData>& lightmaps);
    int32_t GetLightmapsMode() const { return m_Shared->m_LightmapsMode; }
    void SetLightmapsMode(int32_t mode);
    bool GetUseShadowmask() const { return m_UseShadowmask; }
    const dynamic_array<SceneRange>& GetLightmapSceneRanges() const { return m_LightmapSceneRanges; }

    // False, with the limit error, when the lightmaps would pass kMaxLightmaps together.
    bool AppendLightmaps(int32_t sceneHandle, const dynamic_array<LightmapData>& lightmaps);
    LightmapIndexShift RemoveLightmaps(int32_t sceneHandle);
    void ResetSceneRanges(int32_t sceneHandle);
    void CopyFrom(const LightmapSettings& source);

    Vector4f GetLightmapDecodeValues() const;
    Vector4f GetRealtimeLightmapDecodeValues() const;

private:
    SharedData& Shared();

    SharedData* m_Shared;
    PPtr<Object> m_LightProbes;
    dynamic_array<LightmapData> m_Lightmaps;
    dynamic_array<SceneRange> m_LightmapSceneRanges;
    EnlightenSceneMapping m_EnlightenSceneMapping;
    bool m_UseShadowmask = true;
};

// The active scene's settings (manager slot 22), or null.
LightmapSettings* GetLightmapSettings();
