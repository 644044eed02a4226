#include "Runtime/Camera/CullingGroups/CullingGroup.h"
#include <cstring>
#include <emmintrin.h>
#include <algorithm>
#include <atomic>
#include <mutex>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Export/CoreModuleScriptingClasses.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

Slot<CullingGroupEventDelivery> gCullingGroupEventDelivery("CullingGroupEventDelivery", SlotUse::kOptional);

namespace
{
CullingGroupRegistry* s_Registry = nullptr;

// Groups the finalizer thread gave up; only the main thread destroys them.
std::mutex s_PendingLock;
dynamic_array<CullingGroup*>* s_Pending = nullptr;

// The group whose events are being delivered: a Dispose from its own handler waits until the
// delivery is over, so the batches never read a freed group.
CullingGroup* s_Delivering = nullptr;
bool s_DisposeAfterDelivery = false;

constexpr int32_t kSpheresPerJob = 256;
constexpr int32_t kMaxCullingGroupJobs = 16;

struct CullingGroupJob
{
    const SceneCullingParameters* parameters;
    const CullingGroupPiece* pieces;
    int32_t firstPiece;
    int32_t endPiece;
};

// Spheres per bit of a group's changed-block marks, which the event scan follows.
constexpr int32_t kEventBlock = 64;

// Where a piece of a group that gets events marks the blocks it changed: the group's previous
// states and marks, and the piece's first sphere within the group. Null marks: no events.
struct CullingGroupPieceMarks
{
    const uint8_t* previous;
    uint64_t* marks;
    int32_t first;
};

// What the event scan of one group may skip: the blocks its jobs found unchanged, valid while
// the group keeps the arrays and the count it was classified with.
struct CullingGroupChanges
{
    const CullingGroup* group;
    const uint8_t* current;
    const uint8_t* previous;
    int32_t count;
    uint64_t* marks;

    bool Covers(const CullingGroup& g, int32_t n) const
    {
        return group == &g && marks != nullptr && current == g.currentStates.data() && previous == g.previousStates.data() && count == n;
    }
};

struct CullingGroupJobBlock
{
    const SceneCullingParameters* parameters;
    CullingGroupJob* jobs;
    CullingGroupPiece* pieces;
    const CullingGroupPieceMarks* marks;
};

bool BlocksEqual64(const uint8_t* a, const uint8_t* b)
{
    __m128i same = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)));
    for (int k = 16; k < 64; k += 16)
        same = _mm_and_si128(same, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k))));
    return _mm_movemask_epi8(same) == 0xFFFF;
}

// Compares only the piece's own spheres: a neighbouring job may be writing the rest of a block.
void MarkChangedBlocks(const CullingGroupPiece& piece, const CullingGroupPieceMarks& m)
{
    const uint8_t* current = piece.states - m.first;
    const int32_t end = m.first + piece.count;
    for (int32_t i = m.first; i < end;)
    {
        const int32_t block = i / kEventBlock;
        const int32_t blockEnd = std::min((block + 1) * kEventBlock, end);
        const bool same = blockEnd - i == kEventBlock ? BlocksEqual64(current + i, m.previous + i)
                                                      : std::memcmp(current + i, m.previous + i, size_t(blockEnd - i)) == 0;
        if (!same)
            std::atomic_ref<uint64_t>(m.marks[block / 64]).fetch_or(uint64_t(1) << (block % 64), std::memory_order_relaxed);
        i = blockEnd;
    }
}

void SendGroupEvents(CullingGroup& group, const CullingGroupChanges* changes);

void ClassifyJob(void* data, unsigned index)
{
    const CullingGroupJobBlock& block = *static_cast<CullingGroupJobBlock*>(data);
    const CullingGroupJob& job = block.jobs[index];
    for (int32_t i = job.firstPiece; i < job.endPiece; ++i)
    {
        ClassifyCullingGroupPiece(block.pieces[i], *block.parameters);
        if (block.marks[i].marks != nullptr)
            MarkChangedBlocks(block.pieces[i], block.marks[i]);
    }
}

// Four spheres a step against each plane; a sphere exactly touching a plane is inside.
void ClassifyVisibility(const CullingGroupPiece& piece, const SceneCullingParameters& parameters)
{
    const int32_t planeCount = std::min<int32_t>(parameters.cullingPlaneCount, kMaxCullingPlanes);
    TransposedPlanes planes[(kMaxCullingPlanes + 3) / 4];
    const int padded = TransposePlanes(parameters.cullingPlanes, planeCount, planes);
    const __m128i visibleBit = _mm_set1_epi32(kCullingGroupVisibleBit);
    int32_t i = 0;
    for (; i + 4 <= piece.count; i += 4)
    {
        __m128 x = _mm_loadu_ps(&piece.spheres[i].x), y = _mm_loadu_ps(&piece.spheres[i + 1].x);
        __m128 z = _mm_loadu_ps(&piece.spheres[i + 2].x), r = _mm_loadu_ps(&piece.spheres[i + 3].x);
        _MM_TRANSPOSE4_PS(x, y, z, r);
        const __m128 negRadius = _mm_sub_ps(_mm_setzero_ps(), r);
        __m128 outside = _mm_setzero_ps();
        for (int32_t p = 0; p < planeCount; ++p)
        {
            const Plane& plane = parameters.cullingPlanes[p];
            const __m128 dist = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(plane.normal.x), x), _mm_mul_ps(_mm_set1_ps(plane.normal.y), y)),
                                                      _mm_mul_ps(_mm_set1_ps(plane.normal.z), z)),
                                           _mm_set1_ps(plane.distance));
            outside = _mm_or_ps(outside, _mm_cmplt_ps(dist, negRadius));
        }
        alignas(16) int32_t bits[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(bits), _mm_andnot_si128(_mm_castps_si128(outside), visibleBit));
        for (int k = 0; k < 4; ++k)
            piece.states[i + k] = uint8_t((piece.states[i + k] & kCullingGroupBandMask) | bits[k]);
    }
    for (; i < piece.count; ++i)
    {
        const bool inside = padded == 0 || IntersectSphereTransposedPlanes(piece.spheres[i], planes, padded);
        piece.states[i] = inside ? uint8_t(piece.states[i] | kCullingGroupVisibleBit) : uint8_t(piece.states[i] & kCullingGroupBandMask);
    }
}

uint8_t BandOf(const Vector4f& sphere, const Vector3f& reference, const Vector4f* thresholds, int32_t bandCount)
{
    const float dx = sphere.x - reference.x, dy = sphere.y - reference.y, dz = sphere.z - reference.z;
    const float v = dx * dx + dy * dy + dz * dz - sphere.w * sphere.w;
    int32_t band = 0;
    for (int32_t t = 0; t < bandCount; ++t)
        band += v > thresholds[t].x ? 1 : 0;
    return uint8_t(band);
}

// Four spheres a step: their v side by side, one compare per threshold.
void ClassifyBands(const CullingGroupPiece& piece)
{
    const __m128 rx = _mm_set1_ps(piece.referencePoint.x), ry = _mm_set1_ps(piece.referencePoint.y), rz = _mm_set1_ps(piece.referencePoint.z);
    int32_t i = 0;
    for (; i + 4 <= piece.count; i += 4)
    {
        __m128 a = _mm_loadu_ps(&piece.spheres[i].x), b = _mm_loadu_ps(&piece.spheres[i + 1].x);
        __m128 c = _mm_loadu_ps(&piece.spheres[i + 2].x), d = _mm_loadu_ps(&piece.spheres[i + 3].x);
        _MM_TRANSPOSE4_PS(a, b, c, d); // a: the four x, b: y, c: z, d: radii
        const __m128 dx = _mm_sub_ps(a, rx), dy = _mm_sub_ps(b, ry), dz = _mm_sub_ps(c, rz);
        const __m128 v = _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz)), _mm_mul_ps(d, d));
        __m128i bands = _mm_setzero_si128();
        for (int32_t t = 0; t < piece.bandCount; ++t)
            bands = _mm_sub_epi32(bands, _mm_castps_si128(_mm_cmpgt_ps(v, _mm_loadu_ps(&piece.thresholds[t].x))));
        alignas(16) int32_t out[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(out), bands);
        for (int k = 0; k < 4; ++k)
            piece.states[i + k] = uint8_t(out[k]);
    }
    for (; i < piece.count; ++i)
        piece.states[i] = BandOf(piece.spheres[i], piece.referencePoint, piece.thresholds, piece.bandCount);
}

void DeliverToManaged(CullingGroup& group, const CullingGroupEvent* events, int32_t count)
{
    CoreModuleScriptingClassTable* table = PeekCoreModuleScriptingClassTable();
    if (table == nullptr)
        return;
    ScriptingObjectPtr object = group.managedHandle.object;
    if (object == nullptr && group.managedHandle.HasHandle())
        if (IScriptingObjectBridge* bridge = GetIScriptingObjectBridge())
            object = bridge->GetTarget(group.managedHandle.handle);
    ScriptingArguments arguments;
    arguments.AddObject(object);
    arguments.AddIntPtr(reinterpret_cast<intptr_t>(events));
    arguments.AddInt(count);
    // A managed exception is logged by the invocation; the caller goes on with the next batch.
    InvokeScriptingClassTableMethod(table->cullingGroup_SendEvents, 3, nullptr, &arguments, nullptr);
}

void SendBatch(CullingGroup& group, bool visibleOnly, CullingGroupEvent* events, const CullingGroupChanges* changes)
{
    int32_t count = 0;
    const int32_t n = std::min<int32_t>(group.sphereCount, int32_t(group.currentStates.size()));
    const uint8_t* current = group.currentStates.data();
    uint8_t* previous = group.previousStates.data();
    // A handler of an earlier batch may have changed the group: the marks then no longer count.
    const uint64_t* marks = changes != nullptr && changes->Covers(group, n) ? changes->marks : nullptr;
    // Few spheres change from one cull to the next: blocks that did not are passed over whole,
    // by the jobs' marks or compared in place.
    constexpr int32_t kBlock = kEventBlock;
    for (int32_t i = 0; i < n;)
    {
        const int32_t block = i / kBlock;
        if (marks != nullptr ? (marks[block / 64] >> (block % 64) & 1) == 0 : i + kBlock <= n && BlocksEqual64(current + i, previous + i))
        {
            i += kBlock;
            continue;
        }
        for (const int32_t end = std::min(i + kBlock, n); i < end; ++i)
        {
            const uint8_t now = current[i];
            const uint8_t before = previous[i];
            if (now == before || (visibleOnly && (now & kCullingGroupVisibleBit) == 0))
                continue;
            events[count++] = CullingGroupEvent{i, before, now, {0, 0}};
            previous[i] = now;
        }
    }
    if (CullingGroupEventDelivery* deliver = gCullingGroupEventDelivery.Get())
        deliver(group, events, count);
    else
        DeliverToManaged(group, events, count);
}

void DestroyGroup(CullingGroup* group) { VX_DELETE(group, kMemCulling); }

RuntimeInitCleanupNode s_CullingGroupRegistryNode;
void InitRegistryNode(void*) { InitializeCullingGroupRegistry(); }
void CleanupRegistryNode(void*) { CleanupCullingGroupRegistry(); }
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_CullingGroupRegistryNode, InitRegistryNode, CleanupRegistryNode, 0, nullptr);

void InitializeCullingGroupRegistry()
{
    if (s_Registry == nullptr)
        s_Registry = VX_NEW(CullingGroupRegistry, kMemCulling, kMemDynamicArray);
    std::lock_guard<std::mutex> lock(s_PendingLock);
    if (s_Pending == nullptr)
        s_Pending = VX_NEW(dynamic_array<CullingGroup*>, kMemCulling, kMemDynamicArray);
}

void CleanupCullingGroupRegistry()
{
    DestroyPendingCullingGroups();
    {
        std::lock_guard<std::mutex> lock(s_PendingLock);
        VX_DELETE(s_Pending, kMemCulling);
        s_Pending = nullptr;
    }
    VX_DELETE(s_Registry, kMemCulling);
    s_Registry = nullptr;
}

CullingGroupRegistry& GetCullingGroupRegistry()
{
    if (s_Registry == nullptr)
        InitializeCullingGroupRegistry();
    return *s_Registry;
}

// ---- the group ----

CullingGroup::CullingGroup() : currentStates(kMemCulling), previousStates(kMemCulling), bandThresholds(kMemCulling) {}

CullingGroup::~CullingGroup()
{
    SetEnabled(false);
    if (IScriptingObjectBridge* bridge = GetIScriptingObjectBridge())
    {
        if (secondHandle.HasHandle())
            bridge->ReleaseAndClear(secondHandle);
        if (managedHandle.HasHandle())
            bridge->ReleaseAndClear(managedHandle);
    }
}

void CullingGroup::SetEnabled(bool enabled)
{
    if (enabled == IsEnabled())
        return;
    CullingGroupRegistry& registry = GetCullingGroupRegistry();
    if (enabled)
    {
        registryIndex = int32_t(registry.size());
        registry.push_back(this);
        return;
    }
    CullingGroup* last = registry.back();
    registry[size_t(registryIndex)] = last;
    last->registryIndex = registryIndex;
    registry.pop_back();
    registryIndex = -1;
}

void CullingGroup::SetBoundingSpheres(const Vector4f* array, int32_t count)
{
    spheres = array;
    sphereCount = array != nullptr ? std::max(count, 0) : 0;
    currentStates.resize_initialized(size_t(sphereCount), 0);
    previousStates.resize_initialized(size_t(sphereCount), 0);
}

void CullingGroup::SetBoundingDistances(const float* distances, int32_t count)
{
    bandThresholds.clear();
    for (int32_t i = 0; i < count; ++i)
    {
        const float t = distances[i] * distances[i];
        bandThresholds.push_back(Vector4f(t, t, t, t));
    }
}

Vector3f CullingGroup::GetReferencePosition() const
{
    if (Transform* t = referenceTransform.Get())
        return t->GetPosition();
    return referencePoint;
}

// ---- classification ----

void ClassifyCullingGroupPiece(const CullingGroupPiece& piece, const SceneCullingParameters& parameters)
{
    switch (piece.mode)
    {
        case 0:
            for (int32_t i = 0; i < piece.count; ++i)
                piece.states[i] &= kCullingGroupBandMask;
            break;
        case 1: ClassifyVisibility(piece, parameters); break;
        case 2: ClassifyBands(piece); break;
        case 3:
            ClassifyBands(piece);
            ClassifyVisibility(piece, parameters);
            break;
        default: break;
    }
    if (piece.hideBeyondLastBand)
        for (int32_t i = 0; i < piece.count; ++i)
            if ((piece.states[i] & kCullingGroupBandMask) >= piece.bandCount)
                piece.states[i] &= kCullingGroupBandMask;
}

void ProcessCullingGroups(CullingGroupRegistry& registry, const SceneCullingParameters& parameters, int32_t cameraID, const void* occlusion,
                          JobFence dependency)
{
    // No occlusion data exists here: visibility always comes from the culling planes.
    (void)occlusion;
    DestroyPendingCullingGroups();
    if (registry.empty())
        return;

    // One work record per group, in registry order.
    dynamic_array<CullingGroupPiece> records(kMemTempJobAlloc);
    records.reserve(registry.size());
    int64_t total = 0;
    for (CullingGroup* group : registry)
    {
        CullingGroupPiece r{};
        r.spheres = group->spheres;
        r.states = group->currentStates.data();
        r.count = std::min<int32_t>(group->sphereCount, int32_t(group->currentStates.size()));
        const bool own = group->targetCamera == cameraID;
        const bool bands = !group->bandThresholds.empty();
        r.mode = bands ? (own ? 3 : 2) : (own ? 1 : 0);
        if (bands)
        {
            r.referencePoint = group->GetReferencePosition();
            r.thresholds = group->bandThresholds.data();
            r.bandCount = int32_t(group->bandThresholds.size());
            r.hideBeyondLastBand = !group->keepVisibleBeyondLastBand;
        }
        total += r.count;
        records.push_back(r);
    }

    // The groups that get events have their changed blocks marked by the jobs, so the scan
    // after them visits only those.
    // Mark words a group needs: none when it gets no events.
    auto markWordsOf = [&](size_t g) {
        const bool events = (records[g].mode == 1 || records[g].mode == 3) && registry[g]->previousStates.size() >= size_t(records[g].count);
        return events ? size_t(records[g].count + 64 * kEventBlock - 1) / (64 * kEventBlock) : 0;
    };
    dynamic_array<CullingGroupChanges> changes(kMemTempJobAlloc);
    changes.resize_uninitialized(records.size());
    size_t markWords = 0;
    for (size_t g = 0; g < records.size(); ++g)
        markWords += markWordsOf(g);
    dynamic_array<uint64_t> marks(kMemTempJobAlloc);
    marks.resize_filled(markWords, 0);
    markWords = 0;
    for (size_t g = 0; g < records.size(); ++g)
    {
        const CullingGroup& group = *registry[g];
        const size_t words = markWordsOf(g);
        changes[g] = CullingGroupChanges{&group, group.currentStates.data(), group.previousStates.data(), records[g].count,
                                         words != 0 ? marks.data() + markWords : nullptr};
        markWords += words;
    }

    if (total > 0)
    {
        const int32_t workers = GetJobQueueThreadCount();
        const int64_t bySize = (total + kSpheresPerJob - 1) / kSpheresPerJob;
        const int32_t jobCount = workers > 0 ? int32_t(std::min<int64_t>({int64_t(2 * workers + 2), bySize, int64_t(kMaxCullingGroupJobs)})) : 1;
        const int64_t perJob = (total + jobCount - 1) / jobCount;

        // Deal the spheres out in order: a group may be split, a job may take several groups.
        dynamic_array<CullingGroupPiece> pieces(kMemTempJobAlloc);
        dynamic_array<CullingGroupPieceMarks> pieceMarks(kMemTempJobAlloc);
        dynamic_array<CullingGroupJob> jobs(kMemTempJobAlloc);
        pieces.reserve(records.size() + size_t(jobCount));
        pieceMarks.reserve(records.size() + size_t(jobCount));
        jobs.reserve(size_t(jobCount));
        int64_t room = perJob;
        CullingGroupJob current{&parameters, nullptr, 0, 0};
        for (size_t g = 0; g < records.size(); ++g)
        {
            const CullingGroupPiece& r = records[g];
            int32_t done = 0;
            while (done < r.count)
            {
                const int32_t take = int32_t(std::min<int64_t>(room, r.count - done));
                CullingGroupPiece p = r;
                p.spheres = r.spheres + done;
                p.states = r.states + done;
                p.count = take;
                pieces.push_back(p);
                pieceMarks.push_back(CullingGroupPieceMarks{changes[g].previous, changes[g].marks, done});
                done += take;
                room -= take;
                if (room == 0)
                {
                    current.endPiece = int32_t(pieces.size());
                    jobs.push_back(current);
                    current.firstPiece = current.endPiece;
                    room = perJob;
                }
            }
        }
        if (int32_t(pieces.size()) > current.firstPiece)
        {
            current.endPiece = int32_t(pieces.size());
            jobs.push_back(current);
        }
        CullingGroupJobBlock block{&parameters, jobs.data(), pieces.data(), pieceMarks.data()};
        for (CullingGroupJob& job : jobs)
            job.pieces = pieces.data();
        if (GetJobQueue() != nullptr)
        {
            JobFence fence;
            ScheduleJobForEachDepends(fence, &ClassifyJob, &block, uint32_t(jobs.size()), nullptr, dependency);
            SyncJobFence(fence);
        }
        else
            for (unsigned i = 0; i < jobs.size(); ++i)
                ClassifyJob(&block, i);
    }

    // Managed code may add or remove groups from its events: the size is read every time.
    // A group's marks follow it only while it keeps its slot.
    for (size_t i = 0; i < registry.size(); ++i)
        if (registry[i]->targetCamera == cameraID)
            SendGroupEvents(*registry[i], i < changes.size() ? &changes[i] : nullptr);
}

void SendCullingGroupEvents(CullingGroup& group) { SendGroupEvents(group, nullptr); }

namespace
{
void SendGroupEvents(CullingGroup& group, const CullingGroupChanges* changes)
{
    const size_t room = std::max<size_t>(group.currentStates.size(), 1);
    CullingGroupEvent* events = static_cast<CullingGroupEvent*>(VX_MALLOC(kMemTempAlloc, sizeof(CullingGroupEvent) * room));
    CullingGroup* const outer = s_Delivering;
    const bool outerDispose = s_DisposeAfterDelivery;
    s_Delivering = &group;
    s_DisposeAfterDelivery = false;
    SendBatch(group, true, events, changes);
    // A group disposed by its first batch's handler gets no second batch.
    if (!s_DisposeAfterDelivery)
        SendBatch(group, false, events, changes);
    const bool dispose = s_DisposeAfterDelivery;
    s_Delivering = outer;
    s_DisposeAfterDelivery = outerDispose;
    VX_FREE(kMemTempAlloc, events);
    if (dispose)
        DestroyGroup(&group);
}
} // namespace

// ---- the managed side's ends ----

void DisposeCullingGroup(CullingGroup* group)
{
    if (group == nullptr)
        return;
    if (group == s_Delivering)
    {
        group->SetEnabled(false);
        s_DisposeAfterDelivery = true;
        return;
    }
    DestroyGroup(group);
}

void DisposeCullingGroupFromFinalizer(CullingGroup* group)
{
    ErrorString("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will likely result in a crash.");
    if (group == nullptr)
        return;
    std::lock_guard<std::mutex> lock(s_PendingLock);
    if (s_Pending != nullptr)
        s_Pending->push_back(group);
}

void DestroyPendingCullingGroups()
{
    dynamic_array<CullingGroup*> taken(kMemTempAlloc);
    {
        std::lock_guard<std::mutex> lock(s_PendingLock);
        if (s_Pending == nullptr || s_Pending->empty())
            return;
        taken.assign(s_Pending->begin(), s_Pending->end());
        s_Pending->clear();
    }
    for (CullingGroup* group : taken)
        DestroyGroup(group);
}
