// Scripts' one-frame mesh draws: the renderer the scene's list takes, the node it gives the
// cameras, the submesh it draws and the pool it comes from.
#include <cstring>
#include <optional>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Graphics/Mesh/MeshIntermediateRenderer.h"
#include "Runtime/Graphics/Renderer/Tests/RendererTestSupport.h"
#include "Runtime/Memory/FixedBlockAllocator.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
class MeshIntermediateRendererTest : public RendererOnDeviceTest<>
{
protected:
    // The pool is one of the start-up nodes' (they stop with the case).
    std::optional<ScopedRuntimeInitializations> startUpNodes;
    void SetUp() override
    {
        startUpNodes.emplace();
        RendererOnDeviceTest<>::SetUp();
    }
    void TearDown() override
    {
        Scene().ClearIntermediateRenderers();
        RendererOnDeviceTest<>::TearDown();
        startUpNodes.reset();
    }
    // The nodes the scene's one-frame renderers give, the queue zeroed first; the queue releases
    // what they hold when it goes.
    int32_t AddNodes(RenderNodeQueue& queue, PageAllocationCursor& cursor)
    {
        queue.nodes.resize_uninitialized(4);
        std::memset(static_cast<void*>(queue.nodes.data()), 0, sizeof(RenderNode) * 4);
        return Scene().GetIntermediateRenderers().AddRenderNodes(queue, 0, nullptr, nullptr, cursor);
    }
};

TEST_F(MeshIntermediateRendererTest, TheScenesListTakesItAndItsNodeDrawsTheChosenSubmeshWhereTheMatrixPutsIt)
{
    ASSERT_NE(GetMeshIntermediateRendererPool(), nullptr) << "made at start-up";
    Mesh& mesh = MakeMesh(3); // submesh i spans x from i to i + 1 at y = z = i
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix.GetPtr()[12] = 10.0f;
    struct Case
    {
        int32_t asked, drawn;
    };
    for (const Case c : {Case{1, 1}, Case{7, 2}, Case{-1, 2}})
    {
        SCOPED_TRACE(c.asked);
        Scene().ClearIntermediateRenderers();
        MeshIntermediateRenderer* r = MeshIntermediateRenderer::Create(matrix, mesh, c.asked, 0, 3, 1, true, nullptr, nullptr);
        ASSERT_NE(r, nullptr);
        ASSERT_EQ(Scene().GetIntermediateRenderers().size(), 1u);
        EXPECT_EQ(Scene().GetIntermediateRenderers().GetRenderer(0), r);
        // The mesh's box (0..3, 0..2.5, 0..2) moved 10 along x.
        const AABB& box = Scene().GetIntermediateRenderers().GetBounds()[0];
        EXPECT_NEAR(box.center.x, 11.5f, 1e-5f);
        EXPECT_NEAR(box.extent.x, 1.5f, 1e-5f);
        EXPECT_NEAR(box.center.y, 1.25f, 1e-5f);
        EXPECT_EQ(Scene().GetIntermediateRenderers().GetEntries()[0].layer, 3u);

        RenderNodeQueue queue(kMemTempJobAlloc);
        PageAllocationCursor cursor(queue.pageAllocator);
        ASSERT_EQ(AddNodes(queue, cursor), 1);
        const RenderNode& node = queue.nodes[0];
        EXPECT_EQ(node.rendererData.staticBatchFirstSubMesh, uint16_t(c.drawn));
        EXPECT_EQ(node.rendererData.staticBatchSubMeshCount, 0u) << "not a static batch";
        EXPECT_EQ(node.batchingMeshKey, mesh.GetMeshID());
        EXPECT_EQ(node.drawCallback, &MeshNodeDraw);
        EXPECT_EQ(node.materialCount, 1);
        EXPECT_NEAR(node.transform.worldMatrix.GetPtr()[12], 10.0f, 1e-6f);
        device.ClearLog();
        MeshNodePass pass{1}; // positions
        node.drawCallback(node, node.rendererData.staticBatchFirstSubMesh, &pass);
        // Three 16-bit indices per submesh: submesh n's three start at byte 6 n.
        const std::vector<std::string> draws = device.Table({"DrawBuffers"});
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_NE(draws[0].find("{0," + std::to_string(6 * c.drawn) + ",3,"), std::string::npos) << draws[0];
    }
}

TEST_F(MeshIntermediateRendererTest, AMeshGoneBeforeTheCamerasDrawGivesNoNodeAndClearingReturnsTheBlocks)
{
    Mesh& mesh = MakeMesh(1);
    FixedBlockAllocator& pool = *GetMeshIntermediateRendererPool();
    ASSERT_NE(MeshIntermediateRenderer::Create(Matrix4x4f::identity, mesh, 0, 0, 0, 0, false, nullptr, nullptr), nullptr);
    void* const first = Scene().GetIntermediateRenderers().GetRenderer(0);
    DeleteObjectInternal(&mesh);
    RenderNodeQueue queue(kMemTempJobAlloc);
    PageAllocationCursor cursor(queue.pageAllocator);
    EXPECT_EQ(AddNodes(queue, cursor), 0);
    Scene().ClearIntermediateRenderers();
    EXPECT_EQ(Scene().GetIntermediateRenderers().size(), 0u);
    // The freed block is the next one handed out.
    void* again = pool.Allocate();
    EXPECT_EQ(again, first);
    pool.Deallocate(again);
}

TEST_F(MeshIntermediateRendererTest, TheNodeHoldsTheSheetItWasGiven)
{
    Mesh& mesh = MakeMesh(1);
    ShaderPropertySheet* sheet = VX_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    ASSERT_NE(MeshIntermediateRenderer::Create(Matrix4x4f::identity, mesh, 0, 0, 0, 0, false, sheet, nullptr), nullptr);
    EXPECT_EQ(sheet->GetRefCount(), 2);
    {
        RenderNodeQueue queue(kMemTempJobAlloc);
        PageAllocationCursor cursor(queue.pageAllocator);
        ASSERT_EQ(AddNodes(queue, cursor), 1);
        EXPECT_EQ(queue.nodes[0].customProperties, sheet);
        EXPECT_EQ(sheet->GetRefCount(), 3);
    } // the queue lets the node's go
    Scene().ClearIntermediateRenderers();
    EXPECT_EQ(sheet->GetRefCount(), 1) << "the renderer let its reference go";
    sheet->Release();
}
} // namespace
