#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderPipeline.h"
#include "Runtime/Graphics/CommandBuffer/Tests/CommandBufferTestSupport.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"
#include "Runtime/Threads/LockFreeStack.h"

namespace
{
class ScriptableRenderContextTest : public RenderTargetShaderTest
{
protected:
    ScriptMapper* mapper = nullptr;

    void SetUp() override
    {
        RenderTargetShaderTest::SetUp();
        mapper = static_cast<ScriptMapper*>(Object::Produce(ScriptMapper::GetTypeStatic(), ScriptMapper::GetTypeStatic(), 0, kMemBaseObject,
                                                            CreationMode::Default));
        made.push_back(mapper);
        SetGlobalManager(kScriptMapperSlot, mapper);
        ScriptableRenderContext::ResetBlitWithDepthMaterial();
    }
    void TearDown() override
    {
        SetGlobalManager(kScriptMapperSlot, nullptr);
        if (Material* material = ScriptableRenderContext::GetBlitWithDepthMaterial())
            made.push_back(material);
        ScriptableRenderContext::ResetBlitWithDepthMaterial();
        RenderTargetShaderTest::TearDown();
    }
};
} // namespace

TEST_F(ScriptableRenderContextTest, WithoutTheBlitShaderEveryContextLogsAgain)
{
    {
        ScriptableRenderContext context;
        EXPECT_EQ(context.GetPageAllocator().GetPageCount(), 1u) << "the first page is taken at construction";
    }
    {
        ScriptableRenderContext context;
    }
    EXPECT_EQ(CountLogged("Unable to use Blit. Shader is not yet initialized!"), 2);
    EXPECT_EQ(ScriptableRenderContext::GetBlitWithDepthMaterial(), nullptr);

    Shader* shader = NewShader("Hidden/BlitCopyWithDepth");
    AddPass(shader, "Copy");
    Parse(shader);
    mapper->AddShader(shader, "Hidden/BlitCopyWithDepth");
    {
        ScriptableRenderContext context;
    }
    Material* material = ScriptableRenderContext::GetBlitWithDepthMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetShader(), shader);
    EXPECT_EQ(material->GetHideFlags(), 61u);
    {
        ScriptableRenderContext context;
    }
    EXPECT_EQ(ScriptableRenderContext::GetBlitWithDepthMaterial(), material) << "made once for the process";
    EXPECT_EQ(CountLogged("Unable to use Blit"), 2);
}

TEST_F(ScriptableRenderContextTest, DestructionReleasesBuffersTemporariesAndCullResults)
{
    RenderingCommandBuffer* kept = VX_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer);
    RenderingCommandBuffer* dropped = VX_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer);
    RenderTextureDescriptor desc;
    desc.width = desc.height = 16;
    RenderTexture* temporary = GetRenderBufferManager()->GetTextures().GetTempBuffer(desc);
    ASSERT_NE(temporary, nullptr);
    {
        ScriptableRenderContext context;
        context.HoldCommandBuffer(kept);
        context.HoldCommandBuffer(dropped);
        dropped->Release(); // the script lets go while the context still holds it
        EXPECT_EQ(kept->GetRefCount(), 2);
        context.GetTempTargets().push_back(TempTargetPair{7, temporary});
        ASSERT_NE(context.NewCullResults(), nullptr);
        EXPECT_TRUE(temporary->GetTemporaryEntry()->inUse);
    } // a double free or leak of the dropped buffer or the cull results shows under the sanitizers
    EXPECT_EQ(kept->GetRefCount(), 1);
    EXPECT_FALSE(temporary->GetTemporaryEntry()->inUse) << "returned to the pool";
    kept->Release();
}

TEST_F(ScriptableRenderContextTest, WithoutAPipelineAssetNothingIsActiveAndNoDefaultMaterialExists)
{
    EXPECT_FALSE(IsScriptableRenderPipelineActive());
    EXPECT_EQ(GetRenderPipelineObject(), nullptr);
    for (int32_t kind = -1; kind <= kDefaultMaterialTypeCount; ++kind)
        EXPECT_EQ(GetDefaultMaterialByType(kind), nullptr) << kind;
}

TEST_F(ScriptableRenderContextTest, ANodeIsBatchableOnlyAsAPlainMeshOrIntermediateRendererOfTheStandardBatchDraw)
{
    Shader* s = NewShader("Test/Batch");
    AddPass(s, "P");
    Parse(s);
    static RenderNodeBatchDrawCallback* const standard = [](GfxDevice&, RenderNodeQueue&, const RenderNodeBatchEntry*, int32_t, uint32_t,
                                                            const RenderNodeBatchPass&) {};
    ScopedTableEdit<MeshBatchingDraws> install(gMeshBatchingDraws, [](MeshBatchingDraws& draws) { draws.batchDraw = standard; });
    ShaderPropertySheet sheet(kMemTempAlloc);
    CustomPropsEntry entries[2] = {{nullptr, 0, 0}, {&sheet, 2, 0}};
    enum Change
    {
        kNone,
        kDisableBatching,
        kSheet,
        kSheetOnOtherSubMesh,
        kSheetOnThisSubMesh,
        kProbeProxy,
        kProbeBlend,
        kSprite,
        kIntermediate,
        kOtherBatchDraw,
    };
    const struct
    {
        Change change;
        bool batchable;
    } cases[] = {
        {kNone, true},
        {kDisableBatching, false},
        {kSheet, false},
        {kSheetOnOtherSubMesh, true},
        {kSheetOnThisSubMesh, false},
        {kProbeProxy, false},
        {kProbeBlend, true},
        {kSprite, false},
        {kIntermediate, true},
        {kOtherBatchDraw, false},
    };
    for (const auto& c : cases)
    {
        RenderNode node = {};
        node.rendererData.flags = kRendererMesh;
        node.batchDrawCallback = standard;
        node.materialCount = 2;
        int32_t subMesh = 0;
        s->GetShaderLabShader()->disableBatching = c.change == kDisableBatching ? 1 : 0;
        switch (c.change)
        {
            case kSheet: node.customProperties = &sheet; break;
            case kSheetOnOtherSubMesh:
            case kSheetOnThisSubMesh:
                node.customProperties = entries;
                node.customPropertiesHash = kCustomPropsArrayBit;
                subMesh = c.change == kSheetOnThisSubMesh ? 1 : 0;
                break;
            case kProbeProxy: node.rendererData.flags |= 4u << kRendererLightProbeShift; break;
            case kProbeBlend: node.rendererData.flags |= 1u << kRendererLightProbeShift; break;
            case kSprite: node.rendererData.flags = kRendererSprite; break;
            case kIntermediate: node.rendererData.flags = kRendererIntermediate; break;
            case kOtherBatchDraw:
                node.batchDrawCallback = [](GfxDevice&, RenderNodeQueue&, const RenderNodeBatchEntry*, int32_t, uint32_t, const RenderNodeBatchPass&) {};
                break;
            default: break;
        }
        EXPECT_EQ(IsNodeBatchable(node, *s, 0, subMesh), c.batchable) << int(c.change);
    }
    s->GetShaderLabShader()->disableBatching = 0;
}

TEST(ScriptableRenderScratchPool, ShutDownFreesEveryRecordAndThePoolItself)
{
    LockFreeStack& pool = GetScriptableRenderScratchPool();
    EXPECT_EQ(&GetScriptableRenderScratchPool(), &pool) << "one pool for the process";
    for (int i = 0; i < 3; ++i)
        PushScriptableRenderScratchRecord(pool);
    DestroyScriptableRenderScratchPool();
    DestroyScriptableRenderScratchPool(); // a second shut-down finds nothing to free

    EXPECT_EQ(GetScriptableRenderScratchPool().Pop(), nullptr) << "a pool made again starts empty";
    DestroyScriptableRenderScratchPool();
}
