#include "Runtime/Camera/Lighting/LightProbes.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Camera/Lighting/SphericalHarmonicsTransfer.h"
#include "Runtime/Geometry/Barycentric.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Utilities/Word.h"

VX_IMPLEMENT_OBJECT(LightProbes, LightProbes, kTypeFlagsNone);

Slot<ILightmapLightProbes> gLightmapLightProbes("LightmapLightProbes");

namespace
{
// A fixed vector of four as the files store it: "staticvector" with a count and its elements;
// a read keeps at most the first four.
template <class T>
struct StaticVector4
{
    T(&values)
    [4];
    static const char* GetTypeString() { return "staticvector"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        dynamic_array<T> stored(kMemTempAlloc);
        if constexpr (!TransferFunction::IsReading())
            stored.assign(values, values + 4);
        transfer.TransferSTLStyleArray(stored);
        if constexpr (TransferFunction::IsReading())
            std::copy(stored.begin(), stored.begin() + std::min<size_t>(stored.size(), 4), values);
    }
};

template <class T, class TransferFunction>
void TransferStaticVector(TransferFunction& transfer, T (&values)[4], const char* name)
{
    StaticVector4<T> vector{values};
    transfer.Transfer(vector, name);
}

bool AllNonNegative(const Vector4f& w) { return w.x >= 0.0f && w.y >= 0.0f && w.z >= 0.0f && w.w >= 0.0f; }

float SolveOuterCellQuadratic(float a, float b, float c)
{
    if (std::fabs(a) < 1e-5f)
        return std::fabs(b) > 1e-5f ? -c / b : 0.0f;
    const float discriminant = b * b - 4.0f * a * c;
    if (discriminant < 0.0f)
        return 0.0f;
    return (0.5f / a) * (std::sqrt(discriminant) - b);
}

double SignedCubeRoot(double s) { return s > 0.0 ? std::pow(s, 1.0 / 3.0) : -std::pow(-s, 1.0 / 3.0); }
} // namespace

// ---- stored records ----

template <class TransferFunction>
void Matrix3x4f::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[3][4] = {{"e00", "e01", "e02", "e03"}, {"e10", "e11", "e12", "e13"}, {"e20", "e21", "e22", "e23"}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            transfer.Transfer(Get(row, column), kNames[row][column]);
}
INSTANTIATE_TEMPLATE_TRANSFER(Matrix3x4f)

template <class TransferFunction>
void Tetrahedron::Transfer(TransferFunction& transfer)
{
    static const char* const kIndices[4] = {"indices[0]", "indices[1]", "indices[2]", "indices[3]"};
    static const char* const kNeighbors[4] = {"neighbors[0]", "neighbors[1]", "neighbors[2]", "neighbors[3]"};
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(indices[i], kIndices[i]);
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(neighbors[i], kNeighbors[i]);
    TRANSFER(matrix);
}
INSTANTIATE_TEMPLATE_TRANSFER(Tetrahedron)

template <class TransferFunction>
void ProbeSetIndex::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Hash);
    TRANSFER(m_Offset);
    TRANSFER(m_Size);
}
INSTANTIATE_TEMPLATE_TRANSFER(ProbeSetIndex)

template <class TransferFunction>
void LightProbeOcclusion::Transfer(TransferFunction& transfer)
{
    TransferStaticVector(transfer, m_ProbeOcclusionLightIndex, "m_ProbeOcclusionLightIndex");
    TransferStaticVector(transfer, m_Occlusion, "m_Occlusion");
    TransferStaticVector(transfer, m_OcclusionMaskChannel, "m_OcclusionMaskChannel");
}
INSTANTIATE_TEMPLATE_TRANSFER(LightProbeOcclusion)

template <class TransferFunction>
void ProbeSetTetrahedralization::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Tetrahedra);
    transfer.Align();
    TRANSFER(m_HullRays);
    transfer.Align();
}
INSTANTIATE_TEMPLATE_TRANSFER(ProbeSetTetrahedralization)

template <class TransferFunction>
void LightProbeData::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Tetrahedralization);
    TRANSFER(m_ProbeSets);
    transfer.Align();
    TRANSFER(m_Positions);
    transfer.Align();
    TRANSFER(m_NonTetrahedralizedProbeSetIndexMap);
}
INSTANTIATE_TEMPLATE_TRANSFER(LightProbeData)

// ---- the walk ----

float SolveOuterCellCubic(double a3, double b3, double c3)
{
    const double a = a3 / 3.0;
    const double q = b3 / 3.0 - a * a;
    const double r = a * a * a - a * b3 / 2.0 + c3 / 2.0;
    const double delta = q * q * q + r * r;
    if (delta > 0.0)
    {
        // One real root. Where the first cube root is 0 (q is 0 and r positive) the formula's
        // q / u has no value; the other cube root gives the same root.
        double u = SignedCubeRoot(std::sqrt(delta) - r);
        if (u == 0.0)
            u = SignedCubeRoot(-std::sqrt(delta) - r);
        return float(u - a - (u != 0.0 ? q / u : 0.0));
    }
    const double m = std::sqrt(-q * q * q);
    if (m == 0.0) // q = r = 0: a triple root
        return float(-a);
    const double theta = std::acos(std::clamp(-r / m, -1.0, 1.0));
    const double cubeRoot = std::pow(m, 1.0 / 3.0);
    const double k = cubeRoot - q / cubeRoot;
    const double roots[3] = {k * std::cos(theta / 3.0) - a, k * std::cos((theta + double(6.2831854820251465)) / 3.0) - a,
                             k * std::cos((theta + double(12.566370964050293)) / 3.0) - a};
    double best = -1.0, largest = roots[0];
    bool found = false;
    for (double root : roots)
    {
        largest = std::max(largest, root);
        if (root >= 0.0 && (!found || root < best))
        {
            best = root;
            found = true;
        }
    }
    return float(found ? best : largest);
}

Vector4f CalculateOuterCellWeights(const LightProbeData& data, const Tetrahedron& cell, const Vector3f& p)
{
    const Vector3f* positions = data.m_Positions.data();
    const Vector3f& p0 = positions[cell.indices[0]];
    const Vector3f& p1 = positions[cell.indices[1]];
    const Vector3f& p2 = positions[cell.indices[2]];
    if (Dot(p - p0, Cross(p2 - p0, p1 - p0)) < 0.0f)
        return Vector4f(0.0f, 0.0f, 0.0f, -1.0f);
    const Matrix3x4f& e = cell.matrix;
    const float alpha = e.Get(0, 3) + e.Get(0, 0) * p.x + e.Get(0, 1) * p.y + e.Get(0, 2) * p.z;
    const float beta = e.Get(1, 3) + e.Get(1, 0) * p.x + e.Get(1, 1) * p.y + e.Get(1, 2) * p.z;
    const float gamma = e.Get(2, 3) + e.Get(2, 0) * p.x + e.Get(2, 1) * p.y + e.Get(2, 2) * p.z;
    const float t = cell.indices[3] == -1 ? SolveOuterCellCubic(alpha, beta, gamma) : SolveOuterCellQuadratic(alpha, beta, gamma);
    const Vector3f* rays = data.m_Tetrahedralization.m_HullRays.data();
    const Vector3f moved[3] = {p0 + rays[cell.indices[0]] * t, p1 + rays[cell.indices[1]] * t, p2 + rays[cell.indices[2]] * t};
    const Vector3f b = TriangleBarycentric(moved, p);
    return Vector4f(b.x, b.y, b.z, 0.0f);
}

void LightProbeData::FindTetrahedron(const Vector3f& p, int32_t& t, Vector4f& w) const
{
    const dynamic_array<Tetrahedron>& tetrahedra = m_Tetrahedralization.m_Tetrahedra;
    const int32_t count = int32_t(tetrahedra.size());
    if (t < 0 || t >= count)
        t = 0;
    if (count == 0)
        return;
    int32_t previous = -1, beforePrevious = -1;
    for (int32_t step = 0; step < count; ++step)
    {
        const Tetrahedron& cell = tetrahedra[t];
        if (cell.IsOuterCell())
            w = CalculateOuterCellWeights(*this, cell, p);
        else
        {
            const Vector3f d = p - m_Positions[cell.indices[3]];
            const Matrix3x4f& e = cell.matrix;
            w.x = e.Get(0, 0) * d.x + e.Get(0, 1) * d.y + e.Get(0, 2) * d.z;
            w.y = e.Get(1, 0) * d.x + e.Get(1, 1) * d.y + e.Get(1, 2) * d.z;
            w.z = e.Get(2, 0) * d.x + e.Get(2, 1) * d.y + e.Get(2, 2) * d.z;
            w.w = 1.0f - w.x - w.y - w.z;
        }
        if (AllNonNegative(w) || t == beforePrevious)
            return;
        int face;
        if (w.x < w.y && w.x < w.z && w.x < w.w)
            face = 0;
        else if (w.y < w.z && w.y < w.w)
            face = 1;
        else if (w.z < w.w)
            face = 2;
        else
            face = 3;
        beforePrevious = previous;
        previous = t;
        t = cell.neighbors[face];
    }
}

bool LightProbeData::ValidateTetrahedralization(core::string& problem) const
{
    const dynamic_array<Tetrahedron>& tetrahedra = m_Tetrahedralization.m_Tetrahedra;
    const uint32_t probes = uint32_t(m_Positions.size()), cells = uint32_t(tetrahedra.size());
    const uint32_t rays = uint32_t(m_Tetrahedralization.m_HullRays.size());
    for (uint32_t i = 0; i < cells; ++i)
    {
        const Tetrahedron& cell = tetrahedra[i];
        const int vertices = cell.IsOuterCell() ? 3 : 4;
        for (int k = 0; k < vertices; ++k)
        {
            if (uint32_t(cell.indices[k]) >= probes)
            {
                problem = Format("tetrahedron %u names probe %d of %u", i, cell.indices[k], probes);
                return false;
            }
            if (cell.IsOuterCell() && uint32_t(cell.indices[k]) >= rays)
            {
                problem = Format("outer cell %u names hull ray %d of %u", i, cell.indices[k], rays);
                return false;
            }
        }
        for (int k = 0; k < 4; ++k)
            if (uint32_t(cell.neighbors[k]) >= cells)
            {
                problem = Format("tetrahedron %u names neighbour %d of %u", i, cell.neighbors[k], cells);
                return false;
            }
    }
    return true;
}

// ---- probe sets ----

const ProbeSetIndex* FindProbeSet(const dynamic_array<ProbeSetIndex>& sets, const Hash128& hash)
{
    for (const ProbeSetIndex& set : sets)
        if (set.m_Hash == hash)
            return &set;
    return nullptr;
}

int64_t CountProbesInSets(const dynamic_array<ProbeSetIndex>& sets)
{
    int64_t count = 0;
    for (const ProbeSetIndex& set : sets)
        count += set.m_Size;
    return count;
}

void ProbeSetLookup::Build(const LightProbeData& data, ProbeSetLookup& lookup)
{
    lookup.entries.clear();
    for (const ProbeSetIndex& set : data.m_ProbeSets)
        lookup.entries.push_back(Entry{set.m_Hash, set});
    std::stable_sort(lookup.entries.begin(), lookup.entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
}

const ProbeSetLookup::Entry* ProbeSetLookup::Find(const ProbeSetLookup& lookup, const Hash128& hash)
{
    auto it = std::lower_bound(lookup.entries.begin(), lookup.entries.end(), hash, [](const Entry& e, const Hash128& h) { return e.key < h; });
    return it != lookup.entries.end() && it->key == hash ? it : nullptr;
}

int32_t ProbeSetLookup::FindOffset(const ProbeSetLookup& lookup, const Hash128& hash)
{
    const Entry* entry = Find(lookup, hash);
    return entry != nullptr ? entry->set.m_Offset : -1;
}

// ---- the asset ----

LightProbes::LightProbes(MemLabelId label, CreationMode mode) : NamedObject(label, mode) {}

LightProbes::~LightProbes() = default;

void LightProbes::CheckLoadedData()
{
    const size_t probes = m_Data.m_Positions.size();
    core::string problem;
    if (m_Data.ValidateTetrahedralization(problem))
    {
        if (m_BakedCoefficients.size() != probes)
            problem = Format("%u coefficient records for %u probes", unsigned(m_BakedCoefficients.size()), unsigned(probes));
        else if (!m_BakedLightOcclusion.empty() && m_BakedLightOcclusion.size() != probes)
            problem = Format("%u occlusion records for %u probes", unsigned(m_BakedLightOcclusion.size()), unsigned(probes));
        else
            return;
    }
    ErrorString(Format("The light probes '%s' are damaged (%s); they are used without their tetrahedra.", GetName(), problem.c_str()).c_str());
    m_Data.m_Tetrahedralization.m_Tetrahedra.clear();
    m_Data.m_Tetrahedralization.m_HullRays.clear();
}

void LightProbes::SetBakedData(const LightProbeData& data, const dynamic_array<SphericalHarmonicsL2>& coefficients,
                               const dynamic_array<LightProbeOcclusion>& occlusion)
{
    m_Data.m_Tetrahedralization.m_Tetrahedra = data.m_Tetrahedralization.m_Tetrahedra;
    m_Data.m_Tetrahedralization.m_HullRays = data.m_Tetrahedralization.m_HullRays;
    m_Data.m_ProbeSets = data.m_ProbeSets;
    m_Data.m_Positions = data.m_Positions;
    m_Data.m_NonTetrahedralizedProbeSetIndexMap = data.m_NonTetrahedralizedProbeSetIndexMap;
    m_BakedCoefficients = coefficients;
    m_BakedLightOcclusion = occlusion;
    CheckLoadedData();
    GlobalCallbacks::Get().lightProbesChanged.Invoke();
}

void LightProbes::SetRealtimeCoefficients(const dynamic_array<SphericalHarmonicsL2>* coefficients)
{
    if (coefficients != nullptr && coefficients->size() != m_Data.m_Positions.size())
        return;
    // No device job may read the previous coefficients afterwards.
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->WaitForPendingJobFences();
    m_RealtimeCoefficients = coefficients;
    GlobalCallbacks::Get().lightProbesChanged.Invoke();
}

template <class TransferFunction>
void LightProbes::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The asset holds no references: a remap visits the name part only.
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
    {
        TRANSFER(m_Data);
        TRANSFER(m_BakedCoefficients);
        transfer.Align();
        TRANSFER(m_BakedLightOcclusion);
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
            CheckLoadedData();
    }
    GlobalCallbacks::Get().lightProbesChanged.Invoke();
}
IMPLEMENT_OBJECT_SERIALIZE(LightProbes)

LightProbes* GetCurrentLightProbes()
{
    ILightmapLightProbes* lightmaps = gLightmapLightProbes.Get();
    return lightmaps != nullptr ? lightmaps->GetLightProbes() : nullptr;
}
