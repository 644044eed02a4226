#pragma once
// How the realtime GI runtime's systems, atlases, terrain chunks and probe sets map onto a
// scene's renderers: stored in the lightmap settings, appended for every additive scene and cut
// out again when the scene unloads. Stored indices are checked before they are followed.
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Hash128.h"

class Object;

// Which entries of a merged array came from one scene; the second pair is for a second array.
struct SceneRange
{
    int32_t sceneHandle;
    int32_t first;
    int32_t count;
    int32_t secondFirst;
    int32_t secondCount;
};

// Lightmap indices at or above `from` move by `delta`; from -1 moves nothing.
struct LightmapIndexShift
{
    int32_t from = -1;
    int32_t delta = 0;
};

struct EnlightenRendererInformation
{
    PPtr<Object> renderer;
    Vector4f dynamicLightmapSTInSystem{1, 1, 0, 0};
    int32_t systemId = 0;
    Hash128 instanceHash;
    DECLARE_SERIALIZE(EnlightenRendererInformation)
};

struct EnlightenSystemInformation
{
    uint32_t rendererIndex = 0;
    uint32_t rendererSize = 0;
    int32_t atlasIndex = 0;
    int32_t atlasOffsetX = 0;
    int32_t atlasOffsetY = 0;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;
    DECLARE_SERIALIZE(EnlightenSystemInformation)
};

struct EnlightenSystemAtlasInformation
{
    int32_t atlasSize = 0;
    Hash128 atlasHash;
    int32_t firstSystemId = 0;
    DECLARE_SERIALIZE(EnlightenSystemAtlasInformation)
};

struct EnlightenTerrainChunksInformation
{
    int32_t firstSystemId = 0;
    int32_t numChunksInX = 0;
    int32_t numChunksInY = 0;
    DECLARE_SERIALIZE(EnlightenTerrainChunksInformation)
};

class EnlightenSceneMapping
{
public:
    struct LookupEntry
    {
        int32_t rendererID;
        int32_t recordIndex;
    };

    EnlightenSceneMapping();

    const EnlightenRendererInformation* GetRendererInformation(int32_t rendererID) const;
    Hash128 GetInputSystemHash(int32_t rendererID) const;
    const EnlightenRendererInformation* GetSystemRenderers(int32_t systemIndex) const;
    uint32_t GetSystemRendererCount(int32_t systemIndex) const;
    void GetRadiositySystemHashes(dynamic_array<Hash128>& out) const;
    void GetProbesetHashes(dynamic_array<Hash128>& out) const;
    int32_t FindSystemIndex(const Hash128& inputSystemHash) const;
    const EnlightenSystemInformation* FindSystem(const Hash128& inputSystemHash) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlas(const EnlightenSystemInformation* system) const;
    const EnlightenSystemAtlasInformation* FindSystemAtlas(const Hash128& inputSystemHash) const;
    bool GetTerrainChunksForSystem(const Hash128& inputSystemHash, int32_t& numChunksInX, int32_t& numChunksInY) const;
    bool GetTerrainChunksForRenderer(int32_t rendererID, int32_t& firstSystem, int32_t* numChunksInX, int32_t* numChunksInY) const;
    bool GetTerrainChunkScaleOffset(int32_t terrainID, const Hash128& inputSystemHash, Vector4f& scaleOffset) const;
    int32_t FindSceneRange(int32_t sceneHandle) const;

    // Appends a loaded scene's mapping, renumbering its indices past the existing records.
    void Append(int32_t sceneHandle, const EnlightenSceneMapping& loaded);
    // Cuts out the scene of range `rangeIndex`; the shift realtime lightmap indices must make.
    LightmapIndexShift RemoveScene(int32_t rangeIndex);
    void ResetSceneRanges(int32_t sceneHandle);
    void RebuildRendererLookup();

    // Whether every stored index names a record of its array (and renderer runs fit).
    bool IsConsistent() const;
    // Empties every array, the ranges and the lookup.
    void Clear();

    bool HasSystemsOrProbesets() const { return !m_Systems.empty() || !m_Probesets.empty(); }
    int32_t GetSystemAtlasCount() const { return int32_t(m_SystemAtlases.size()); }

    dynamic_array<EnlightenRendererInformation> m_Renderers;
    dynamic_array<EnlightenSystemInformation> m_Systems;
    dynamic_array<Hash128> m_Probesets;
    dynamic_array<SceneRange> m_SceneRanges;
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases;
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks;
    dynamic_array<LookupEntry> m_RendererLookup;

    DECLARE_SERIALIZE(EnlightenSceneMapping)

private:
    bool IsSystemIndex(int64_t index) const { return index >= 0 && index < int64_t(m_Systems.size()); }
};

// The realtime lightmap scale-offset of a renderer: its record's, corrected by the renderer's
// extra realtime UV stream when it has one (scale xy, offset zw).
Vector4f GetDynamicLightmapST(const Vector4f* additionalStreamST, const EnlightenRendererInformation& record);
