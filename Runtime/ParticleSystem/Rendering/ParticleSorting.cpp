#include "Runtime/ParticleSystem/Rendering/ParticleSorting.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Math/PseudoInverse.h"
#include "Runtime/Math/ReciprocalEstimate.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

namespace
{
uint32_t KeyBits(const ParticleSortEntry& e)
{
    uint32_t bits;
    std::memcpy(&bits, &e.key, 4);
    return bits;
}

struct Descending
{
    bool operator()(const ParticleSortEntry& a, const ParticleSortEntry& b) const { return KeyBits(a) > KeyBits(b); }
};
struct Ascending
{
    bool operator()(const ParticleSortEntry& a, const ParticleSortEntry& b) const { return KeyBits(a) < KeyBits(b); }
};

// Puts the three entries in sort order in their slots; the middle is the median.
template <class Before>
ParticleSortEntry* MedianOfThree(ParticleSortEntry* a, ParticleSortEntry* b, ParticleSortEntry* c, Before before)
{
    if (before(*b, *a))
        std::swap(*a, *b);
    if (before(*c, *b))
    {
        std::swap(*b, *c);
        if (before(*b, *a))
            std::swap(*a, *b);
    }
    return b;
}

template <class Before>
void InsertionSort(ParticleSortEntry* first, ParticleSortEntry* last, Before before)
{
    for (ParticleSortEntry* i = first + 1; i < last; ++i)
    {
        const ParticleSortEntry value = *i;
        ParticleSortEntry* j = i;
        for (; j > first && before(value, j[-1]); --j)
            *j = j[-1];
        *j = value;
    }
}

template <class Before>
void IntroSort(ParticleSortEntry* first, ParticleSortEntry* last, int64_t budget, Before before)
{
    while (last - first > 31 && budget >= 1)
    {
        const ptrdiff_t m = last - first - 1;
        ParticleSortEntry* middle = first + m / 2;
        ParticleSortEntry* back = last - 1;
        ParticleSortEntry* pivot;
        if (m > 64)
        {
            const ptrdiff_t s = m / 8;
            ParticleSortEntry* a = MedianOfThree(first, first + s, first + 2 * s, before);
            ParticleSortEntry* b = MedianOfThree(middle - s, middle, middle + s, before);
            ParticleSortEntry* c = MedianOfThree(back - 2 * s, back - s, back, before);
            pivot = MedianOfThree(a, b, c, before);
        }
        else
            pivot = MedianOfThree(first, middle, back, before);
        std::swap(*pivot, *back);
        ParticleSortEntry* store = first;
        for (ParticleSortEntry* i = first; i < back; ++i)
            if (before(*i, *back))
                std::swap(*i, *store++);
        std::swap(*store, *back);
        // The smaller side by recursion, the larger by the loop.
        if (store - first < last - (store + 1))
        {
            IntroSort(first, store, store - first, before);
            first = store + 1;
        }
        else
        {
            IntroSort(store + 1, last, last - (store + 1), before);
            last = store;
        }
        budget = budget / 2 + budget / 4;
    }
    if (last - first > 31)
    {
        std::make_heap(first, last, before);
        std::sort_heap(first, last, before);
    }
    else if (last - first >= 2)
        InsertionSort(first, last, before);
}

// The inverse of a 3x3 part, on columns scaled by k = 1 / rms length so the singularity test
// does not depend on the scale; zero for a collapsed matrix.
void InvertScaled(const Vector3f c[3], Vector3f inverse[3])
{
    const float s2 = (Dot(c[0], c[0]) + Dot(c[1], c[1]) + Dot(c[2], c[2])) * 0.333333f;
    inverse[0] = inverse[1] = inverse[2] = Vector3f(0, 0, 0);
    if (s2 < 1e-30f)
        return;
    const float k = ReciprocalSqrtEstimate(s2) * 1.0019569f;
    const Vector3f a = c[0] * k, b = c[1] * k, d = c[2] * k;
    const Vector3f bd = Cross(b, d), da = Cross(d, a), ab = Cross(a, b);
    const float det = Dot(a, bd);
    if (std::fabs(det) > 1e-6f)
    {
        // Rows of the adjugate are the cross products; stored here as columns of the inverse.
        const float r = k / det;
        inverse[0] = Vector3f(bd.x, da.x, ab.x) * r;
        inverse[1] = Vector3f(bd.y, da.y, ab.y) * r;
        inverse[2] = Vector3f(bd.z, da.z, ab.z) * r;
        return;
    }
    const Vector4f columns[3] = {Vector4f(a.x, a.y, a.z, 0), Vector4f(b.x, b.y, b.z, 0), Vector4f(d.x, d.y, d.z, 0)};
    Vector4f out[3];
    PseudoInverse3x3Svd(columns, out);
    for (int i = 0; i < 3; ++i)
        inverse[i] = Vector3f(out[i].x, out[i].y, out[i].z) * k;
}

Vector3f Apply(const Vector3f columns[3], const Vector3f& v) { return columns[0] * v.x + columns[1] * v.y + columns[2] * v.z; }
} // namespace

void InvertParticleLinearPart(const Matrix4x4f& m, Matrix4x4f& out)
{
    const Vector3f c[3] = {m.GetAxisX(), m.GetAxisY(), m.GetAxisZ()};
    Vector3f inverse[3];
    InvertScaled(c, inverse);
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            out.Get(row, col) = (&inverse[col].x)[row];
}

void SetParticleRenderMatrices(ParticleRenderData& data, const Matrix4x4f& worldToCamera, const Quaternionf& cameraRotation,
                               const Matrix4x4f& systemMatrix, const Quaternionf& systemRotation)
{
    data.worldToCamera = worldToCamera;
    data.systemMatrix = systemMatrix;
    for (int c = 0; c < 4; ++c)
        data.worldToCamera.Get(3, c) = data.systemMatrix.Get(3, c) = 0.0f;
    data.cameraRotation = cameraRotation;
    data.systemRotation = systemRotation;
    Matrix4x4f& inverse = data.cameraToWorld;
    std::fill(inverse.m_Data, inverse.m_Data + 16, 0.0f);
    InvertParticleLinearPart(worldToCamera, inverse);
    const Vector3f t = -inverse.MultiplyVector3(worldToCamera.GetPosition());
    inverse.Get(0, 3) = t.x;
    inverse.Get(1, 3) = t.y;
    inverse.Get(2, 3) = t.z;
}

void ParticleRenderScratch::Allocate(ParticleRenderScratch& scratch, uint32_t count, bool sheetFrames, bool sort)
{
    scratch = ParticleRenderScratch();
    if (count == 0)
        return;
    const size_t n = (size_t(count) + 3) & ~size_t(3);
    const size_t head = (sheetFrames ? 12 : 8) * n;
    uint8_t* block = static_cast<uint8_t*>(VX_MALLOC_ALIGNED(kMemTempJobAlloc, head + (sort ? 8 * n : 0), 16));
    scratch.block = block;
    scratch.colors = reinterpret_cast<uint32_t*>(block);
    if (sheetFrames)
        scratch.sheetFrames = reinterpret_cast<float*>(block + 4 * n);
    if (sort)
        scratch.sortEntries = reinterpret_cast<ParticleSortEntry*>(block + head);
}

void ParticleRenderScratch::Free(ParticleRenderScratch& scratch)
{
    if (scratch.block != nullptr)
        VX_FREE(kMemTempJobAlloc, scratch.block);
    scratch = ParticleRenderScratch();
}

void SortParticleEntriesDescending(ParticleSortEntry* first, ParticleSortEntry* last, int64_t budget) { IntroSort(first, last, budget, Descending()); }
void SortParticleEntriesAscending(ParticleSortEntry* first, ParticleSortEntry* last, int64_t budget) { IntroSort(first, last, budget, Ascending()); }

void SortParticles(const ParticleRenderData& data, const ParticleBuffer& p, int sortMode, ParticleRenderScratch& scratch)
{
    ParticleSortEntry* entries = scratch.sortEntries;
    const size_t n = p.GetParticleCount();
    if (entries == nullptr || n == 0)
        return;
    if (sortMode == kParticleSortByDistance)
    {
        // Simulation space to camera space: M (3x3) and t.
        const Matrix4x4f& v = data.worldToCamera;
        const Matrix4x4f& s = data.systemMatrix;
        Vector3f m[3];
        for (int c = 0; c < 3; ++c)
            m[c] = v.MultiplyVector3(Vector3f(s.Get(0, c), s.Get(1, c), s.Get(2, c)));
        const Vector3f t = v.MultiplyVector3(s.GetPosition()) + v.GetPosition();
        Vector3f inverse[3];
        InvertScaled(m, inverse);
        const Vector3f cam = Apply(inverse, -t);
        const bool orthographic = (data.flags & kParticleFlagOrthographic) != 0;
        const float l2 = Dot(m[2], m[2]);
        const Vector3f axis = l2 > 1e-30f ? m[2] / std::sqrt(l2) : Vector3f(0, 0, 1);
        for (size_t i = 0; i < n; ++i)
        {
            const Vector3f d = Vector3f(p.position[0][i], p.position[1][i], p.position[2][i]) - cam;
            const float key = orthographic ? std::min(data.nearClip + Dot(axis, d), -1e-6f) : -(d.x * d.x + d.y * d.y + d.z * d.z);
            entries[i] = ParticleSortEntry{uint32_t(i), key};
        }
        SortParticleEntriesDescending(entries, entries + n, int64_t(n));
    }
    else
    {
        for (size_t i = 0; i < n; ++i)
            entries[i] = ParticleSortEntry{uint32_t(i), std::max(100.0f - p.agePercent[i], 0.0f) / p.invStartLifetime[i]};
        if (sortMode == kParticleSortOldestInFront)
            SortParticleEntriesDescending(entries, entries + n, int64_t(n));
        else
            SortParticleEntriesAscending(entries, entries + n, int64_t(n));
    }
    for (size_t i = n; (i & 3) != 0; ++i)
        entries[i] = entries[n - 1];
}

void PrepareParticleRenderBasis(const ParticleSystem* system, ParticleRenderScratch& scratch, const ParticleBuffer& particles,
                                ParticleRenderData& data, const ParticleRendererSettings& settings)
{
    const Matrix4x4f& v = data.worldToCamera;
    const Matrix4x4f& w = data.cameraToWorld;
    data.cameraVelocity = v.MultiplyVector3(data.cameraVelocity);
    const uint16_t sortMode = EffectiveSortMode(settings.m_SortMode);
    if (sortMode != kParticleSortNone)
        SortParticles(data, particles, sortMode, scratch);
    if (scratch.colors != nullptr && system != nullptr)
        system->PrepareRenderArrays(particles, scratch.colors, scratch.sheetFrames, (data.flags & kParticleFlagLinearColors) != 0);

    const uint16_t mode = settings.m_RenderMode;
    Vector3f r0(-1, 0, 0), u0(0, 0, 1);
    if (mode == kParticleRenderVerticalBillboard)
    {
        u0 = Vector3f(0, 1, 0);
        const Vector3f f(v.Get(0, 2), v.Get(1, 2), v.Get(2, 2));
        r0 = ParticleUnitOrZero(Vector3f(f.z, 0, -f.x));
    }
    data.axisRight = v.MultiplyVector3(r0);
    data.axisUp = v.MultiplyVector3(u0);
    Vector3f facing(0, 0, 1);
    if (mode == kParticleRenderHorizontalBillboard)
        facing = v.MultiplyVector3(ParticleUnitOrZero(Cross(data.axisUp, data.axisRight)));
    else if (mode == kParticleRenderVerticalBillboard)
        facing = v.MultiplyVector3(ParticleUnitOrZero(Cross(data.axisRight, data.axisUp)));
    const float angle = settings.m_NormalDirection * 90.0f * 0.017453292f;
    const float sinA = std::sin(angle), cosA = std::cos(angle);
    data.normalBend = w.MultiplyVector3(facing * sinA);
    data.cornerNormalScale = cosA * (mode == kParticleRenderBillboard ? 0.70710677f : 1.0f);
}
