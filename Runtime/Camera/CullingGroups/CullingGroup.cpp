#include "Runtime/Camera/CullingGroups/CullingGroup.h"
#include <cstring>
#include <emmintrin.h>
#include <algorithm>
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

struct CullingGroupJobBlock
{
    const SceneCullingParameters* parameters;
    CullingGroupJob* jobs;
    CullingGroupPiece* pieces;
};

void ClassifyJob(void* data, unsigned index)
{
    const CullingGroupJobBlock& block = *static_cast<CullingGroupJobBlock*>(data);
    const CullingGroupJob& job = block.jobs[index];
    for (int32_t i = job.firstPiece; i < job.endPiece; ++i)
        ClassifyCullingGroupPiece(block.pieces[i], *block.parameters);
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

void SendBatch(CullingGroup& group, bool visibleOnly, CullingGroupEvent* events)
{
    int32_t count = 0;
    const int32_t n = std::min<int32_t>(group.sphereCount, int32_t(group.currentStates.size()));
    const uint8_t* current = group.currentStates.data();
    uint8_t* previous = group.previousStates.data();
    // Few spheres change from one cull to the next: blocks that did not are passed over whole.
    constexpr int32_t kBlock = 16;
    for (int32_t i = 0; i < n;)
    {
        if (i + kBlock <= n && std::memcmp(current + i, previous + i, kBlock) == 0)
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

    if (total > 0)
    {
        const int32_t workers = GetJobQueueThreadCount();
        const int64_t bySize = (total + kSpheresPerJob - 1) / kSpheresPerJob;
        const int32_t jobCount = workers > 0 ? int32_t(std::min<int64_t>({int64_t(2 * workers + 2), bySize, int64_t(kMaxCullingGroupJobs)})) : 1;
        const int64_t perJob = (total + jobCount - 1) / jobCount;

        // Deal the spheres out in order: a group may be split, a job may take several groups.
        dynamic_array<CullingGroupPiece> pieces(kMemTempJobAlloc);
        dynamic_array<CullingGroupJob> jobs(kMemTempJobAlloc);
        pieces.reserve(records.size() + size_t(jobCount));
        jobs.reserve(size_t(jobCount));
        int64_t room = perJob;
        CullingGroupJob current{&parameters, nullptr, 0, 0};
        for (const CullingGroupPiece& r : records)
        {
            int32_t done = 0;
            while (done < r.count)
            {
                const int32_t take = int32_t(std::min<int64_t>(room, r.count - done));
                CullingGroupPiece p = r;
                p.spheres = r.spheres + done;
                p.states = r.states + done;
                p.count = take;
                pieces.push_back(p);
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
        CullingGroupJobBlock block{&parameters, jobs.data(), pieces.data()};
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
    for (size_t i = 0; i < registry.size(); ++i)
        if (registry[i]->targetCamera == cameraID)
            SendCullingGroupEvents(*registry[i]);
}

void SendCullingGroupEvents(CullingGroup& group)
{
    const size_t room = std::max<size_t>(group.currentStates.size(), 1);
    CullingGroupEvent* events = static_cast<CullingGroupEvent*>(VX_MALLOC(kMemTempAlloc, sizeof(CullingGroupEvent) * room));
    CullingGroup* const outer = s_Delivering;
    const bool outerDispose = s_DisposeAfterDelivery;
    s_Delivering = &group;
    s_DisposeAfterDelivery = false;
    SendBatch(group, true, events);
    // A group disposed by its first batch's handler gets no second batch.
    if (!s_DisposeAfterDelivery)
        SendBatch(group, false, events);
    const bool dispose = s_DisposeAfterDelivery;
    s_Delivering = outer;
    s_DisposeAfterDelivery = outerDispose;
    VX_FREE(kMemTempAlloc, events);
    if (dispose)
        DestroyGroup(&group);
}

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
