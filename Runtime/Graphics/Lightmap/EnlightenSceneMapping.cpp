#include "Runtime/Graphics/Lightmap/EnlightenSceneMapping.h"
#include <algorithm>
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"

template <class TransferFunction>
void EnlightenRendererInformation::Transfer(TransferFunction& transfer)
{
    TRANSFER(renderer);
    TRANSFER(dynamicLightmapSTInSystem);
    TRANSFER(systemId);
    TRANSFER(instanceHash);
}
INSTANTIATE_TEMPLATE_TRANSFER(EnlightenRendererInformation)

template <class TransferFunction>
void EnlightenSystemInformation::Transfer(TransferFunction& transfer)
{
    TRANSFER(rendererIndex);
    TRANSFER(rendererSize);
    TRANSFER(atlasIndex);
    TRANSFER(atlasOffsetX);
    TRANSFER(atlasOffsetY);
    TRANSFER(inputSystemHash);
    TRANSFER(radiositySystemHash);
}
INSTANTIATE_TEMPLATE_TRANSFER(EnlightenSystemInformation)

template <class TransferFunction>
void EnlightenSystemAtlasInformation::Transfer(TransferFunction& transfer)
{
    TRANSFER(atlasSize);
    TRANSFER(atlasHash);
    TRANSFER(firstSystemId);
}
INSTANTIATE_TEMPLATE_TRANSFER(EnlightenSystemAtlasInformation)

template <class TransferFunction>
void EnlightenTerrainChunksInformation::Transfer(TransferFunction& transfer)
{
    TRANSFER(firstSystemId);
    TRANSFER(numChunksInX);
    TRANSFER(numChunksInY);
}
INSTANTIATE_TEMPLATE_TRANSFER(EnlightenTerrainChunksInformation)

EnlightenSceneMapping::EnlightenSceneMapping() = default;

template <class TransferFunction>
void EnlightenSceneMapping::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Renderers);
    transfer.Align();
    TRANSFER(m_Systems);
    transfer.Align();
    TRANSFER(m_Probesets);
    transfer.Align();
    TRANSFER(m_SystemAtlases);
    transfer.Align();
    TRANSFER(m_TerrainChunks);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
        RebuildRendererLookup();
}
INSTANTIATE_TEMPLATE_TRANSFER(EnlightenSceneMapping)

// ---- queries ----

const EnlightenRendererInformation* EnlightenSceneMapping::GetRendererInformation(int32_t rendererID) const
{
    auto it = std::lower_bound(m_RendererLookup.begin(), m_RendererLookup.end(), rendererID,
                               [](const LookupEntry& e, int32_t id) { return e.rendererID < id; });
    if (it == m_RendererLookup.end() || it->rendererID != rendererID)
        return nullptr;
    return &m_Renderers[it->recordIndex];
}

Hash128 EnlightenSceneMapping::GetInputSystemHash(int32_t rendererID) const
{
    const EnlightenRendererInformation* record = GetRendererInformation(rendererID);
    if (record == nullptr || !IsSystemIndex(record->systemId))
        return Hash128();
    return m_Systems[record->systemId].inputSystemHash;
}

const EnlightenRendererInformation* EnlightenSceneMapping::GetSystemRenderers(int32_t systemIndex) const
{
    if (!IsSystemIndex(systemIndex) || m_Systems[systemIndex].rendererIndex >= m_Renderers.size())
        return nullptr;
    return &m_Renderers[m_Systems[systemIndex].rendererIndex];
}

uint32_t EnlightenSceneMapping::GetSystemRendererCount(int32_t systemIndex) const
{
    return IsSystemIndex(systemIndex) ? m_Systems[systemIndex].rendererSize : 0;
}

void EnlightenSceneMapping::GetRadiositySystemHashes(dynamic_array<Hash128>& out) const
{
    out.resize_initialized(m_Systems.size());
    for (size_t i = 0; i < m_Systems.size(); ++i)
        out[i] = m_Systems[i].radiositySystemHash;
}

void EnlightenSceneMapping::GetProbesetHashes(dynamic_array<Hash128>& out) const { out.assign(m_Probesets.begin(), m_Probesets.end()); }

int32_t EnlightenSceneMapping::FindSystemIndex(const Hash128& inputSystemHash) const
{
    for (size_t i = 0; i < m_Systems.size(); ++i)
        if (m_Systems[i].inputSystemHash == inputSystemHash)
            return int32_t(i);
    return -1;
}

const EnlightenSystemInformation* EnlightenSceneMapping::FindSystem(const Hash128& inputSystemHash) const
{
    const int32_t index = FindSystemIndex(inputSystemHash);
    return index >= 0 ? &m_Systems[index] : nullptr;
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::GetSystemAtlas(const EnlightenSystemInformation* system) const
{
    if (system == nullptr || system->atlasIndex < 0 || size_t(system->atlasIndex) >= m_SystemAtlases.size())
        return nullptr;
    return &m_SystemAtlases[system->atlasIndex];
}

const EnlightenSystemAtlasInformation* EnlightenSceneMapping::FindSystemAtlas(const Hash128& inputSystemHash) const
{
    return GetSystemAtlas(FindSystem(inputSystemHash));
}

bool EnlightenSceneMapping::GetTerrainChunksForSystem(const Hash128& inputSystemHash, int32_t& numChunksInX, int32_t& numChunksInY) const
{
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
        if (IsSystemIndex(terrain.firstSystemId) && m_Systems[terrain.firstSystemId].inputSystemHash == inputSystemHash)
        {
            numChunksInX = terrain.numChunksInX;
            numChunksInY = terrain.numChunksInY;
            return true;
        }
    return false;
}

bool EnlightenSceneMapping::GetTerrainChunksForRenderer(int32_t rendererID, int32_t& firstSystem, int32_t* numChunksInX, int32_t* numChunksInY) const
{
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        const EnlightenRendererInformation* first = GetSystemRenderers(terrain.firstSystemId);
        if (first == nullptr || first->renderer.GetInstanceID() != rendererID)
            continue;
        firstSystem = terrain.firstSystemId;
        if (numChunksInX != nullptr)
            *numChunksInX = terrain.numChunksInX;
        if (numChunksInY != nullptr)
            *numChunksInY = terrain.numChunksInY;
        return true;
    }
    return false;
}

bool EnlightenSceneMapping::GetTerrainChunkScaleOffset(int32_t terrainID, const Hash128& inputSystemHash, Vector4f& scaleOffset) const
{
    for (const EnlightenTerrainChunksInformation& terrain : m_TerrainChunks)
    {
        const EnlightenRendererInformation* first = GetSystemRenderers(terrain.firstSystemId);
        if (first == nullptr || first->renderer.GetInstanceID() != terrainID || terrain.numChunksInX <= 0 || terrain.numChunksInY <= 0)
            continue;
        const int64_t chunks = int64_t(terrain.numChunksInX) * terrain.numChunksInY;
        for (int64_t j = 0; j < chunks; ++j)
        {
            const int64_t system = int64_t(terrain.firstSystemId) + j;
            if (!IsSystemIndex(system) || m_Systems[system].inputSystemHash != inputSystemHash)
                continue;
            const float x = float(terrain.numChunksInX), y = float(terrain.numChunksInY);
            scaleOffset = Vector4f(1.0f / x, 1.0f / y, float(j % terrain.numChunksInX) / x, float(j / terrain.numChunksInX) / y);
            return true;
        }
    }
    return false;
}

int32_t EnlightenSceneMapping::FindSceneRange(int32_t sceneHandle) const
{
    for (size_t i = 0; i < m_SceneRanges.size(); ++i)
        if (m_SceneRanges[i].sceneHandle == sceneHandle)
            return int32_t(i);
    return -1;
}

Vector4f GetDynamicLightmapST(const Vector4f* additionalStreamST, const EnlightenRendererInformation& record)
{
    const Vector4f& st = record.dynamicLightmapSTInSystem;
    if (additionalStreamST == nullptr)
        return st;
    const Vector4f& a = *additionalStreamST;
    return Vector4f(st.x / a.x, st.y / a.y, st.z - st.x * a.z / a.x, st.w - st.y * a.w / a.y);
}

// ---- changes ----

void EnlightenSceneMapping::RebuildRendererLookup()
{
    m_RendererLookup.clear();
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_RendererLookup.push_back(LookupEntry{m_Renderers[i].renderer.GetInstanceID(), int32_t(i)});
    std::stable_sort(m_RendererLookup.begin(), m_RendererLookup.end(), [](const LookupEntry& a, const LookupEntry& b) { return a.rendererID < b.rendererID; });
    auto last = std::unique(m_RendererLookup.begin(), m_RendererLookup.end(), [](const LookupEntry& a, const LookupEntry& b) { return a.rendererID == b.rendererID; });
    m_RendererLookup.resize_uninitialized(size_t(last - m_RendererLookup.begin()));
}

void EnlightenSceneMapping::ResetSceneRanges(int32_t sceneHandle)
{
    m_SceneRanges.clear();
    if (HasSystemsOrProbesets())
        m_SceneRanges.push_back(SceneRange{sceneHandle, 0, int32_t(m_Systems.size()), 0, int32_t(m_Probesets.size())});
}

void EnlightenSceneMapping::Append(int32_t sceneHandle, const EnlightenSceneMapping& loaded)
{
    const size_t R = m_Renderers.size(), S = m_Systems.size(), P = m_Probesets.size(), A = m_SystemAtlases.size(), T = m_TerrainChunks.size();
    m_SceneRanges.push_back(SceneRange{sceneHandle, int32_t(S), int32_t(loaded.m_Systems.size()), int32_t(P), int32_t(loaded.m_Probesets.size())});
    m_Renderers.insert(m_Renderers.end(), loaded.m_Renderers.begin(), loaded.m_Renderers.end());
    m_Systems.insert(m_Systems.end(), loaded.m_Systems.begin(), loaded.m_Systems.end());
    m_SystemAtlases.insert(m_SystemAtlases.end(), loaded.m_SystemAtlases.begin(), loaded.m_SystemAtlases.end());
    m_TerrainChunks.insert(m_TerrainChunks.end(), loaded.m_TerrainChunks.begin(), loaded.m_TerrainChunks.end());
    m_Probesets.insert(m_Probesets.end(), loaded.m_Probesets.begin(), loaded.m_Probesets.end());
    for (size_t i = R; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId += int32_t(S);
    for (size_t i = S; i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex += uint32_t(R);
        m_Systems[i].atlasIndex += int32_t(A);
    }
    for (size_t i = A; i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId += int32_t(S);
    for (size_t i = T; i < m_TerrainChunks.size(); ++i)
        m_TerrainChunks[i].firstSystemId += int32_t(S);
    RebuildRendererLookup();
}

LightmapIndexShift EnlightenSceneMapping::RemoveScene(int32_t rangeIndex)
{
    LightmapIndexShift shift;
    if (rangeIndex < 0 || size_t(rangeIndex) >= m_SceneRanges.size())
        return shift;
    const SceneRange range = m_SceneRanges[rangeIndex];
    const bool wasLast = size_t(rangeIndex) + 1 == m_SceneRanges.size();
    m_SceneRanges.erase(m_SceneRanges.begin() + rangeIndex);
    const int64_t s0 = range.first, sn = range.count;
    if (sn > 0 && s0 >= 0 && s0 + sn <= int64_t(m_Systems.size()))
    {
        const uint32_t r0 = m_Systems[s0].rendererIndex;
        const EnlightenSystemInformation& lastSystem = m_Systems[s0 + sn - 1];
        const uint64_t r1 = uint64_t(lastSystem.rendererIndex) + lastSystem.rendererSize;
        const uint32_t rn = r1 >= r0 && r1 <= m_Renderers.size() ? uint32_t(r1 - r0) : 0;
        int32_t largest = 0, smallest = int32_t(m_SystemAtlases.size());
        for (int64_t s = s0; s < s0 + sn; ++s)
        {
            largest = std::max(largest, m_Systems[s].atlasIndex);
            smallest = std::min(smallest, m_Systems[s].atlasIndex);
        }
        if (rn > 0)
            m_Renderers.erase(m_Renderers.begin() + r0, m_Renderers.begin() + r0 + rn);
        m_Systems.erase(m_Systems.begin() + s0, m_Systems.begin() + s0 + sn);
        int32_t an = 0;
        if (smallest >= 0 && smallest <= largest && size_t(largest) < m_SystemAtlases.size())
        {
            an = largest - smallest + 1;
            m_SystemAtlases.erase(m_SystemAtlases.begin() + smallest, m_SystemAtlases.begin() + largest + 1);
        }
        for (size_t i = rn > 0 ? r0 : m_Renderers.size(); i < m_Renderers.size(); ++i)
            m_Renderers[i].systemId -= int32_t(sn);
        for (size_t i = size_t(s0); i < m_Systems.size(); ++i)
        {
            m_Systems[i].rendererIndex -= rn;
            m_Systems[i].atlasIndex -= an;
        }
        for (size_t i = an > 0 ? size_t(smallest) : m_SystemAtlases.size(); i < m_SystemAtlases.size(); ++i)
            m_SystemAtlases[i].firstSystemId -= int32_t(sn);
        for (size_t i = 0; i < m_TerrainChunks.size();)
        {
            const uint32_t first = uint32_t(m_TerrainChunks[i].firstSystemId);
            if (first >= uint32_t(s0) && first < uint32_t(s0 + sn))
            {
                m_TerrainChunks.erase(m_TerrainChunks.begin() + i);
                continue;
            }
            if (first >= uint32_t(s0 + sn))
                m_TerrainChunks[i].firstSystemId -= int32_t(sn);
            ++i;
        }
        if (!wasLast)
            shift = LightmapIndexShift{largest + 1, -an};
    }
    const int64_t p0 = range.secondFirst, pn = range.secondCount;
    if (pn > 0 && p0 >= 0 && p0 + pn <= int64_t(m_Probesets.size()))
        m_Probesets.erase(m_Probesets.begin() + p0, m_Probesets.begin() + p0 + pn);
    for (size_t i = size_t(rangeIndex); i < m_SceneRanges.size(); ++i)
    {
        if (m_SceneRanges[i].count > 0)
            m_SceneRanges[i].first -= range.count;
        if (m_SceneRanges[i].secondCount > 0)
            m_SceneRanges[i].secondFirst -= range.secondCount;
    }
    RebuildRendererLookup();
    return shift;
}

bool EnlightenSceneMapping::IsConsistent() const
{
    for (const EnlightenRendererInformation& r : m_Renderers)
        if (!IsSystemIndex(r.systemId))
            return false;
    for (const EnlightenSystemInformation& s : m_Systems)
        if (uint64_t(s.rendererIndex) + s.rendererSize > m_Renderers.size() || s.atlasIndex < 0 || size_t(s.atlasIndex) >= m_SystemAtlases.size())
            return false;
    for (const EnlightenSystemAtlasInformation& a : m_SystemAtlases)
        if (!IsSystemIndex(a.firstSystemId))
            return false;
    for (const EnlightenTerrainChunksInformation& t : m_TerrainChunks)
        if (!IsSystemIndex(t.firstSystemId) || t.numChunksInX < 0 || t.numChunksInY < 0 ||
            int64_t(t.firstSystemId) + int64_t(t.numChunksInX) * t.numChunksInY > int64_t(m_Systems.size()))
            return false;
    return true;
}

void EnlightenSceneMapping::Clear()
{
    m_Renderers.clear();
    m_Systems.clear();
    m_Probesets.clear();
    m_SceneRanges.clear();
    m_SystemAtlases.clear();
    m_TerrainChunks.clear();
    m_RendererLookup.clear();
}
