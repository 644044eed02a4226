#include "Runtime/ParticleSystem/Rendering/ParticleTrailGeometry.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>
#include "Runtime/Graphics/Renderer/LineGeometry.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ParticleSystem/ParticleColorKernels.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"

namespace
{
constexpr uint32_t kTrailWidthOffset = uint32_t(-19123109);
constexpr uint32_t kTrailLifetimeColorOffset = 1494990940u;
constexpr uint32_t kTrailColorOffset = 1827843104u;
constexpr size_t kStackScratchBytes = 2000;

float Clamp01(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

uint32_t GradientAt(const MinMaxGradient& gradient, float t, float random)
{
    const float times[4] = {t, t, t, t}, randoms[4] = {random, random, random, random};
    uint32_t out[4];
    gradient.Evaluate4(times, randoms, out);
    return out[0];
}

// Walks ribbon r's runs over the sorted entries: entries r, r + R, r + 2R ..., split where
// the group id differs from the entry R places before. f(first entry, entry count).
template <class Group, class F>
void ForEachRibbonRun(int64_t n, int64_t ribbons, bool split, Group group, F f)
{
    for (int64_t r = 0; r < ribbons && r < n; ++r)
    {
        int64_t start = r;
        while (start < n)
        {
            int64_t k = start + ribbons;
            while (k < n && !(split && group(k) != group(k - ribbons)))
                k += ribbons;
            f(start, (k - start) / ribbons);
            start = k;
        }
    }
}

// A scratch block on the stack when it is small, else temporary memory; freed on every way out.
struct TrailScratch
{
    alignas(16) uint8_t local[kStackScratchBytes];
    uint8_t* block = nullptr;
    explicit TrailScratch(size_t bytes)
    {
        block = bytes <= sizeof(local) ? local : static_cast<uint8_t*>(VX_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
    }
    ~TrailScratch()
    {
        if (block != local)
            VX_FREE(kMemTempAlloc, block);
    }
    TrailScratch(const TrailScratch&) = delete;
    TrailScratch& operator=(const TrailScratch&) = delete;
};

uint64_t AgeKeyBits(const ParticleBuffer& p, size_t i) { return std::bit_cast<uint32_t>(p.agePercent[i] / p.invStartLifetime[i]); }

struct StripWriter
{
    const ParticleTrailJobData& job;
    const TrailModule& trail;
    uint8_t*& cursor;
    bool lit;

    // Shades and emits the points of one trail or run (P = data.count points) with the
    // attributes `attributesOf(k)` gives for point k.
    template <class Attributes>
    void Emit(LineBuildData& line, float totalLength, bool perParticle, Attributes attributesOf)
    {
        const int64_t points = line.count;
        const int64_t segments = points - 1;
        const bool perSegment = trail.textureMode >= 2;
        const float scale = trail.textureMode == 1 ? totalLength : trail.textureMode == 3 ? float(segments)
                                                                                          : 1.0f;
        // A colour that does not vary along the trail is evaluated once per run.
        const uint16_t colorMode = trail.colorOverTrail.GetMode();
        const bool constantColor = colorMode == kMinMaxGradientColor || colorMode == kMinMaxGradientTwoColors;
        uint32_t runColor = 0, runBase = 0;
        float runRandom = 0.0f;
        float distance = 0.0f;
        for (int64_t k = 0; k < points; ++k)
        {
            const TrailParticleAttributes& a = attributesOf(k);
            distance += line.segmentLengths[k];
            const float along = perSegment ? float(k) / float(segments) : distance / totalLength;
            const float t = Clamp01(along);
            // A constant width (the usual case) needs no call per point.
            const MinMaxCurve& curve = *a.widthCurve;
            const float width = a.widthScale * (curve.minMaxState == kMinMaxCurveScalar ? curve.scalar : curve.Evaluate(t, a.widthRandom));
            uint32_t color;
            if (constantColor && k > 0 && a.color == runBase && a.colorRandom == runRandom)
                color = runColor;
            else
                color = MultiplyColorSingle(GradientAt(*a.colorGradient, t, a.colorRandom), a.color);
            runColor = color;
            runBase = a.color;
            runRandom = a.colorRandom;
            if (perParticle)
                line.points[k].z += job.shadowBias * width;
            if (lit)
                EmitTrailPointLit(k, cursor, job.lineToWorld, line, width, along * scale, color);
            else
                EmitTrailPoint(k, cursor, job.lineToWorld, line, width, along * scale, color);
        }
    }

    void Filler(int64_t vertices)
    {
        const Vector3f origin(0, 0, 0);
        const ColorRGBA32 white(255, 255, 255, 255);
        for (int64_t v = 0; v < vertices; ++v)
            if (lit)
                WriteLitLineVertex(cursor, job.lineToWorld, origin, white, 0.0f, Vector2f(0, 0), 0.0f);
            else
                WriteLineVertex(cursor, job.lineToWorld, origin, white, 0.0f, 0.0f);
    }
};

template <bool kLit>
void EmitPoint(int64_t i, uint8_t*& cursor, const Matrix4x4f& lineToWorld, const LineBuildData& line, float width, float u, uint32_t packed)
{
    const int64_t e = line.count - 1;
    const float h = 0.5f * width;
    const Vector4f& p = line.points[i];
    const Vector2f n = line.normals[std::min(i + 1, e)];
    const ColorRGBA32 color = ColorRGBA32::FromUInt32(packed);
    auto vertex = [&](float x, float y, float v) {
        if constexpr (kLit)
            WriteLitLineVertex(cursor, lineToWorld, Vector3f(x, y, p.z), color, u, n, v);
        else
            WriteLineVertex(cursor, lineToWorld, Vector3f(x, y, p.z), color, u, v);
    };
    if (i > 0 && i < e)
    {
        const Vector2f& j = line.miters[i - 1];
        vertex(p.x - h * j.x, p.y - h * j.y, 1.0f);
        vertex(p.x + h * j.x, p.y + h * j.y, 0.0f);
        return;
    }
    const float ax = p.x + h * n.x, ay = p.y + h * n.y, bx = p.x - h * n.x, by = p.y - h * n.y;
    vertex(ax, ay, 1.0f);
    if (i == 0)
        vertex(ax, ay, 1.0f);
    vertex(bx, by, 0.0f);
    if (i == e)
        vertex(bx, by, 0.0f);
}

void SortThree(RibbonEntry& a, RibbonEntry& b, RibbonEntry& c)
{
    // Largest first.
    if (b.key > a.key)
        std::swap(a, b);
    if (c.key > b.key)
        std::swap(b, c);
    if (b.key > a.key)
        std::swap(a, b);
}

void HeapSortDescending(RibbonEntry* first, RibbonEntry* end)
{
    // A min-heap sorted in place leaves the largest key first.
    auto greater = [](const RibbonEntry& a, const RibbonEntry& b) { return a.key > b.key; };
    std::make_heap(first, end, greater);
    std::sort_heap(first, end, greater);
}
} // namespace

void SortRibbonEntries(RibbonEntry* first, RibbonEntry* end, int64_t budget)
{
    while (end - first > 31 && budget >= 1)
    {
        const int64_t m = (end - first) - 1;
        RibbonEntry* last = end - 1;
        RibbonEntry* middle = first + m / 2;
        if (m > 64)
        {
            const int64_t s = m / 8;
            SortThree(first[0], first[s], first[2 * s]);
            SortThree(middle[-s], middle[0], middle[s]);
            SortThree(last[-2 * s], last[-s], last[0]);
            SortThree(first[s], middle[0], last[-s]);
        }
        else
            SortThree(first[0], middle[0], last[0]);
        std::swap(*middle, *last);
        const uint64_t pivot = last->key;
        RibbonEntry* store = first;
        for (RibbonEntry* it = first; it < last; ++it)
            if (it->key > pivot)
                std::swap(*it, *store++);
        std::swap(*store, *last);
        RibbonEntry* left = first;
        RibbonEntry* right = store + 1;
        if (store - left < end - right)
        {
            SortRibbonEntries(left, store, store - left);
            first = right;
        }
        else
        {
            SortRibbonEntries(right, end, end - right);
            end = store;
        }
        budget = budget / 2 + budget / 4;
    }
    if (end - first > 31)
    {
        HeapSortDescending(first, end);
        return;
    }
    for (RibbonEntry* i = first + 1; i < end; ++i)
        for (RibbonEntry* j = i; j > first && j[-1].key < j[0].key; --j)
            std::swap(j[-1], j[0]);
}

void EmitTrailPoint(int64_t i, uint8_t*& cursor, const Matrix4x4f& lineToWorld, const LineBuildData& line, float width, float u, uint32_t color)
{
    EmitPoint<false>(i, cursor, lineToWorld, line, width, u, color);
}

void EmitTrailPointLit(int64_t i, uint8_t*& cursor, const Matrix4x4f& lineToWorld, const LineBuildData& line, float width, float u, uint32_t color)
{
    EmitPoint<true>(i, cursor, lineToWorld, line, width, u, color);
}

void EvaluateTrailParticleAttributes(TrailParticleAttributes& out, const ParticleBuffer& p, size_t i, const ParticleTrailJobData& job, float transformFactor)
{
    const ParticleSystemModuleSet& modules = *job.state;
    const TrailModule& trail = modules.trail;
    ParticleRecord record;
    p.CopyToArray(&record, 1, i);
    float s = 1.0f;
    if (trail.sizeAffectsWidth)
    {
        const ParticleFloats* sizes = p.hasCurrentSize ? p.currentSize : p.size;
        const float x = sizes[0][i];
        if (p.hasSize3D)
            s = job.meshRenderMode ? std::cbrt(x * sizes[1][i] * sizes[2][i]) : std::sqrt(x * sizes[1][i]);
        else
            s = x;
    }
    out.widthCurve = &trail.widthOverTrail;
    out.colorGradient = &trail.colorOverTrail;
    out.widthScale = s * transformFactor;
    out.widthRandom = ParticleRandomValue(record.randomSeed, kTrailWidthOffset);
    uint32_t base = 0xFFFFFFFFu;
    if (trail.inheritParticleColor)
    {
        base = record.color;
        if (modules.color.enabled)
            modules.color.EvaluateParticle(record, base);
        if (modules.colorBySpeed.enabled)
            modules.colorBySpeed.Evaluate4(record, base);
    }
    const float age = record.startLifetime != 0.0f ? (record.startLifetime - record.remainingLifetime) / record.startLifetime : 0.0f;
    out.color = MultiplyColorSingle(base, GradientAt(trail.colorOverLifetime, age, ParticleRandomValue(record.randomSeed, kTrailLifetimeColorOffset)));
    out.colorRandom = ParticleRandomValue(record.randomSeed, kTrailColorOffset);
}

uint32_t CountTrailVertices(const ParticleSystemModuleSet& state, const ParticleBuffer& p)
{
    const TrailModule& trail = state.trail;
    const size_t n = p.GetParticleCount();
    if (!trail.enabled || n == 0)
        return 0;
    uint64_t v = 0;
    if (trail.mode == 0)
    {
        if (p.hasTrailHistory)
            for (size_t i = 0; i < n; ++i)
                if (p.trails.count[i] > 0)
                    v += 2 * (p.trails.count[i] + 2);
        return uint32_t(std::min<uint64_t>(v, UINT32_MAX));
    }
    const int64_t ribbons = std::max(trail.ribbonCount, 1);
    const uint64_t attach = trail.attachRibbonsToTransform ? 1 : 0;
    const bool split = trail.splitSubEmitterRibbons && p.hasRibbonGroup;
    uint64_t runs = 0;
    if (split)
    {
        // Runs follow the group ids in the order the ribbons take: largest group first.
        dynamic_array<uint32_t> groups(kMemTempAlloc);
        groups.assign(p.ribbonGroup.begin(), p.ribbonGroup.begin() + n);
        std::sort(groups.begin(), groups.end(), [](uint32_t a, uint32_t b) { return a > b; });
        ForEachRibbonRun(
            int64_t(n), ribbons, true, [&](int64_t k) { return groups[size_t(k)]; }, [&](int64_t, int64_t) { ++runs; });
    }
    else
        runs = uint64_t(std::min<int64_t>(int64_t(n), ribbons));
    v = 2 * uint64_t(n) + 2 * runs * (1 + attach);
    return uint32_t(std::min<uint64_t>(v, UINT32_MAX));
}

void GenerateTrailGeometry(const ParticleTrailJobData& job, uint8_t* out, int32_t reservedVertices)
{
    const ParticleBuffer& p = *job.particles;
    const TrailModule& trail = job.state->trail;
    const bool lit = trail.generateLightingData;
    const size_t stride = lit ? kLitLineVertexSize : kLineVertexSize;
    const size_t n = p.GetParticleCount();
    const int64_t reserved = std::max<int32_t>(reservedVertices, 0);
    uint8_t* const limit = out + stride * size_t(reserved);
    uint8_t* cursor = out;
    if (n == 0 || (trail.mode == 0 && !p.hasTrailHistory))
        return;
    const bool ribbons = trail.mode == 1;
    const int64_t capacity = ribbons ? int64_t(n) + (trail.attachRibbonsToTransform ? 1 : 0) : int64_t(p.trails.ringLength) + 1;
    const float U = std::cbrt(std::fabs(job.transformScale.x * job.transformScale.y * job.transformScale.z));

    const size_t lineBytes = LineBuildDataBytes(capacity);
    const size_t pointBytes = (size_t(capacity) * sizeof(Vector3f) + 15) / 16 * 16;
    const size_t entryBytes = ribbons ? n * sizeof(RibbonEntry) : 0;
    TrailScratch scratch(lineBytes + pointBytes + entryBytes);
    LineBuildData line;
    PlaceLineBuildData(line, scratch.block, capacity);
    Vector3f* points = reinterpret_cast<Vector3f*>(scratch.block + lineBytes);
    StripWriter writer{job, trail, cursor, lit};

    if (!ribbons)
    {
        const float clock = trail.GetTrailClock();
        const uint64_t ringLength = p.trails.ringLength;
        for (size_t i = 0; i < n; ++i)
        {
            const int64_t count = int64_t(p.trails.count[i]);
            if (count == 0)
                continue;
            const int64_t P = count + 1;
            if (cursor + stride * size_t(2 * P + 2) > limit)
                break;
            const TrailPoint* ring = p.trails.points.data() + i * ringLength;
            const uint64_t tail = p.trails.start[i];
            // Oldest first, wrapping to slot 0 after the last slot.
            for (int64_t k = 0, slot = int64_t(tail); k < count; ++k)
            {
                const float* v = ring[slot].values;
                points[count - k] = Vector3f(v[0], v[1], v[2]);
                slot = uint64_t(slot + 1) == ringLength ? 0 : slot + 1;
            }
            points[0] = Vector3f(p.position[0][i], p.position[1][i], p.position[2][i]);
            if (job.headToWorld)
                points[0] = p.agePercent[i] > 100.0f ? points[1] : job.systemToWorld.MultiplyPoint3(points[0]);
            if (count >= 2)
            {
                const float life = trail.GetPointLifetime(p, i).seconds;
                const float t0 = ring[tail].values[3], t1 = ring[tail + 1 == ringLength ? 0 : tail + 1].values[3];
                const float f = std::clamp(((clock - life) - t0) / (t1 - t0), 0.0f, 1.0f);
                points[count] += (points[count - 1] - points[count]) * f;
            }
            TrailParticleAttributes attributes;
            EvaluateTrailParticleAttributes(attributes, p, i, job, U);
            line.count = P;
            line.facingTransform = 0;
            line.loop = false;
            float total = 0.0f;
            PrepareLinePoints(line, total, job.pointToLine, points, attributes.widthScale);
            writer.Emit(line, total, true, [&](int64_t) -> const TrailParticleAttributes& { return attributes; });
        }
        return;
    }

    RibbonEntry* entries = reinterpret_cast<RibbonEntry*>(scratch.block + lineBytes + pointBytes);
    const bool split = trail.splitSubEmitterRibbons && p.hasRibbonGroup;
    for (size_t i = 0; i < n; ++i)
        entries[i] = RibbonEntry{uint32_t(i), (split ? uint64_t(p.ribbonGroup[i]) << 32 : 0) | AgeKeyBits(p, i)};
    SortRibbonEntries(entries, entries + n, int64_t(n));
    const float widthHint = U * job.ribbonWidthFactor * trail.widthOverTrail.scalar;
    const int64_t R = std::max(trail.ribbonCount, 1);
    const bool attach = trail.attachRibbonsToTransform;
    TrailParticleAttributes attributes;
    ForEachRibbonRun(
        int64_t(n), R, split, [&](int64_t k) { return uint32_t(entries[k].key >> 32); },
        [&](int64_t start, int64_t length) {
            const int64_t P = length + (attach ? 1 : 0);
            if (cursor + stride * size_t(2 * P + 2) > limit)
                return;
            if (P < 2)
            {
                writer.Filler(2 * P + 2);
                return;
            }
            for (int64_t j = 0; j < length; ++j)
            {
                const uint32_t i = entries[start + j * R].index;
                points[j] = Vector3f(p.position[0][i], p.position[1][i], p.position[2][i]);
            }
            if (attach)
                points[length] = Vector3f(0, 0, 0);
            line.count = P;
            line.facingTransform = 0;
            line.loop = false;
            float total = 0.0f;
            PrepareLinePoints(line, total, job.pointToLine, points, widthHint);
            writer.Emit(line, total, false, [&](int64_t k) -> const TrailParticleAttributes& {
                const int64_t j = attach ? std::min(k, P - 2) : k;
                EvaluateTrailParticleAttributes(attributes, p, entries[start + j * R].index, job, U);
                return attributes;
            });
        });
    if (split && cursor < limit)
        std::memset(cursor, 0, size_t(limit - cursor));
}
