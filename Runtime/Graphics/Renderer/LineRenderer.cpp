#include "Runtime/Graphics/Renderer/LineRenderer.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Graphics/Renderer/LineGeometry.h"
#include "Runtime/Graphics/Renderer/LineRendererSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/ConvertingBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

VX_IMPLEMENT_OBJECT(LineRenderer, LineRenderer, kTypeFlagsNone, info.initCallback = &LineRenderer::InitializeClass;
                    info.cleanupCallback = &LineRenderer::CleanupClass);

namespace
{
struct LineJobData
{
    LineParameters* parameters;
    LinePositions* positions;
    Matrix4x4f toAlignment;
    Matrix4x4f fromAlignment;
    int32_t workingPositions;
    float depthBias;
    bool loop;
};

void LineJob(void* items, unsigned index)
{
    uint8_t* destination = nullptr;
    LineJobData& job = GetLineJob<LineJobData>(items, index, destination);
    if (destination != nullptr)
        GenerateLineGeometry(destination, *job.parameters, job.toAlignment, job.fromAlignment, job.positions->items.data(), nullptr,
                             job.workingPositions, job.loop, job.depthBias);
    job.positions->Release();
    job.parameters->Release();
}

// ---- following the transforms ----

void TransformJob(void* userData, unsigned, const TransformAccess* pairs, const uint64_t*, unsigned count)
{
    const RendererUpdateJobHeader& header = *static_cast<RendererUpdateJobHeader*>(userData);
    for (unsigned i = 0; i < count; ++i)
        if (LineRenderer* renderer = FindChangedRenderer<LineRenderer>(pairs[i]))
        {
            Matrix4x4f world;
            GetLocalToWorldMatrix(*pairs[i].hierarchy, pairs[i].index, world);
            renderer->UpdateBounds(world, CalculateTransformType(*pairs[i].hierarchy, pairs[i].index), header.renderFrame, header.target);
        }
}
} // namespace

// ---- per-view geometry ----

struct LineRendererGeometry
{
    static void Prepare(BaseRenderer* const* renderers, int32_t count, const RendererViewContext* context)
    {
        Matrix4x4f view, inverseView;
        GetLineViewMatrices(*context, view, inverseView);
        LineGeometryRun* run = LineGeometryRun::Create(count, sizeof(LineJobData));
        for (int32_t i = 0; i < count; ++i)
        {
            LineRenderer& line = static_cast<LineRenderer&>(static_cast<Renderer&>(*renderers[i]));
            line.m_DrawData.vertexCount = 0;
            if (line.GetPositionCount() < 2)
                continue;
            const LineParameters& parameters = *line.m_Parameters;
            const int64_t vertices = line.CalculateVertexCount();
            const uint64_t stride = parameters.generateLightingData ? kLitLineVertexSize : kLineVertexSize;
            if (uint64_t(vertices) * stride > kMaxLineVertexBytes)
            {
                WarningStringObject("Attempting to render too many vertices in a LineRenderer. Reduce position count, or corner vertex count.", line.GetInstanceID());
                continue;
            }
            LineJobData& job = *static_cast<LineJobData*>(run->Add(line.m_DrawData, vertices, parameters.generateLightingData));
            job.parameters = line.m_Parameters;
            job.positions = line.m_Positions;
            job.parameters->AddRef();
            job.positions->AddRef();
            job.workingPositions = line.GetWorkingPositionCount();
            job.depthBias = context->shadowPass ? parameters.shadowBias : 0.0f;
            job.loop = line.m_Loop;
            if (parameters.alignment == LineParameters::FacingView)
            {
                job.toAlignment = view;
                job.fromAlignment = inverseView;
            }
            else
            {
                const TransformInfo& info = line.GetTransformInfo();
                const Matrix4x4f& world = info.worldMatrix;
                const Vector3f z = world.GetAxisZ();
                const Vector3f e = info.worldAABB.extent;
                const float reach = std::max(e.x, std::max(e.y, e.z));
                SetTransformZAlignment(world, world.GetPosition() - z * (1.0f + reach), -z, job.fromAlignment, job.toAlignment);
            }
            if (!line.m_UseWorldSpace)
                job.toAlignment.MultiplyInPlace(line.GetTransformInfo().worldMatrix);
        }
        run->Schedule(&LineJob);
    }
};

// ---- class set-up ----

void LineRenderer::InitializeClass()
{
    RegisterAllowNameConversion("LineRenderer", "m_WorldSpace", "m_UseWorldSpace");
    RegisterPrepareRenderNodesCallbacks(kRendererLine, &PrepareLineRenderNodes<LineRenderer, kRendererLine, true>,
                                        &PrepareLineRenderNodes<LineRenderer, kRendererLine, false>);
    GetRendererUpdateTable().RegisterTransformChangeSystem(kRendererLine, 0, &TransformJob, &LineTransformState::PrepareBatch, &LineTransformState::PrepareOne,
                                                           &LineTransformState::FinishBatch);
    GetRendererTypeCallbacks(kRendererLine).Register(&LineRendererGeometry::Prepare);
    RegisterLineWidthBinding(kLineRendererWidthBinding, GetTypeStatic(), &AccessParameters);
}

void LineRenderer::CleanupClass()
{
    ClearPrepareRenderNodesCallbacks(kRendererLine);
    if (RendererUpdateTable* updates = GetRendererUpdateTableIfExists())
        updates->UnregisterTransformChangeSystem(kRendererLine);
    GetRendererTypeCallbacks(kRendererLine).Unregister(&LineRendererGeometry::Prepare);
    UnregisterLineWidthBinding(kLineRendererWidthBinding);
}

LineParameters*& LineRenderer::AccessParameters(Object& renderer) { return static_cast<LineRenderer&>(renderer).m_Parameters; }

// ---- life ----

LineRenderer::LineRenderer(MemLabelId label, CreationMode mode) : Renderer(kRendererLine, label, mode)
{
    m_RendererData.flags &= ~(kRendererMotionVectorMask | kRendererLightProbeMask | kRendererReflectionProbeMask);
    m_Parameters = LineParameters::Create(label);
    m_Positions = LinePositions::Create(label);
}

LineRenderer::~LineRenderer()
{
    m_Parameters->Release();
    m_Positions->Release();
}

void LineRenderer::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    BoundsChanged();
}

void LineRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    GetWritableParameters().CheckConsistency();
}

void LineRenderer::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_UseWorldSpace = true;
    m_Positions = LinePositions::Unshare(m_Positions);
    m_Positions->items.clear();
    m_Positions->items.push_back(Vector3f(0, 0, 0));
    m_Positions->items.push_back(Vector3f(0, 0, 1));
    GetWritableParameters().Reset();
}

LineParameters& LineRenderer::GetWritableParameters()
{
    m_Parameters = LineParameters::Unshare(m_Parameters);
    return *m_Parameters;
}

// ---- positions ----

void LineRenderer::SetPositionCount(int32_t count)
{
    if (count < 0)
    {
        ErrorStringObject("LineRenderer.SetPositionsCount: Vertex count can't be set to negative value!", GetInstanceID());
        count = 0;
    }
    m_Positions = LinePositions::Unshare(m_Positions);
    m_Positions->items.resize_initialized(size_t(count), Vector3f(0, 0, 0));
    BoundsChanged();
}

void LineRenderer::SetPositions(const Vector3f* points, size_t n)
{
    m_Positions = LinePositions::Unshare(m_Positions);
    std::copy(points, points + std::min(n, m_Positions->items.size()), m_Positions->items.data());
    BoundsChanged();
}

size_t LineRenderer::GetPositions(Vector3f* out, size_t n) const
{
    const size_t have = m_Positions->items.size();
    if (n < have)
        ErrorStringObject("LineRenderer.GetPositions array is too small!", GetInstanceID());
    const size_t copied = std::min(n, have);
    std::copy(m_Positions->items.data(), m_Positions->items.data() + copied, out);
    return copied;
}

void LineRenderer::SetUseWorldSpace(bool worldSpace)
{
    m_UseWorldSpace = worldSpace;
    BoundsChanged();
}

int32_t LineRenderer::GetWorkingPositionCount() const { return GetPositionCount() + (m_Loop ? 1 : 0); }

int64_t LineRenderer::CalculateVertexCount() const
{
    if (GetPositionCount() < 2)
        return 0;
    return CalculateLineVertexCount(GetWorkingPositionCount(), m_Parameters->numCornerVertices, m_Parameters->numCapVertices, m_Loop);
}

// ---- bounds ----

void LineRenderer::UpdateBounds(const Matrix4x4f& world, uint32_t transformType, int32_t renderFrame, void* sceneBounds)
{
    const Vector3f position = world.GetPosition();
    Vector3f centre = position, extent(0, 0, 0);
    const dynamic_array<Vector3f>& points = m_Positions->items;
    if (!points.empty())
    {
        Vector3f lo = points[0], hi = points[0];
        for (const Vector3f& p : points)
            ExtendLineBox(lo, hi, p);
        const AABB box = PaddedLineBox(lo, hi, m_Parameters->widthMultiplier);
        centre = box.center;
        extent = box.extent;
    }
    TransformInfo& info = m_TransformInfo;
    if (!m_UseWorldSpace)
    {
        info.localAABB = AABB(centre, extent);
        TransformAABB(info.localAABB, world, info.worldAABB);
    }
    else
    {
        info.worldAABB = AABB(centre, extent);
        const Matrix4x4f inverse = InverseLinearPart(world);
        AABB local;
        TransformAABB(AABB(centre - position, extent), inverse, local);
        info.localAABB = local;
    }
    PublishLineBounds(info, GetSceneHandle(), sceneBounds, world, transformType, renderFrame);
}

// ---- render nodes ----

int32_t LineRenderer::FillNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args, bool mainThread)
{
    if (m_DrawData.vertexCount == 0)
        return -1;
    RenderNode& node = queue.nodes[args.nodeIndex];
    FillCommonNodeData(node, args, mainThread);
    FinishLineRenderNode(node, m_DrawData, 12, *args.cursor);
    return int32_t(args.nodeIndex);
}

int32_t LineRenderer::AddAsRenderNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args) { return FillNode(queue, args, true); }

// ---- stored form ----

template <class TransferFunction>
void LineRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsReading())
    {
        m_Positions = LinePositions::Unshare(m_Positions);
        m_Parameters = LineParameters::Unshare(m_Parameters);
    }
    transfer.Transfer(m_Positions->items, "m_Positions");
    transfer.Align();
    transfer.Transfer(*m_Parameters, "m_Parameters");
    transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
    transfer.Transfer(m_Loop, "m_Loop");
}

IMPLEMENT_OBJECT_SERIALIZE(LineRenderer)
