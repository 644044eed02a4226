#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/MeshGfxServices.h"
#include "Runtime/Graphics/Renderer/LineGeometry.h"
#include "Runtime/Graphics/Renderer/LineRenderer.h"
#include "Runtime/Graphics/Renderer/LineRendererBindings.h"
#include "Runtime/Graphics/Renderer/TrailRenderer.h"
#include "Runtime/Graphics/Renderer/Tests/RendererTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"
#include "Tests/Fixtures/SuiteJobSystem.h"

namespace
{
class LineRendererTest : public RendererOnDeviceTest<>
{
protected:
    // The strips are written on the job system's workers.
    static void SetUpTestSuite()
    {
        SuiteJobSystem::Start(2);
    }
    static void TearDownTestSuite() { SuiteJobSystem::Stop(); }


    LineRenderer& MakeLine(std::vector<Vector3f> points)
    {
        LineRenderer& line = Add<LineRenderer>(MakeGameObject("line"));
        line.ResetToDefaults();
        line.GetWritableParameters().alignment = LineParameters::FacingTransform;
        line.SetPositionCount(int32_t(points.size()));
        line.SetPositions(points.data(), points.size());
        return line;
    }

    // One view of the renderers of a type; the jobs are finished before returning.
    void PrepareView(uint32_t type, std::vector<BaseRenderer*> renderers, bool shadowPass = false)
    {
        RendererViewContext context{};
        context.viewMatrix = Matrix4x4f::identity;
        context.shadowPass = shadowPass;
        GetRendererTypeCallbacks(type).Invoke(renderers.data(), int32_t(renderers.size()), &context);
    }
    template <class R>
    std::vector<float> Floats(const R& renderer)
    {
        const LineDrawData& draw = renderer.GetDrawData();
        int32_t fence = draw.fence;
        device.FinishGeometryJob(&fence);
        const std::vector<uint8_t>& bytes = NullGfxDevice::BufferBytes(ResolveSharedBufferRef(draw.buffer));
        const size_t stride = draw.lit ? kLitLineVertexSize : kLineVertexSize;
        std::vector<float> out(size_t(draw.vertexCount) * stride / 4);
        EXPECT_LE(size_t(draw.byteOffset) + out.size() * 4, bytes.size());
        std::memcpy(out.data(), bytes.data() + draw.byteOffset, out.size() * 4);
        return out;
    }
};
} // namespace

TEST_F(LineRendererTest, PositionCountsCopiesAndTheirErrors)
{
    LineRenderer& line = MakeLine({{1, 2, 3}, {4, 5, 6}});
    ScopedLogCapture log;
    line.SetPositionCount(3);
    Vector3f out[3];
    EXPECT_EQ(line.GetPositions(out, 3), 3u);
    EXPECT_EQ(out[2], Vector3f(0, 0, 0)) << "new points start at the origin";
    EXPECT_EQ(out[1], Vector3f(4, 5, 6));

    const Vector3f more[4] = {{7, 7, 7}, {8, 8, 8}, {9, 9, 9}, {10, 10, 10}};
    line.SetPositions(more, 4);
    EXPECT_EQ(line.GetPositionCount(), 3) << "setting never grows the line";
    EXPECT_EQ(line.GetPositions(out, 2), 2u);
    EXPECT_EQ(out[1], Vector3f(8, 8, 8));
    EXPECT_EQ(log.Count("LineRenderer.GetPositions array is too small!"), 1);

    line.SetPositionCount(-4);
    EXPECT_EQ(line.GetPositionCount(), 0);
    EXPECT_EQ(log.Count("LineRenderer.SetPositionsCount: Vertex count can't be set to negative value!"), 1);

    line.ResetToDefaults();
    EXPECT_EQ(line.GetPositions(out, 3), 2u);
    EXPECT_EQ(out[1], Vector3f(0, 0, 1));
}

TEST_F(LineRendererTest, APreparedLineWritesItsStripAndItsNode)
{
    LineRenderer& line = MakeLine({{0, 0, 0}, {2, 0, 0}});
    PrepareView(kRendererLine, {&line});
    ASSERT_EQ(line.GetDrawData().vertexCount, 4);
    // World-space vertices: both ends, a half width either side, in the z = 0 plane.
    const std::vector<float> f = Floats(line);
    ASSERT_EQ(f.size(), 4u * 6);
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_NEAR(f[size_t(v) * 6], v < 2 ? 0.0f : 2.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(f[size_t(v) * 6 + 1]), 0.5f, 1e-5f);
        EXPECT_NEAR(f[size_t(v) * 6 + 2], 0.0f, 1e-5f);
    }
    EXPECT_NEAR(f[1], -f[7], 1e-5f) << "a pair spans the ribbon";

    RenderNodeQueue queue(kMemTempJobAlloc);
    PageAllocationCursor cursor(queue.pageAllocator);
    queue.nodes.resize_uninitialized(1);
    std::memset(static_cast<void*>(queue.nodes.data()), 0, sizeof(RenderNode));
    AddRenderNodeArgs args{1.0f, 0, &cursor, nullptr};
    ASSERT_EQ(line.AddAsRenderNode(queue, args), 0);
    const RenderNode& node = queue.nodes[0];
    EXPECT_EQ(node.drawKind, 1u);
    EXPECT_EQ(node.drawKey, 12u);
    EXPECT_EQ(node.drawCallback, &DrawLineNode);
    EXPECT_EQ(node.batchDrawCallback, &DrawLineNodesBatched);
    ASSERT_NE(node.nodeData, nullptr);
    EXPECT_EQ(static_cast<const LineDrawData*>(node.nodeData)->vertexCount, 4);
    // The queue releases its node when it goes.

    // One position: nothing drawn, no node, no message.
    ScopedLogCapture log;
    line.SetPositionCount(1);
    PrepareView(kRendererLine, {&line});
    EXPECT_EQ(line.GetDrawData().vertexCount, 0);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(LineRendererTest, TooManyVerticesWarnsAndSkipsOnlyThatLine)
{
    LineRenderer& big = MakeLine({});
    big.GetWritableParameters().numCornerVertices = 90;
    big.SetPositionCount(25000); // 2 * 25000 + 180 * 24998 vertices of 24 bytes: over 100 MiB
    LineRenderer& lit = MakeLine({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
    lit.GetWritableParameters().generateLightingData = true;
    LineRenderer& plain = MakeLine({{0, 0, 0}, {1, 0, 0}});
    ScopedLogCapture log;
    PrepareView(kRendererLine, {&plain, &big, &lit});
    EXPECT_EQ(log.Count("Attempting to render too many vertices in a LineRenderer. Reduce position count, or corner vertex count."), 1);
    EXPECT_EQ(big.GetDrawData().vertexCount, 0);
    EXPECT_EQ(plain.GetDrawData().vertexCount, 4);
    EXPECT_EQ(lit.GetDrawData().vertexCount, 6);
    // 4 plain vertices take 96 bytes; the lit slice starts at the next multiple of 52.
    EXPECT_EQ(plain.GetDrawData().byteOffset, 0);
    EXPECT_EQ(lit.GetDrawData().byteOffset, 104);
    EXPECT_EQ(lit.GetDrawData().lit, 1);
    EXPECT_EQ(lit.GetDrawData().buffer.buffer, plain.GetDrawData().buffer.buffer) << "one transient buffer per view";
    const std::vector<float> f = Floats(lit);
    EXPECT_FLOAT_EQ(f[9], 1.0f) << "tangent w of the first lit vertex";
}

TEST_F(LineRendererTest, ClosedLineCountsAndLocalSpaceBounds)
{
    LineRenderer& line = MakeLine({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}});
    line.SetLoop(true);
    line.GetWritableParameters().numCornerVertices = 2;
    EXPECT_EQ(line.CalculateVertexCount(), 2 * 4 + 2 * 2 * 3);

    line.SetLoop(false);
    line.SetUseWorldSpace(false);
    Matrix4x4f world;
    world.MakeTranslation(Vector3f(10, 0, 0));
    line.UpdateBounds(world, 0, 1, nullptr);
    const AABB& bounds = line.GetTransformInfo().worldAABB;
    EXPECT_EQ(bounds.center, Vector3f(11, 1, 0));
    EXPECT_EQ(bounds.extent, Vector3f(1.5f, 1.5f, 0.5f)) << "half the box plus half the width";

    line.SetUseWorldSpace(true);
    line.UpdateBounds(world, 0, 2, nullptr);
    EXPECT_EQ(line.GetTransformInfo().worldAABB.center, Vector3f(1, 1, 0));
    EXPECT_EQ(line.GetTransformInfo().localAABB.center, Vector3f(-9, 1, 0));
}

TEST_F(LineRendererTest, ScriptCallsCopyThroughManagedArrays)
{
    LineRenderer& line = MakeLine({{1, 2, 3}, {4, 5, 6}});
    // A managed Vector3 array laid out as the runtime lays it: 32-byte header, length at 24.
    alignas(16) uint8_t array[32 + 3 * 12] = {};
    const uint32_t length = 3;
    std::memcpy(array + 24, &length, 4);
    struct Wrapper
    {
        void* vtable;
        void* klass;
        Object* native;
    } wrapper{nullptr, nullptr, &line};
    ScopedLogCapture log;
    EXPECT_EQ(LineRendererBindings::GetPositions(reinterpret_cast<ScriptingObjectPtr>(&wrapper), reinterpret_cast<ScriptingArrayPtr>(array)), 2);
    float f[6];
    std::memcpy(f, array + 32, 24);
    EXPECT_EQ(f[3], 4.0f);
    const float written[9] = {9, 9, 9, 8, 8, 8, 7, 7, 7};
    std::memcpy(array + 32, written, sizeof(written));
    LineRendererBindings::SetPositions(reinterpret_cast<ScriptingObjectPtr>(&wrapper), reinterpret_cast<ScriptingArrayPtr>(array));
    Vector3f out[2];
    line.GetPositions(out, 2);
    EXPECT_EQ(out[1], Vector3f(8, 8, 8));
    EXPECT_EQ(line.GetPositionCount(), 2);
    EXPECT_TRUE(log.lines.empty());
}

// ---- trails ----

namespace
{
class TrailRendererTest : public LineRendererTest
{
protected:
    void SetUp() override
    {
        LineRendererTest::SetUp();
        TrailRenderer::SetTimeSource([] { return 0.0f; });
    }
    void TearDown() override
    {
        TrailRenderer::SetTimeSource(nullptr);
        LineRendererTest::TearDown();
    }
    TrailRenderer& MakeTrail()
    {
        TrailRenderer& trail = Add<TrailRenderer>(MakeGameObject("trail"));
        trail.ResetToDefaults();
        trail.GetWritableParameters().alignment = LineParameters::FacingTransform;
        return trail;
    }
};
} // namespace

TEST_F(TrailRendererTest, PointsExpireOnlyAfterTheNextOneHasToo)
{
    TrailRenderer& trail = MakeTrail();
    trail.AddPoint(Vector3f(0, 0, 0), 0.0f);
    trail.AddPoint(Vector3f(2, 0, 0), 1.0f);
    trail.RemoveExpiredPoints(false, 5.5f);
    EXPECT_EQ(trail.GetPointCount(), 2) << "the first point waits for the second to expire";
    trail.RemoveExpiredPoints(false, 6.01f);
    EXPECT_EQ(trail.GetPointCount(), 0) << "both go in the same pass";
    EXPECT_TRUE(trail.HadPoints());
}

TEST_F(TrailRendererTest, TheOldestPointSlidesTowardsTheNext)
{
    TrailRenderer& trail = MakeTrail();
    // Drawn from the current position (the origin) back to (4, 0, 0) and (2, 0, 0) recorded at 0 and 1.
    trail.AddPoint(Vector3f(4, 0, 0), 0.0f);
    trail.AddPoint(Vector3f(2, 0, 0), 1.0f);
    TrailRenderer::SetTimeSource([] { return 5.5f; });
    PrepareView(kRendererTrail, {&trail});
    ASSERT_EQ(trail.GetDrawData().vertexCount, 6);
    const std::vector<float> f = Floats(trail);
    EXPECT_NEAR(f[0], 0.0f, 1e-5f);
    EXPECT_NEAR(f[6 * 2], 2.0f, 1e-5f);
    EXPECT_NEAR(f[6 * 4], 3.0f, 1e-5f) << "halfway from 4 to 2";
}

TEST_F(TrailRendererTest, TheRingGrowsWhenFullAndStartsAgainAtZero)
{
    TrailRenderer& trail = MakeTrail();
    for (int i = 0; i < 3; ++i)
        trail.AddPoint(Vector3f(float(i), 0, 0), float(i));
    EXPECT_EQ(trail.GetRingSize(), 3u);
    trail.SetTime(1.0f);
    trail.RemoveExpiredPoints(false, 2.5f); // 1 + 1 < 2.5 drops the point of time 0
    EXPECT_EQ(trail.GetPointCount(), 2);
    EXPECT_EQ(trail.GetTailIndex(), 1);
    trail.AddPoint(Vector3f(3, 0, 0), 3.0f); // wraps into the freed slot 0
    EXPECT_EQ(trail.GetRingSize(), 3u);
    EXPECT_EQ(trail.GetHeadIndex(), 0);
    trail.AddPoint(Vector3f(4, 0, 0), 4.0f); // full: grows and compacts
    EXPECT_EQ(trail.GetRingSize(), 4u);
    EXPECT_EQ(trail.GetTailIndex(), 0);
    EXPECT_EQ(trail.GetHeadIndex(), 3);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(trail.GetPoint(i).position.x, float(i + 1)) << "oldest first";
}

TEST_F(TrailRendererTest, PointsNeedToBeFartherThanTheMinimumDistance)
{
    TrailRenderer& trail = MakeTrail();
    trail.SetMinVertexDistance(1.0f);
    trail.AddPointIfFar(Vector3f(0, 0, 0), 0);
    trail.AddPointIfFar(Vector3f(1, 0, 0), 0);
    EXPECT_EQ(trail.GetPointCount(), 1) << "exactly the minimum is not far enough";
    trail.AddPointIfFar(Vector3f(1.01f, 0, 0), 0);
    EXPECT_EQ(trail.GetPointCount(), 2);
}

TEST_F(TrailRendererTest, EmittingOffCollapsesTheRibbonAtItsPoints)
{
    TrailRenderer& trail = MakeTrail();
    trail.AddPoint(Vector3f(2, 0, 0), 0.0f); // recorded while emitting
    trail.SetEmitting(false);
    trail.AddPoint(Vector3f(1, 0, 0), 0.0f);
    PrepareView(kRendererTrail, {&trail});
    ASSERT_EQ(trail.GetDrawData().vertexCount, 6);
    const std::vector<float> f = Floats(trail);
    // Pairs: the current position and the newest point collapse; the oldest keeps its width.
    EXPECT_EQ(f[1], f[6 + 1]);
    EXPECT_EQ(f[12 + 1], f[18 + 1]);
    EXPECT_NEAR(std::fabs(f[24 + 1] - f[30 + 1]), 1.0f, 1e-5f);
}

TEST_F(TrailRendererTest, VertexCountsAndAnEmptyTrailIsNeverDestroyed)
{
    TrailRenderer& trail = MakeTrail();
    trail.SetAutodestruct(true);
    EXPECT_EQ(trail.CalculateVertexCount(), 0);
    trail.RemoveExpiredPoints(true, 100.0f);
    EXPECT_FALSE(trail.HadPoints());
    trail.AddPoint(Vector3f(0, 0, 0), 0.0f);
    trail.GetWritableParameters().numCapVertices = 2;
    EXPECT_EQ(trail.CalculateVertexCount(), 2 * 2 + 4 * 2 + 8) << "one point and the current position";
}

TEST(LineGeometryRunBlock, DescriptorsRecordsAndDrawsShareOneBlockAfterTheHeader)
{
    // Records round up to 16 bytes and start 16-aligned; the descriptors follow the header.
    for (int32_t count : {1, 3, 7})
    {
        LineGeometryRun* run = LineGeometryRun::Create(count, 40);
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(run->count, count);
        EXPECT_EQ(run->jobDataSize, 48u);
        EXPECT_EQ(LineGeometryRun::FromItems(run->items), run);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(run->items) % 8, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(run->jobData) % 16, 0u);
        const uint8_t* itemsEnd = reinterpret_cast<const uint8_t*>(run->items + count);
        EXPECT_GE(run->jobData, itemsEnd);
        EXPECT_LT(run->jobData, itemsEnd + 16);
        EXPECT_GE(reinterpret_cast<const uint8_t*>(run->draws), run->jobData + 48 * count);
        for (int32_t i = 0; i < count; ++i)
            EXPECT_EQ(run->items[i].vertexWrite, nullptr) << i;
        EXPECT_EQ(run->used, 0);
        LineGeometryRun::Free(run->items);
    }
}
