#include <cstring>
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/GfxDevice/InstancingLayout.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRendererNodes.h"
#include "Runtime/Graphics/SpriteFrame/Tests/SpriteRendererTestSupport.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"

namespace
{
// One vertex of the dynamic buffer: position, colour (RGBA8), first UV.
struct DrawnVertex
{
    float x, y, z;
    uint8_t rgba[4];
    float u, v;
};
static_assert(sizeof(DrawnVertex) == 24);

std::vector<DrawnVertex> VerticesOf(const RecordingDynamicVBO::Chunk& chunk)
{
    std::vector<DrawnVertex> out(chunk.vertices.size() / sizeof(DrawnVertex));
    std::memcpy(out.data(), chunk.vertices.data(), out.size() * sizeof(DrawnVertex));
    return out;
}

class SpriteNodesTest : public SpriteRendererTest
{
protected:
    RenderNodeQueue queue{kMemTempJobAlloc};

    void TearDown() override
    {
        for (int32_t i = 0; i < queue.nodeCount; ++i)
            if (queue.nodes[i].cleanupCallback != nullptr)
                queue.nodes[i].cleanupCallback(queue, uint32_t(i));
        queue.nodeCount = 0;
        SpriteRendererTest::TearDown();
    }

    // Prepares the renderers (in this order) as a camera's visible list does.
    void Prepare(const std::vector<Renderer*>& renderers)
    {
        std::vector<int32_t> handles;
        for (Renderer* r : renderers)
            handles.push_back(r->GetSceneHandle());
        IndexList lists[kPrepareRenderNodeListCount];
        RendererCullData cullData[kPrepareRenderNodeListCount] = {};
        lists[kDynamicRenderers] = IndexList(handles.data(), int32_t(handles.size()), int32_t(handles.size()));
        RendererScene& scene = GetRendererScene();
        cullData[kDynamicRenderers] = RendererCullData{scene.GetBounds(), scene.GetNodes(), scene.GetRendererCount()};
        RenderNodePrepareHeader* h = PrepareRenderNodesBegin(queue, lists, cullData, nullptr, 0, 0, nullptr);
        ASSERT_NE(h, nullptr);
        PrepareRenderNodesEnd(h, nullptr, 0);
    }
    const SpriteRendererNodeData& DataOf(int32_t node) const { return *static_cast<const SpriteRendererNodeData*>(queue.nodes[node].nodeData); }

    // n nodes of one sprite renderer each, drawn as one run.
    std::vector<RenderNodeBatchEntry> Entries(int32_t count)
    {
        std::vector<RenderNodeBatchEntry> entries;
        for (int32_t i = 0; i < count; ++i)
            entries.push_back(RenderNodeBatchEntry{uint32_t(i), 0});
        return entries;
    }
};

constexpr uint32_t kPositionsColourUV = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
} // namespace

TEST_F(SpriteNodesTest, PreparationCases)
{
    Sprite& quad = MakeSprite(16, 16, 8);
    Sprite& twoSubMeshes = MakeSprite(16, 16, 8);
    {
        SharedMeshData* mesh = twoSubMeshes.GetRenderData().AcquireUniqueMesh();
        mesh->subMeshes.push_back(mesh->subMeshes[0]);
        mesh->Release();
    }
    Sprite& empty = MakeSprite(16, 16, 8);
    LayMesh(empty.GetRenderData(), {}, {0, 1, 2});
    empty.GetRenderData().UploadToGpu();
    Sprite& corner = MakeSprite(8, 8, 8, Vector2f(0, 0));

    SpriteRenderer& plain = MakeRenderer("plain", &quad);
    plain.SetColor(ColorRGBAf(1, 0.5f, 0, 1));
    plain.SetFlipX(true);
    plain.SetMaskInteraction(2);
    plain.GetGameObject().SetLayer(5); // after the renderer entered the scene
    SpriteRenderer& split = MakeRenderer("split", &twoSubMeshes);
    SpriteRenderer& hollow = MakeRenderer("hollow", &empty);
    SpriteRenderer& pivot = MakeRenderer("pivot", &corner);
    pivot.SetSpriteSortPoint(1);
    SpriteRenderer& after = MakeRenderer("after", &quad);

    ScopedLogCapture log;
    Prepare({&plain, &split, &hollow, &pivot, &after});
    // Two sub-meshes: skipped with the message; no vertices: skipped silently.
    EXPECT_EQ(log.Count("Incomplete mesh data in Sprite. Please reimport or recreate the Sprite."), 1);
    ASSERT_EQ(queue.nodeCount, 3);

    const RenderNode& first = queue.nodes[0];
    EXPECT_EQ(first.rendererInstanceID, plain.GetInstanceID());
    EXPECT_EQ(first.layer, 5u);
    EXPECT_EQ(first.batchingMeshKey, quad.GetSpriteID());
    EXPECT_EQ(first.drawCallback, &DrawSpriteNodeDynamic);
    EXPECT_EQ(first.batchDrawCallback, &DrawSpriteNodeRun);
    EXPECT_EQ(first.cleanupCallback, &CleanupSpriteNode);
    EXPECT_EQ(first.drawKind, uint32_t(kSpriteNodeBatchable));
    const SpriteRendererNodeData& data = DataOf(0);
    EXPECT_EQ(data.shared.color[1], 0.5f);
    EXPECT_EQ(data.shared.flipX, 1);
    EXPECT_EQ(data.shared.flipY, 0);
    EXPECT_EQ(data.maskInteraction, 2);
    EXPECT_EQ(data.mesh, &quad.GetRenderData().GetMesh());
    // Each of the two nodes of the sprite holds a reference of its own on the mesh and buffers.
    EXPECT_EQ(data.mesh->refCount.load(), 3);
    EXPECT_EQ(data.buffers->refCount.load(), 3);

    // Sort point pivot, pivot (0, 0), a 1 x 1 unit sprite: the box is centred on the pivot.
    const RenderNode& around = queue.nodes[1];
    EXPECT_EQ(around.rendererInstanceID, pivot.GetInstanceID());
    EXPECT_EQ(around.transform.localAABB.center, Vector3f(0, 0, 0));
    EXPECT_EQ(around.transform.localAABB.extent, Vector3f(1, 1, 0.1f));
    EXPECT_EQ(queue.nodes[2].rendererInstanceID, after.GetInstanceID());

    CleanupSpriteNode(queue, 0);
    EXPECT_EQ(quad.GetRenderData().GetMesh().refCount.load(), 2) << "the last node of this sprite still holds one";
    EXPECT_EQ(queue.nodes[0].nodeData, nullptr);
}

namespace
{
int s_PlainCleanups = 0;
// A clean-up with no run form: the release must call it for its node alone.
void CountingCleanup(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    ++s_PlainCleanups;
    CleanupSpriteNode(queue, nodeIndex);
}
} // namespace

TEST_F(SpriteNodesTest, ReleasingNodesTogetherDropsEachNodesReferencesOnce)
{
    Sprite& quad = MakeSprite(16, 16, 8);
    Sprite& other = MakeSprite(16, 16, 8);
    std::vector<Renderer*> renderers;
    for (Sprite* sprite : {&quad, &quad, &other, &quad, &quad, &quad})
        renderers.push_back(&MakeRenderer("r", sprite));
    Prepare(renderers);
    ASSERT_EQ(queue.nodeCount, 6);
    EXPECT_EQ(quad.GetRenderData().GetMesh().refCount.load(), 6);
    ShaderPropertySheet* sheet = renderers[0]->GetCustomProperties();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetRefCount(), 2);
    // Node 4 has a clean-up of its own: it splits the run of quad nodes in two.
    queue.nodes[4].cleanupCallback = &CountingCleanup;
    s_PlainCleanups = 0;

    ReleaseRenderNodes(queue, 0, uint32_t(queue.nodeCount));
    EXPECT_EQ(s_PlainCleanups, 1);
    for (const Sprite* sprite : {&quad, &other})
    {
        EXPECT_EQ(sprite->GetRenderData().GetMesh().refCount.load(), 1) << "only the render data's own";
        EXPECT_EQ(sprite->GetRenderData().GetBuffers().refCount.load(), 1);
    }
    for (int32_t i = 0; i < queue.nodeCount; ++i)
    {
        EXPECT_EQ(queue.nodes[i].nodeData, nullptr) << i;
        EXPECT_EQ(renderers[size_t(i)]->GetCustomProperties()->GetRefCount(), 1) << i;
    }
    // Released: the queue holds nothing more for its own release to drop.
    queue.nodes.clear();
    queue.nodeCount = 0;
}

TEST_F(SpriteNodesTest, AnotherRendererTypeEndsTheRun)
{
    Sprite& quad = MakeSprite(16, 16, 8);
    SpriteRenderer& a = MakeRenderer("a", &quad);
    MeshRenderer& mesh = AddComponent<MeshRenderer>(MakeGameObject("mesh"));
    SpriteRenderer& b = MakeRenderer("b", &quad);
    const int32_t handles[3] = {a.GetSceneHandle(), mesh.GetSceneHandle(), b.GetSceneHandle()};
    queue.nodes.resize_initialized(3);
    RenderNodePrepareHeader header{};
    header.queue = &queue;
    RenderNodePrepareJob job;
    job.nodes = queue.nodes.data();
    job.nextNode = 0;
    job.listIndex = kDynamicRenderers;
    job.position = 0;
    job.indices = handles;
    job.end = 3;
    job.cullData = RendererCullData{GetRendererScene().GetBounds(), GetRendererScene().GetNodes(), GetRendererScene().GetRendererCount()};
    job.header = &header;
    job.cursor.Begin(queue.pageAllocator);
    SpriteRenderer::PrepareRenderNodesMainThread(job);

    EXPECT_EQ(job.position, 1) << "stopped at the mesh renderer";
    EXPECT_EQ(job.nextNode, 1);
    queue.nodeCount = 1;
}

TEST_F(SpriteNodesTest, AJobThreadDefersWhatIsNotReadyAndItIsDrawnTheSameFrame)
{
    Sprite& s = MakeSprite(16, 16, 4);
    s.SetBorder(Vector4f(4, 4, 4, 4));
    SpriteRenderer& sliced = MakeRenderer("sliced", &s);
    sliced.SetSize(Vector2f(6, 4));
    sliced.SetDrawMode(kSpriteDrawModeSliced);
    ASSERT_TRUE(sliced.IsTilingJobPending());
    Prepare({&sliced});
    ASSERT_EQ(queue.nodeCount, 1);
    EXPECT_EQ(DataOf(0).mesh->vertexData.GetVertexCount(), 36u) << "the renderer's own nine quads";
    EXPECT_FALSE(sliced.IsTilingJobPending());
}

TEST_F(SpriteNodesTest, ASingleDrawBakesColourAndFlipsIntoTheVertices)
{
    Sprite& s = MakeSprite(16, 8, 8); // 2 x 1 units about the centre
    SpriteRenderer& r = MakeRenderer("r", &s);
    r.SetColor(ColorRGBAf(1, 0.5f, 0, 1));
    r.SetFlipX(true);
    Prepare({&r});
    ASSERT_EQ(queue.nodeCount, 1);
    std::vector<Vector4f> flips;
    const FastPropertyName flip = GetSpriteFlipProperty();
    device.SetCopiedSheetObserver([&](const ShaderPropertySheet& sheet) {
        const int i = sheet.FindVectorPropertyIndex(flip);
        if (i >= 0)
            flips.push_back(sheet.GetVector(i));
    });
    const MeshNodePass pass{kPositionsColourUV};
    queue.nodes[0].drawCallback(queue.nodes[0], 0, const_cast<MeshNodePass*>(&pass));
    ASSERT_EQ(recording.vbo.released.size(), 1u);
    const RecordingDynamicVBO::Chunk& chunk = recording.vbo.released[0];
    EXPECT_TRUE(chunk.drawn);
    EXPECT_EQ(chunk.vertexStride, 24u);
    EXPECT_EQ(chunk.indices, (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
    const std::vector<DrawnVertex> v = VerticesOf(chunk);
    ASSERT_EQ(v.size(), 4u);
    // The quad's corners (-1, -0.5), (-1, 0.5), (1, 0.5), (1, -0.5), mirrored in x.
    const float xs[4] = {1, 1, -1, -1}, ys[4] = {-0.5f, 0.5f, 0.5f, -0.5f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(v[i].x, xs[i]) << i;
        EXPECT_EQ(v[i].y, ys[i]) << i;
        EXPECT_EQ(v[i].rgba[0], 255);
        EXPECT_EQ(v[i].rgba[1], 128); // 0.5 x 255 + 0.5, gamma space
        EXPECT_EQ(v[i].rgba[2], 0);
        EXPECT_EQ(v[i].rgba[3], 255);
    }
    // The UVs of the sprite: (0, 0) at its lower left, (1, 1) at its upper right.
    EXPECT_EQ(v[0].u, 0.0f);
    EXPECT_EQ(v[2].u, 1.0f);
    EXPECT_EQ(v[2].v, 1.0f);
    ASSERT_EQ(flips.size(), 1u);
    EXPECT_EQ(flips[0], Vector4f(1, 1, 0, 0)) << "the flips are in the vertices already";

    recording.vbo.refuse = true;
    queue.nodes[0].drawCallback(queue.nodes[0], 0, const_cast<MeshNodePass*>(&pass));
    EXPECT_EQ(recording.vbo.released.size(), 1u) << "no chunk, nothing drawn";
}

TEST_F(SpriteNodesTest, ADrawFromBuffersLeavesTheVerticesAndSetsColourAndFlip)
{
    Sprite& s = MakeSprite(16, 8, 8);
    SpriteRenderer& r = MakeRenderer("r", &s);
    r.SetColor(ColorRGBAf(1, 0.5f, 0, 1));
    r.SetFlipX(true);
    Prepare({&r});
    ASSERT_EQ(queue.nodeCount, 1);
    std::vector<Vector4f> flips, colours;
    device.SetCopiedSheetObserver([&](const ShaderPropertySheet& sheet) {
        if (const int i = sheet.FindVectorPropertyIndex(GetSpriteFlipProperty()); i >= 0)
            flips.push_back(sheet.GetVector(i));
        if (const int i = sheet.FindVectorPropertyIndex(GetSpriteRendererColorProperty()); i >= 0)
            colours.push_back(sheet.GetVector(i));
    });
    device.ClearLog();
    const MeshNodePass pass{kPositionsColourUV};
    DrawSpriteNodeBuffers(queue.nodes[0], 0, const_cast<MeshNodePass*>(&pass));
    EXPECT_TRUE(recording.vbo.released.empty());
    EXPECT_EQ(device.Count("DrawBuffers"), 1);
    ASSERT_EQ(flips.size(), 1u);
    EXPECT_EQ(flips[0], Vector4f(-1, 1, 0, 0));
    // 0.5 quantised to 8 bits and back.
    EXPECT_EQ(colours[0], Vector4f(1, 128.0f / 255.0f, 0, 1));
}

TEST_F(SpriteNodesTest, RunsOfSmallSpritesDrawAsDynamicBatches)
{
    Sprite& small = MakeSprite(16, 16, 8);
    std::vector<Renderer*> renderers;
    for (int i = 0; i < 250; ++i)
    {
        SpriteRenderer& r = MakeRenderer("small", &small);
        TransformOf(r).SetLocalPosition(Vector3f(float(i), 0, 0));
        r.UpdateTransformInfo();
        renderers.push_back(&r);
    }
    Prepare(renderers);
    ASSERT_EQ(queue.nodeCount, 250);
    RenderNodeBatchPass pass;
    const std::vector<RenderNodeBatchEntry> entries = Entries(250);
    DrawSpriteNodeRun(device, queue, entries.data(), 250, kPositionsColourUV, pass);
    // 250 sprites of 4 vertices and 6 indices: one batch of 1000 and 1500.
    EXPECT_EQ(recording.vbo.calls, (std::vector<std::string>{"GetChunk(24, 1000, 2, 1500, 0)", "ReleaseChunk(1000, 1500)", "DrawChunk(null)"}));
    ASSERT_EQ(recording.vbo.released.size(), 1u);
    const std::vector<DrawnVertex> v = VerticesOf(recording.vbo.released[0]);
    // Each sprite's vertices in world space, its indices shifted past the earlier ones.
    EXPECT_EQ(v[4 * 249].x, 249.0f - 1.0f);
    EXPECT_EQ(recording.vbo.released[0].indices[6 * 249], 4 * 249);
    EXPECT_EQ(device.GetFrameStats().dynamicBatches, 1u);
    EXPECT_EQ(device.GetFrameStats().dynamicBatchedMeshes, 250u);

    // A pass that does not batch draws every node alone.
    recording.vbo.calls.clear();
    pass.allowsBatching = false;
    DrawSpriteNodeRun(device, queue, entries.data(), 3, kPositionsColourUV, pass);
    EXPECT_EQ(recording.vbo.released.size(), 4u);
}

TEST_F(SpriteNodesTest, ABatchBakesEachSpritesTransformFlipsAndColourIntoItsVertices)
{
    Sprite& s = MakeSprite(16, 8, 8); // corners (-1, -0.5), (-1, 0.5), (1, 0.5), (1, -0.5)
    SpriteRenderer& a = MakeRenderer("a", &s);
    TransformOf(a).SetLocalPosition(Vector3f(3, 4, 0));
    TransformOf(a).SetLocalScale(Vector3f(2, 3, 1));
    a.UpdateTransformInfo();
    a.SetFlipY(true);
    a.SetColor(ColorRGBAf(0.25f, 1, 0.5f, 0.75f));
    SpriteRenderer& b = MakeRenderer("b", &s);
    TransformOf(b).SetLocalPosition(Vector3f(-1, 0, 2));
    b.UpdateTransformInfo();
    b.SetFlipX(true);
    Prepare({&a, &b});
    ASSERT_EQ(queue.nodeCount, 2);
    const std::vector<RenderNodeBatchEntry> entries = Entries(2);
    DrawSpriteNodeRun(device, queue, entries.data(), 2, kPositionsColourUV, RenderNodeBatchPass());
    ASSERT_EQ(recording.vbo.released.size(), 1u);
    const std::vector<DrawnVertex> v = VerticesOf(recording.vbo.released[0]);
    ASSERT_EQ(v.size(), 8u);
    const float xs[4] = {-1, -1, 1, 1}, ys[4] = {-0.5f, 0.5f, 0.5f, -0.5f}, us[4] = {0, 0, 1, 1}, vs[4] = {0, 1, 1, 0};
    for (int i = 0; i < 4; ++i)
    {
        // a: y mirrored, then scaled by (2, 3) and moved to (3, 4).
        EXPECT_EQ(v[i].x, 2 * xs[i] + 3) << i;
        EXPECT_EQ(v[i].y, 3 * -ys[i] + 4) << i;
        EXPECT_EQ(v[i].z, 0.0f) << i;
        // 0.25, 1, 0.5, 0.75 x 255 + 0.5, truncated.
        EXPECT_EQ(v[i].rgba[0], 64);
        EXPECT_EQ(v[i].rgba[1], 255);
        EXPECT_EQ(v[i].rgba[2], 128);
        EXPECT_EQ(v[i].rgba[3], 191);
        // b: x mirrored, moved to (-1, 0, 2), white.
        EXPECT_EQ(v[4 + i].x, -xs[i] - 1) << i;
        EXPECT_EQ(v[4 + i].y, ys[i]) << i;
        EXPECT_EQ(v[4 + i].z, 2.0f) << i;
        EXPECT_EQ(v[4 + i].rgba[0], 255);
        EXPECT_EQ(v[4 + i].rgba[3], 255);
        // The UVs are the sprite's own, flips or not.
        for (const DrawnVertex& drawn : {v[i], v[4 + i]})
        {
            EXPECT_EQ(drawn.u, us[i]) << i;
            EXPECT_EQ(drawn.v, vs[i]) << i;
        }
    }
    EXPECT_EQ(recording.vbo.released[0].indices, (std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));
}

TEST_F(SpriteNodesTest, BigSpritesAndOtherMaskInteractionsBreakTheBatch)
{
    Sprite& small = MakeSprite(16, 16, 8);
    Sprite& big = MakeSprite(16, 16, 8);
    // 301 vertices in a fan of triangles.
    std::vector<Vector2f> positions(301, Vector2f(0, 0));
    std::vector<uint16_t> indices;
    for (uint16_t i = 1; i + 1 < 301; ++i)
        indices.insert(indices.end(), {0, i, uint16_t(i + 1)});
    LayMesh(big.GetRenderData(), positions, indices);
    big.GetRenderData().UploadToGpu();
    SpriteRenderer& a = MakeRenderer("a", &small);
    SpriteRenderer& b = MakeRenderer("b", &small);
    SpriteRenderer& masked = MakeRenderer("masked", &small);
    masked.SetMaskInteraction(1);
    SpriteRenderer& large = MakeRenderer("large", &big);
    Prepare({&a, &b, &masked, &large});
    ASSERT_EQ(queue.nodeCount, 4);
    const std::vector<RenderNodeBatchEntry> entries = Entries(4);
    DrawSpriteNodeRun(device, queue, entries.data(), 4, kPositionsColourUV, RenderNodeBatchPass{});
    ASSERT_EQ(recording.vbo.released.size(), 3u);
    EXPECT_EQ(recording.vbo.released[0].vertices.size(), 8u * 24) << "a and b";
    EXPECT_EQ(recording.vbo.released[1].vertices.size(), 4u * 24) << "the masked one starts a batch of its own";
    EXPECT_EQ(recording.vbo.released[2].vertices.size(), 301u * 24) << "301 vertices draw alone";
    EXPECT_EQ(device.GetFrameStats().dynamicBatches, 2u);
    EXPECT_EQ(device.Count("SetStencilState"), 1);
}

TEST_F(SpriteNodesTest, ABatchClosesBeforeItsVerticesOrIndicesWouldOverflow)
{
    // 300 vertices and one triangle: 218 of them fill 65400 of the 65535 vertices a batch holds.
    Sprite& wide = MakeSprite(16, 16, 8);
    LayMesh(wide.GetRenderData(), std::vector<Vector2f>(300, Vector2f(0, 0)), {0, 1, 2});
    wide.GetRenderData().UploadToGpu();
    // 4 vertices and 18000 indices: two would pass the 32000 indices of a batch.
    Sprite& dense = MakeSprite(16, 16, 8);
    std::vector<uint16_t> many;
    for (int i = 0; i < 6000; ++i)
        many.insert(many.end(), {0, 1, 2});
    LayMesh(dense.GetRenderData(), std::vector<Vector2f>(4, Vector2f(0, 0)), many);
    dense.GetRenderData().UploadToGpu();

    std::vector<Renderer*> renderers;
    for (int i = 0; i < 219; ++i)
        renderers.push_back(&MakeRenderer("wide", &wide));
    renderers.push_back(&MakeRenderer("dense", &dense));
    renderers.push_back(&MakeRenderer("dense", &dense));
    Prepare(renderers);
    ASSERT_EQ(queue.nodeCount, 221);
    const std::vector<RenderNodeBatchEntry> entries = Entries(221);
    DrawSpriteNodeRun(device, queue, entries.data(), 219, kPositionsColourUV, RenderNodeBatchPass{});
    ASSERT_EQ(recording.vbo.released.size(), 2u);
    EXPECT_EQ(recording.vbo.released[0].vertices.size(), 218u * 300 * 24);
    EXPECT_EQ(recording.vbo.released[1].vertices.size(), 300u * 24) << "the 219th starts the next batch";

    recording.vbo.released.clear();
    DrawSpriteNodeRun(device, queue, entries.data() + 219, 2, kPositionsColourUV, RenderNodeBatchPass{});
    ASSERT_EQ(recording.vbo.released.size(), 2u);
    EXPECT_EQ(recording.vbo.released[0].indices.size(), 18000u);
    EXPECT_EQ(recording.vbo.released[1].indices.size(), 18000u);
}

TEST_F(SpriteNodesTest, AnInstancingPassDrawsTheRunFromTheSpritesOwnBuffers)
{
    Sprite& small = MakeSprite(16, 16, 8);
    SpriteRenderer& a = MakeRenderer("a", &small);
    SpriteRenderer& b = MakeRenderer("b", &small);
    SpriteRenderer& c = MakeRenderer("c", &small);
    Prepare({&a, &b, &c});
    ASSERT_EQ(queue.nodeCount, 3);
    InstancingLayoutState layout;
    layout.maxInstanceCount = 500; // no per-instance values: the run is one instanced draw
    RenderNodeBatchPass pass;
    pass.instancing = &layout;
    device.ClearLog();
    const std::vector<RenderNodeBatchEntry> entries = Entries(3);
    DrawSpriteNodeRun(device, queue, entries.data(), 3, kPositionsColourUV, pass);
    EXPECT_TRUE(recording.vbo.released.empty()) << "nothing goes through the dynamic buffer";
    const std::vector<std::string> draws = device.Table({"DrawBuffers"});
    ASSERT_EQ(draws.size(), 1u);
    // The quad's six indices from the sprite's index buffer, three instances.
    EXPECT_NE(draws[0].find("{0,0,6,0,0,4,3}"), std::string::npos) << draws[0];
}

TEST(SpriteNodeBounds, AroundThePivotForASize)
{
    RenderNode node{};
    node.transform.worldMatrix = Matrix4x4f::identity;
    node.transform.worldMatrix.Get(0, 3) = 10.0f;
    node.transform.worldMatrix.Get(0, 0) = -2.0f;
    // Draw bounds centre (0, 0, 0), extents (1, 1, 0.1), pivot (0, 0.5): x moves left by one
    // extent (2 x 0 - 1) and keeps it ((|0 - 0.5| + 0.5) x 1); y stays put and halves; the world
    // box goes through x -> -2x + 10. flipX takes the pivot to 1 - 0.
    SetNodeBoundsAroundPivotForSize(node, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 0.1f)), Vector2f(0, 0.5f), false, false);
    EXPECT_EQ(node.transform.localAABB.center, Vector3f(-1, 0, 0));
    EXPECT_EQ(node.transform.localAABB.extent, Vector3f(1, 0.5f, 0.1f));
    EXPECT_EQ(node.transform.worldAABB.center, Vector3f(12, 0, 0));
    EXPECT_EQ(node.transform.worldAABB.extent, Vector3f(2, 0.5f, 0.1f));
    SetNodeBoundsAroundPivotForSize(node, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 0.1f)), Vector2f(0, 0.5f), true, false);
    EXPECT_EQ(node.transform.localAABB.center, Vector3f(1, 0, 0));
}
