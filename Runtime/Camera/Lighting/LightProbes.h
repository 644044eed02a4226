#pragma once
// The baked light probes of the loaded scenes: probe positions, the tetrahedra inside the probe
// cloud and the outer cells that open onto its hull, one spherical-harmonics and one
// light-occlusion record per probe, and the probe sets the baked scenes contributed. Holds the
// walk that finds the cell around a position; sampling the probes builds on it.
#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Serialize/Transfers/PairListTransfer.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/Slot.h"

// Three rows of four floats, held column by column (column j is e0j, e1j, e2j), stored row by row.
struct Matrix3x4f
{
    float m[12] = {};
    float Get(int row, int column) const { return m[column * 3 + row]; }
    float& Get(int row, int column) { return m[column * 3 + row]; }
    static const char* GetTypeString() { return "Matrix3x4f"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A probe tetrahedron, or with a negative indices[3] an outer cell: a hull triangle of three
// probes that opens outwards along their hull rays (-1 solved by a cubic, other negative values
// by a quadratic). Neighbour k lies across the face opposite vertex k.
struct Tetrahedron
{
    int32_t indices[4] = {};
    int32_t neighbors[4] = {};
    Matrix3x4f matrix;
    bool IsOuterCell() const { return indices[3] < 0; }
    DECLARE_SERIALIZE(Tetrahedron)
};

struct ProbeSetIndex
{
    Hash128 m_Hash;
    int32_t m_Offset = 0;
    int32_t m_Size = 0;
    DECLARE_SERIALIZE(ProbeSetIndex)
};

// What a probe knows of the shadowing of up to four baked lights.
struct LightProbeOcclusion
{
    int32_t m_ProbeOcclusionLightIndex[4] = {-1, -1, -1, -1};
    float m_Occlusion[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int8_t m_OcclusionMaskChannel[4] = {-1, -1, -1, -1};
    DECLARE_SERIALIZE(LightProbeOcclusion)
};

struct ProbeSetTetrahedralization
{
    dynamic_array<Tetrahedron> m_Tetrahedra{kMemDynamicArray};
    dynamic_array<Vector3f> m_HullRays{kMemDynamicArray};
    DECLARE_SERIALIZE(ProbeSetTetrahedralization)
};

typedef PairList<StoredPair<Hash128, int32_t>> ProbeSetIndexMap;

struct LightProbeData
{
    ProbeSetTetrahedralization m_Tetrahedralization;
    dynamic_array<ProbeSetIndex> m_ProbeSets{kMemGI};
    // Not stored, and nothing of this build fills it.
    dynamic_array<int32_t> m_Spare{kMemDynamicArray};
    dynamic_array<Vector3f> m_Positions{kMemGI};
    ProbeSetIndexMap m_NonTetrahedralizedProbeSetIndexMap{kMemGI};

    int32_t GetProbeCount() const { return int32_t(m_Positions.size()); }
    // The cell holding `position`, walked from `tetrahedron` (the caller's hint, replaced by the
    // cell found) with the four weights of its vertices. Only called with tetrahedra present.
    void FindTetrahedron(const Vector3f& position, int32_t& tetrahedron, Vector4f& weights) const;
    // Every index of the tetrahedralization within the probe and tetrahedron counts; when one is
    // not, `problem` says which.
    bool ValidateTetrahedralization(core::string& problem) const;

    DECLARE_SERIALIZE(LightProbeData)
};

// The weights of an outer cell's vertices at `position` (w3 is 0), or (0, 0, 0, -1) on the
// inner side of its hull triangle.
Vector4f CalculateOuterCellWeights(const LightProbeData& data, const Tetrahedron& cell, const Vector3f& position);
// The root of t^3 + a t^2 + b t + c used for a cubic outer cell: the smallest non-negative
// real root, or the largest when none is non-negative.
float SolveOuterCellCubic(double a, double b, double c);

// The probe set of `hash` in a list of probe sets in stored order; null when it is absent or the
// list is empty.
const ProbeSetIndex* FindProbeSet(const dynamic_array<ProbeSetIndex>& sets, const Hash128& hash);
// How many probes the sets hold together (summed wide: the sizes come from a file).
int64_t CountProbesInSets(const dynamic_array<ProbeSetIndex>& sets);

// The probe sets of the data by hash, sorted by the hash read as two unsigned words.
struct ProbeSetLookup
{
    struct Entry
    {
        Hash128 key;
        ProbeSetIndex set;
    };
    uint8_t comparator = 0;
    dynamic_array<Entry> entries{kMemGI};

    static void Build(const LightProbeData& data, ProbeSetLookup& lookup);
    // The set's first probe, -1 when the hash is not listed.
    static int32_t FindOffset(const ProbeSetLookup& lookup, const Hash128& hash);
    // The set's entry, null when the hash is not listed.
    static const Entry* Find(const ProbeSetLookup& lookup, const Hash128& hash);
};

class LightProbes : public NamedObject
{
    VX_DECLARE_OBJECT(LightProbes, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    LightProbes(MemLabelId label, CreationMode mode);
    ~LightProbes() override;

    const LightProbeData& GetData() const { return m_Data; }
    const dynamic_array<SphericalHarmonicsL2>& GetBakedCoefficients() const { return m_BakedCoefficients; }
    const dynamic_array<LightProbeOcclusion>& GetBakedLightOcclusion() const { return m_BakedLightOcclusion; }
    // Null, or one record per probe owned by the realtime global illumination.
    const dynamic_array<SphericalHarmonicsL2>* GetRealtimeCoefficients() const { return m_RealtimeCoefficients; }

    // Replaces the baked data as a load would, with the same checks; for code that bakes.
    void SetBakedData(const LightProbeData& data, const dynamic_array<SphericalHarmonicsL2>& coefficients,
                      const dynamic_array<LightProbeOcclusion>& occlusion);
    // An array of another count than the probes is ignored; null clears the pointer.
    void SetRealtimeCoefficients(const dynamic_array<SphericalHarmonicsL2>* coefficients);

private:
    // The load checks: a damaged asset keeps no tetrahedralization.
    void CheckLoadedData();

    LightProbeData m_Data;
    dynamic_array<SphericalHarmonicsL2> m_BakedCoefficients{kMemDynamicArray};
    dynamic_array<LightProbeOcclusion> m_BakedLightOcclusion{kMemDynamicArray};
    const dynamic_array<SphericalHarmonicsL2>* m_RealtimeCoefficients = nullptr;
};

// What light probes need of the scene's lightmap settings, which install it: the light probes
// they reference and the weight of realtime probe coefficients.
class ILightmapLightProbes
{
public:
    virtual ~ILightmapLightProbes() = default;
    virtual LightProbes* GetLightProbes() = 0;
    virtual float GetRealtimeProbeIntensity() = 0;
    // A counted reference on the settings' shared block (null without settings), given back
    // through ReleaseSharedLightmapData.
    virtual void* AcquireSharedLightmapData() { return nullptr; }
    virtual void ReleaseSharedLightmapData(void*) {}
    virtual bool IsRealtimeGIEnabled() { return false; }
};
extern Slot<ILightmapLightProbes> gLightmapLightProbes;

// The light probes the lightmap settings reference; null without lightmap settings.
LightProbes* GetCurrentLightProbes();
