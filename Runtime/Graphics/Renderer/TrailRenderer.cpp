#include "Runtime/Graphics/Renderer/TrailRenderer.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Graphics/Renderer/LineGeometry.h"
#include "Runtime/Graphics/Renderer/LineRendererSupport.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

VX_IMPLEMENT_OBJECT(TrailRenderer, TrailRenderer, kTypeFlagsNone, info.initCallback = &TrailRenderer::InitializeClass;
                    info.cleanupCallback = &TrailRenderer::CleanupClass);

namespace
{
// Position, rotation, scale and parent changes, as the renderers' own systems take them.
constexpr uint32_t kAddPointChangeKinds = 15;
int32_t s_AddPointSystem = -1;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

TrailRenderer::TimeSource* s_TimeSource = nullptr;

float CurrentTime()
{
    if (s_TimeSource != nullptr)
        return s_TimeSource();
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? float(time->GetCurTime()) : 0.0f;
}

// The five colours of the first stored form.
struct DeprecatedColors
{
    ColorRGBA32 colors[5];
    static const char* GetTypeString() { return "DeprecatedColors"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
        for (int i = 0; i < 5; ++i)
            transfer.Transfer(colors[i], kNames[i]);
    }
};

struct TrailJobData
{
    LineParameters* parameters;
    Matrix4x4f toAlignment;
    Matrix4x4f fromAlignment;
    int32_t workingPositions;
    int32_t tail;
    TrailPoints* points;
    Vector3f position;
    float now;
    float lifetime;
    float depthBias;
    bool emitting;
};

void TrailJob(void* items, unsigned index)
{
    uint8_t* destination = nullptr;
    TrailJobData& job = GetLineJob<TrailJobData>(items, index, destination);
    if (destination != nullptr)
    {
        const int32_t p = job.workingPositions;
        const size_t bytes = sizeof(Vector3f) * size_t(p) + sizeof(float) * size_t(p);
        alignas(16) uint8_t stack[2048];
        uint8_t* block = bytes <= sizeof(stack) ? stack : static_cast<uint8_t*>(VX_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
        Vector3f* positions = reinterpret_cast<Vector3f*>(block);
        float* factors = reinterpret_cast<float*>(block + sizeof(Vector3f) * size_t(p));
        const dynamic_array<TrailPoint>& ring = job.points->items;
        const size_t size = ring.size();
        positions[0] = job.position;
        factors[0] = job.emitting ? 1.0f : 0.0f;
        // Newest first: the head is the tail plus the live count minus one.
        for (int32_t i = 1; i < p; ++i)
        {
            const TrailPoint& point = ring[(size_t(job.tail) + size_t(p - 1 - i)) % size];
            positions[i] = point.position;
            factors[i] = point.emitting != 0 ? 1.0f : 0.0f;
        }
        if (p >= 3)
        {
            const float oldest = ring[size_t(job.tail)].time;
            const float next = ring[(size_t(job.tail) + 1) % size].time;
            const float f = std::clamp((job.now - job.lifetime - oldest) / std::max(next - oldest, 1e-9f), 0.0f, 1.0f);
            positions[p - 1] = positions[p - 1] + (positions[p - 2] - positions[p - 1]) * f;
        }
        GenerateLineGeometry(destination, *job.parameters, job.toAlignment, job.fromAlignment, positions, factors, p, false, job.depthBias);
        if (block != stack)
            VX_FREE(kMemTempAlloc, block);
    }
    job.points->Release();
    job.parameters->Release();
}

void TransformJob(void* userData, unsigned, const TransformAccess* pairs, const uint64_t* masks, unsigned count)
{
    const RendererUpdateJobHeader& header = *static_cast<RendererUpdateJobHeader*>(userData);
    const uint64_t addPointBit = s_AddPointSystem >= 0 ? uint64_t(1) << s_AddPointSystem : 0;
    for (unsigned i = 0; i < count; ++i)
        if (TrailRenderer* renderer = FindChangedRenderer<TrailRenderer>(pairs[i]))
        {
            Matrix4x4f world;
            GetLocalToWorldMatrix(*pairs[i].hierarchy, pairs[i].index, world);
            const uint64_t fired = masks != nullptr ? masks[i] : ~uint64_t(0);
            renderer->HandleTransformChange(world, CalculateTransformType(*pairs[i].hierarchy, pairs[i].index), (fired & addPointBit) != 0,
                                            (fired & header.systemBit) != 0 || header.systemBit == 0, header.renderFrame, header.target);
        }
}
} // namespace

// ---- per-view geometry ----

struct TrailRendererGeometry
{
    static void Prepare(BaseRenderer* const* renderers, int32_t count, const RendererViewContext* context)
    {
        Matrix4x4f view, inverseView;
        GetLineViewMatrices(*context, view, inverseView);
        LineGeometryRun* run = LineGeometryRun::Create(count, sizeof(TrailJobData));
        for (int32_t i = 0; i < count; ++i)
        {
            TrailRenderer& trail = static_cast<TrailRenderer&>(static_cast<Renderer&>(*renderers[i]));
            trail.m_DrawData.vertexCount = 0;
            const float now = CurrentTime();
            trail.RemoveExpiredPoints(true, now);
            const int64_t vertices = trail.CalculateVertexCount();
            if (vertices == 0)
                continue;
            const LineParameters& parameters = *trail.m_Parameters;
            TrailJobData& job = *static_cast<TrailJobData*>(run->Add(trail.m_DrawData, vertices, parameters.generateLightingData));
            job.parameters = trail.m_Parameters;
            job.points = trail.m_Points;
            job.parameters->AddRef();
            job.points->AddRef();
            job.workingPositions = trail.m_PointCount + 1;
            job.tail = trail.m_Tail;
            job.position = trail.GetTransformInfo().worldMatrix.GetPosition();
            job.now = now;
            job.lifetime = trail.m_Time;
            job.depthBias = context->shadowPass ? parameters.shadowBias : 0.0f;
            job.emitting = trail.m_Emitting;
            if (parameters.alignment == LineParameters::FacingView)
            {
                job.toAlignment = view;
                job.fromAlignment = inverseView;
            }
            else
            {
                const Matrix4x4f& world = trail.GetTransformInfo().worldMatrix;
                // Bounds not yet gathered (still empty) reach nowhere.
                const bool empty = trail.m_BoundsMin.x > trail.m_BoundsMax.x;
                const Vector3f half = empty ? Vector3f(0, 0, 0) : (trail.m_BoundsMax - trail.m_BoundsMin) * 0.5f;
                const float reach = std::max(half.x, std::max(half.y, half.z));
                const Vector3f z = world.GetAxisZ();
                SetTransformZAlignment(world, z * (1.0f + reach), z, job.fromAlignment, job.toAlignment);
            }
        }
        run->Schedule(&TrailJob);
    }
};

// ---- class set-up ----

void TrailRenderer::InitializeClass()
{
    s_AddPointSystem = GetTransformChangeDispatch().RegisterSystem("gTrailRendererAddPointSystem", kAddPointChangeKinds);
    RegisterPrepareRenderNodesCallbacks(kRendererTrail, &PrepareLineRenderNodes<TrailRenderer, kRendererTrail, true>,
                                        &PrepareLineRenderNodes<TrailRenderer, kRendererTrail, false>);
    GetRendererUpdateTable().RegisterTransformChangeSystem(kRendererTrail, s_AddPointSystem >= 0 ? uint64_t(1) << s_AddPointSystem : 0, &TransformJob,
                                                           &LineTransformState::PrepareBatch, &LineTransformState::PrepareOne,
                                                           &LineTransformState::FinishBatch);
    GetRendererTypeCallbacks(kRendererTrail).Register(&TrailRendererGeometry::Prepare);
    RegisterLineWidthBinding(kTrailRendererWidthBinding, GetTypeStatic(), &AccessParameters);
}

void TrailRenderer::CleanupClass()
{
    ClearPrepareRenderNodesCallbacks(kRendererTrail);
    if (RendererUpdateTable* updates = GetRendererUpdateTableIfExists())
        updates->UnregisterTransformChangeSystem(kRendererTrail);
    GetRendererTypeCallbacks(kRendererTrail).Unregister(&TrailRendererGeometry::Prepare);
    UnregisterLineWidthBinding(kTrailRendererWidthBinding);
    if (s_AddPointSystem >= 0)
        GetTransformChangeDispatch().UnregisterSystem(s_AddPointSystem);
    s_AddPointSystem = -1;
}

int32_t TrailRenderer::GetAddPointSystem() { return s_AddPointSystem; }
void TrailRenderer::SetTimeSource(TimeSource* now) { s_TimeSource = now; }

LineParameters*& TrailRenderer::AccessParameters(Object& renderer) { return static_cast<TrailRenderer&>(renderer).m_Parameters; }

// ---- life ----

TrailRenderer::TrailRenderer(MemLabelId label, CreationMode mode)
    : Renderer(kRendererTrail, label, mode), m_BoundsMin(kInfinity, kInfinity, kInfinity), m_BoundsMax(-kInfinity, -kInfinity, -kInfinity)
{
    m_RendererData.flags &= ~(kRendererLightProbeMask | kRendererReflectionProbeMask);
    m_Parameters = LineParameters::Create(label);
    m_Points = TrailPoints::Create(label);
}

TrailRenderer::~TrailRenderer()
{
    m_Parameters->Release();
    m_Points->Release();
}

void TrailRenderer::CheckConsistency() { GetWritableParameters().CheckConsistency(); }

void TrailRenderer::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
    GetWritableParameters().Reset();
    m_Points = TrailPoints::Unshare(m_Points);
    m_Points->items.clear_dealloc();
    m_Head = m_Tail = m_PointCount = 0;
    m_BoundsMin = Vector3f(kInfinity, kInfinity, kInfinity);
    m_BoundsMax = Vector3f(-kInfinity, -kInfinity, -kInfinity);
}

LineParameters& TrailRenderer::GetWritableParameters()
{
    m_Parameters = LineParameters::Unshare(m_Parameters);
    return *m_Parameters;
}

void TrailRenderer::SetAddPointInterest(bool interested)
{
    const TransformAccess access = GetTransformAccessUnsynced();
    if (access.hierarchy != nullptr && s_AddPointSystem >= 0)
        GetTransformChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, s_AddPointSystem, interested);
}

void TrailRenderer::AddedToScene()
{
    Super::AddedToScene();
    SetAddPointInterest(true);
}

void TrailRenderer::RemovedFromScene()
{
    Super::RemovedFromScene();
    SetAddPointInterest(false);
}

// ---- points ----

void TrailRenderer::AddPoint(const Vector3f& position, float time)
{
    m_Points = TrailPoints::Unshare(m_Points);
    dynamic_array<TrailPoint>& ring = m_Points->items;
    if (size_t(m_PointCount) == ring.size())
    {
        // Full: grow by one and start the ring over at index 0, oldest first.
        dynamic_array<TrailPoint> ordered(kMemTempAlloc);
        ordered.reserve(size_t(m_PointCount));
        for (int32_t i = 0; i < m_PointCount; ++i)
            ordered.push_back(ring[(size_t(m_Tail) + size_t(i)) % ring.size()]);
        ring.push_back(TrailPoint{Vector3f(0, 0, 0), 0.0f, 0});
        std::copy(ordered.begin(), ordered.end(), ring.begin());
        m_Tail = 0;
        m_Head = m_PointCount;
    }
    else
        m_Head = int32_t((size_t(m_Head) + 1) % ring.size());
    ++m_PointCount;
    ring[size_t(m_Head)] = TrailPoint{position, time, uint8_t(m_Emitting ? 1 : 0)};
}

void TrailRenderer::AddPointIfFar(const Vector3f& position, float time)
{
    if (m_PointCount > 0)
    {
        const Vector3f d = position - m_Points->items[size_t(m_Head)].position;
        if (Dot(d, d) <= m_MinVertexDistance * m_MinVertexDistance)
            return;
    }
    AddPoint(position, time);
}

void TrailRenderer::RemoveExpiredPoints(bool allowDestruction, float now)
{
    const dynamic_array<TrailPoint>& ring = m_Points->items;
    while (m_PointCount > 0)
    {
        // The oldest point stays until the one after it has expired too.
        const size_t judged = m_PointCount >= 2 ? (size_t(m_Tail) + 1) % ring.size() : size_t(m_Tail);
        if (!(ring[judged].time + m_Time < now))
        {
            m_HadPoints = true;
            return;
        }
        m_Tail = int32_t((size_t(m_Tail) + 1) % ring.size());
        --m_PointCount;
        m_BoundsDirty = true;
    }
    if (allowDestruction && m_Autodestruct && m_HadPoints && IsWorldPlaying())
        DestroyObjectDelayed(GetGameObjectPtr(), -100.0f);
}

int64_t TrailRenderer::CalculateVertexCount() const
{
    if (m_PointCount == 0)
        return 0;
    return CalculateLineVertexCount(int64_t(m_PointCount) + 1, m_Parameters->numCornerVertices, m_Parameters->numCapVertices, false);
}

void TrailRenderer::HandleTransformChange(const Matrix4x4f& world, uint32_t transformType, bool addPoints, bool bounds, int32_t renderFrame,
                                          void* sceneBounds)
{
    const Vector3f position = world.GetPosition();
    if (addPoints)
    {
        const float now = CurrentTime();
        if (m_PointCount == 0 && m_TransformInfo.frameStamp != kRendererFrameStampNone)
            AddPoint(m_TransformInfo.worldMatrix.GetPosition(), now);
        AddPointIfFar(position, now);
        RemoveExpiredPoints(false, now);
        if (m_BoundsDirty)
        {
            m_BoundsMin = m_BoundsMax = m_PointCount > 0 ? GetPoint(0).position : position;
            for (int32_t i = 1; i < m_PointCount; ++i)
                ExtendLineBox(m_BoundsMin, m_BoundsMax, GetPoint(i).position);
            m_BoundsDirty = false;
        }
        else if (m_PointCount > 0)
            ExtendLineBox(m_BoundsMin, m_BoundsMax, m_Points->items[size_t(m_Head)].position);
    }
    if (!bounds)
        return;
    const bool empty = m_BoundsMin.x > m_BoundsMax.x;
    Vector3f lo = empty ? Vector3f(0, 0, 0) : m_BoundsMin, hi = empty ? Vector3f(0, 0, 0) : m_BoundsMax;
    ExtendLineBox(lo, hi, position);
    TransformInfo& info = m_TransformInfo;
    info.worldAABB = PaddedLineBox(lo, hi, m_Parameters->widthMultiplier);
    TransformAABB(AABB(info.worldAABB.center - position, info.worldAABB.extent), InverseLinearPart(world), info.localAABB);
    PublishLineBounds(info, GetSceneHandle(), sceneBounds, world, transformType, renderFrame);
}

// ---- render nodes ----

int32_t TrailRenderer::FillNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args, bool mainThread)
{
    if (m_DrawData.vertexCount == 0)
        return -1;
    RenderNode& node = queue.nodes[args.nodeIndex];
    FillCommonNodeData(node, args, mainThread);
    FinishLineRenderNode(node, m_DrawData, 10, *args.cursor);
    return int32_t(args.nodeIndex);
}

int32_t TrailRenderer::AddAsRenderNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args) { return FillNode(queue, args, true); }

// ---- stored form ----

template <class TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (TransferFunction::IsReading())
        m_Parameters = LineParameters::Unshare(m_Parameters);
    transfer.Transfer(m_Time, "m_Time");
    transfer.Transfer(*m_Parameters, "m_Parameters");
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    transfer.Transfer(m_Autodestruct, "m_Autodestruct");
    transfer.Transfer(m_Emitting, "m_Emitting");
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        // Missing widths and colours stay 1 and white.
        float startWidth = 1.0f, endWidth = 1.0f;
        DeprecatedColors colors;
        for (ColorRGBA32& c : colors.colors)
            c = ColorRGBA32(255, 255, 255, 255);
        transfer.Transfer(startWidth, "m_StartWidth");
        transfer.Transfer(endWidth, "m_EndWidth");
        transfer.Transfer(colors, "m_Colors");
        m_Parameters->SetLegacyWidths(startWidth, endWidth);
        m_Parameters->SetLegacyColors(colors.colors, 5);
    }
    if constexpr (TransferFunction::IsReading())
        if (!m_Autodestruct)
            m_HadPoints = false;
}

IMPLEMENT_OBJECT_SERIALIZE(TrailRenderer)
