#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Camera/CommandBuffer/CommandBufferEventLists.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/CommandBuffer/CommandBufferState.h"
#include "Runtime/Graphics/CommandBuffer/Tests/CommandBufferTestSupport.h"
#include "Runtime/Graphics/Helpers/GraphicsBlitServices.h"
#include "Runtime/Graphics/Batching/MeshBatch.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Graphics/TextureClasses/BuiltinTextures.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses/RenderTextureServices.h"
#include "Runtime/Shaders/ShaderLab/ComputeBuffer.h"
#include "Runtime/Shaders/Base/GfxDeviceRenderer.h"
#include "Runtime/Shaders/ShaderLab/ComputeShader.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"

namespace
{
// Records what blits reach the render loops' blit service.
struct RecordingBlit : IGraphicsBlit
{
    std::vector<std::pair<Texture*, RenderTexture*>> blits;
    void Blit(Texture* source, RenderTexture* destination, int32_t, Vector2f, Vector2f, uint32_t) override { blits.push_back({source, destination}); }
    void BlitWithMaterial(Texture* source, RenderTexture* destination, int32_t, Material*, int32_t, uint32_t, int32_t, Vector2f, Vector2f) override
    {
        blits.push_back({source, destination});
    }
    Material* GetBlitMaterial(int32_t) override { return nullptr; }
    void DrawGUITexture(const GUITextureDraw&) override {}
};

// The batching library's draws in their slots for a scope, unless start-up put them there.
struct ScopedMeshBatching
{
    const bool owned = !gMeshBatchingDraws.IsInstalled();
    const uint32_t savedFlags = InstancingSupportFlags;
    ScopedMeshBatching()
    {
        InstancingSupportFlags = kInstancingSupported; // array sizes as the programs declare them
        if (owned)
            InstallMeshBatching();
    }
    ~ScopedMeshBatching()
    {
        if (owned)
            UninstallMeshBatching();
        InstancingSupportFlags = savedFlags;
    }
};

class CommandBufferExecutionTest : public RenderTargetShaderTest
{
protected:
    RecordingBlit blit;
    ScopedSlotInstall<IGraphicsBlit> installBlit{gGraphicsBlit, &blit};
    ShaderStateContext context;
    RenderNodeQueue queue{kMemTempAlloc};
    RenderingCommandBuffer* buffer = nullptr;

    void SetUp() override
    {
        RenderTargetShaderTest::SetUp();
        ClearLogMessagesOnce();
        buffer = VX_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer);
        buffer->SetName("test buffer");
    }
    void TearDown() override
    {
        buffer->Release();
        ClearLogMessagesOnce();
        RenderTargetShaderTest::TearDown();
    }
    // A material whose shader has `passes` passes the recording device can apply.
    Material* TwoPassMaterial(int passes = 2)
    {
        Shader* s = NewShader("Test/Passes");
        for (int i = 0; i < passes; ++i)
            AddPass(s, i == 0 ? "First" : "Second");
        Parse(s);
        Material* m = Material::CreateMaterial(s, 0);
        made.push_back(m);
        return m;
    }
    Mesh* TriangleMesh()
    {
        Mesh* mesh = CreateObjectFromCode<Mesh>(kInitAfterLoadInstantiate);
        made.push_back(mesh);
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        mesh->SetVertices(positions, 3);
        mesh->SetSubMeshCount(1);
        const uint32_t indices[3] = {0, 1, 2};
        mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles);
        return mesh;
    }
    // One pass whose INSTANCING_ON vertex variant reads object matrices from an instancing buffer
    // of `arraySize` instances; its plain variant reads none.
    Material* InstancedMaterial(int32_t arraySize)
    {
        Shader* s = NewShader("Test/Instanced");
        SerializedPass& pass = AddPass(s, "First");
        AddVariant(pass, 1, "INSTANCING_ON");
        ShaderLab::ConstantBuffer& cb = pass.m_Programs[1].m_SubPrograms.back().m_ConstantBuffers.emplace_back();
        cb.m_Name = "VexalInstancing_PerDraw0";
        cb.m_Size = 64 * arraySize;
        ShaderLab::StructParameter& entry = cb.m_StructParams.emplace_back();
        entry.m_Name = "vexal_Instancing_PerDraw0";
        entry.m_Index = 0;
        entry.m_ArraySize = arraySize;
        entry.m_StructSize = 64;
        ShaderLab::MatrixParameter& matrix = entry.m_MatrixMembers.emplace_back();
        matrix.m_Name = "vexal_ObjectToWorldArray";
        matrix.m_Index = 0;
        matrix.m_RowCount = 4;
        Parse(s);
        Material* m = Material::CreateMaterial(s, 0);
        made.push_back(m);
        return m;
    }
    // A draw entry, material and sheet for the instanced kinds, which only the scripting layer
    // records: a DrawMesh with a pass the shader lacks lays them down and draws nothing itself.
    void RecordInstancedTarget(Mesh* mesh, Material* material, const ShaderPropertySheet* sheet)
    {
        buffer->DrawMesh(Matrix4x4f::identity, mesh->GetInstanceID(), material->GetInstanceID(), 0, 7, sheet);
    }
    void Execute(TempTargetPairs* pairs = nullptr) { RenderingCommandBuffer::Execute(*buffer, context, queue, false, pairs, kGraphicsQueue, nullptr); }
    static RenderTargetIdentifier Temp(int32_t nameID) { return RenderTargetIdentifier{20, nameID, 0}; }
    static RenderTargetIdentifier Object(const ::Object* o) { return RenderTargetIdentifier{20, -1, o->GetInstanceID()}; }
};
} // namespace

TEST_F(CommandBufferExecutionTest, AnEmptyBufferLeavesTheDeviceUntouched)
{
    device.ClearLog();
    Execute();
    EXPECT_TRUE(device.Calls().empty());
}

TEST_F(CommandBufferExecutionTest, ATemporaryIsFoundByNameWithinTheExecutionAndReturnedAfterIt)
{
    const int32_t name = Property("_Temp").index;
    RenderTexture* source = MakeTarget();
    buffer->GetTemporaryRT(name, 32, 16, 0, 1, 0, 0, 1, false, 0, false);
    buffer->Blit(Object(source), Temp(name), 0, -1, Vector2f(1, 1), Vector2f(0, 0));
    Execute();
    ASSERT_EQ(blit.blits.size(), 1u);
    RenderTexture* temporary = blit.blits[0].second;
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(blit.blits[0].first, source);
    EXPECT_EQ(temporary->GetDescriptor().width, 32);
    EXPECT_EQ(temporary->GetSettings().m_FilterMode, 1);
    ASSERT_NE(temporary->GetTemporaryEntry(), nullptr);
    EXPECT_FALSE(temporary->GetTemporaryEntry()->inUse) << "returned to the pool when the execution ended";
    // The global property was set to it.
    EXPECT_NE(context.properties.FindTexturePropertyOffset(FastPropertyName(name)), -1);

    // Next time the name is made anew; a buffer that only blits to it finds nothing.
    Execute();
    ASSERT_EQ(blit.blits.size(), 2u);
    EXPECT_FALSE(blit.blits[1].second->GetTemporaryEntry()->inUse);
    buffer->Clear();
    buffer->Blit(Object(source), Temp(name), 0, -1, Vector2f(1, 1), Vector2f(0, 0));
    Execute();
    Execute();
    EXPECT_EQ(blit.blits.size(), 2u);
    EXPECT_EQ(CountLogged("CommandBuffer: temporary render texture _Temp not found while executing test buffer (Blit destination)"), 1) << "once";
}

TEST_F(CommandBufferExecutionTest, ACallersPairListKeepsTheTemporaries)
{
    const int32_t name = Property("_Kept").index;
    buffer->GetTemporaryRT(name, 8, 8, 0, 0, 0, 0, 1, false, 0, false);
    TempTargetPairs pairs(kMemTempAlloc);
    Execute(&pairs);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_TRUE(pairs[0].texture->GetTemporaryEntry()->inUse);
    buffer->Clear();
    buffer->ReleaseTemporaryRT(name);
    buffer->ReleaseTemporaryRT(Property("_Never").index); // never made: nothing
    Execute(&pairs);
    EXPECT_TRUE(pairs.empty());
}

TEST_F(CommandBufferExecutionTest, AMissingBuiltinTargetIsSkippedWithOneWarning)
{
    RenderTexture* target = MakeTarget();
    SetActiveRenderTexture(target, 0, -1, 0, 0);
    buffer->SetRenderTarget(RenderTargetIdentifier{3, -1, 0}, 0, -1, 0);
    device.ClearLog();
    Execute();
    Execute();
    EXPECT_EQ(device.Count("SetRenderTargetsImpl"), 0);
    EXPECT_EQ(GetActiveRenderTexture(0), target);
    EXPECT_EQ(CountLogged("CommandBuffer: built-in render texture type 3 not found while executing test buffer (SetRenderTarget)"), 1);

    // The camera target may be null: the back buffer.
    buffer->Clear();
    buffer->SetRenderTarget(RenderTargetIdentifier{2, -1, 0}, 0, -1, 0);
    buffer->ClearRenderTarget(1, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    device.ClearLog();
    Execute();
    EXPECT_EQ(device.Table({"Clear"}), std::vector<std::string>{"Clear(1, (0,0,1,1), 1, 0)"});
    EXPECT_EQ(GetActiveRenderTexture(0), target) << "targets restored afterwards";
}

TEST_F(CommandBufferExecutionTest, PassMinusOneDrawsEveryPassAndAnOutOfRangePassNone)
{
    Material* material = TwoPassMaterial();
    buffer->DrawProcedural(Matrix4x4f::identity, material->GetInstanceID(), -1, 0, 3, 1, nullptr);
    device.ClearLog();
    Execute();
    EXPECT_EQ(device.Count("DrawNullGeometry"), 2);

    buffer->Clear();
    buffer->DrawProcedural(Matrix4x4f::identity, material->GetInstanceID(), 5, 0, 3, 1, nullptr);
    buffer->DrawProcedural(Matrix4x4f::identity, material->GetInstanceID(), 1, 0, 3, 1, nullptr);
    device.ClearLog();
    Execute();
    Execute();
    EXPECT_EQ(device.Count("DrawNullGeometry"), 2) << "pass 1 alone, in each execution";
    EXPECT_EQ(CountLogged("RenderingCommandBuffer: invalid pass index 5 in DrawProcedural"), 1);
}

TEST_F(CommandBufferExecutionTest, AnUnknownKindStopsTheWalkAndTheDeviceIsStillRestored)
{
    float bias = 0, slope = 0;
    device.SetGlobalDepthBias(1.0f, 2.0f);
    buffer->SetGlobalDepthBias(5.0f, 6.0f);
    buffer->WriteCommand(RenderCommandType(60), nullptr, 0);
    buffer->SetGlobalFloat(Property("_After").index, 3.0f);
    Execute();
    device.GetGlobalDepthBias(&bias, &slope);
    EXPECT_EQ(bias, 1.0f);
    EXPECT_EQ(slope, 2.0f);
    EXPECT_EQ(context.properties.FindFloatPropertyOffset(Property("_After")), -1) << "nothing after the unknown kind ran";
    EXPECT_EQ(CountLogged("Unknown RenderingCommandBuffer command: 60 (previous command: 35) in test buffer"), 1);
}

TEST_F(CommandBufferExecutionTest, MatricesTargetsAndDepthBiasAreRestored)
{
    RenderTexture* before = MakeTarget();
    RenderTexture* other = MakeTarget(32);
    SetActiveRenderTexture(before, 0, -1, 0, 0);
    Matrix4x4f view = Matrix4x4f::identity, projection = Matrix4x4f::identity, world = Matrix4x4f::identity;
    view.Get(0, 3) = 4.0f;
    projection.Get(1, 1) = 2.0f;
    world.Get(2, 3) = -1.0f;
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
    device.SetWorldMatrix(world);
    device.SetGlobalDepthBias(0.5f, 0.25f);

    Matrix4x4f newView = Matrix4x4f::identity, newProjection = Matrix4x4f::identity;
    newView.Get(1, 3) = 9.0f;
    newProjection.Get(0, 0) = 3.0f;
    buffer->SetRenderTarget(Object(other), 0, -1, 0);
    buffer->SetViewProjectionMatrices(&newView, &newProjection);
    buffer->SetGlobalDepthBias(7.0f, 8.0f);
    buffer->SetViewport(0, 0, 16, 16);
    buffer->DrawMesh(Matrix4x4f::identity, 0, 0, 0, 0, nullptr); // no mesh: draws nothing, sets nothing
    Execute();

    EXPECT_EQ(GetActiveRenderTexture(0), before);
    float bias = 0, slope = 0;
    device.GetGlobalDepthBias(&bias, &slope);
    EXPECT_EQ(bias, 0.5f);
    EXPECT_EQ(slope, 0.25f);
    EXPECT_EQ(device.GetViewMatrix().Get(0, 3), 4.0f);
    EXPECT_EQ(device.GetViewMatrix().Get(1, 3), 0.0f);
    EXPECT_EQ(device.GetProjectionMatrix().Get(1, 1), 2.0f);
    EXPECT_EQ(device.GetWorldMatrix().Get(2, 3), -1.0f);
}

TEST_F(CommandBufferExecutionTest, GlobalsGoToTheContextOrTheDevicesBuiltinTable)
{
    const FastPropertyName plain = Property("_Tint");
    const int32_t builtinVector = int32_t(kFastPropertyBuiltinVector | 3u);
    buffer->SetGlobalVector(builtinVector, Vector4f(1, 2, 3, 4));
    buffer->SetGlobalVector(plain.index, Vector4f(5, 6, 7, 8));
    buffer->SetGlobalFloat(Property("_Gain").index, 0.5f);
    device.GetBuiltinParamValues().changed = 0;
    Execute();
    EXPECT_EQ(device.GetBuiltinParamValues().vectors[3].z, 3.0f);
    EXPECT_EQ(device.GetBuiltinParamValues().changed, 1);
    const int index = context.properties.FindVectorPropertyIndex(plain);
    ASSERT_NE(index, -1);
    EXPECT_EQ(context.properties.GetValueAt<Vector4f>(context.properties.GetValueOffset(index)).y, 6.0f);
    EXPECT_EQ(context.properties.FindVectorPropertyIndex(FastPropertyName(builtinVector)), -1);
    EXPECT_NE(context.properties.FindFloatPropertyOffset(Property("_Gain")), -1);
}

TEST_F(CommandBufferExecutionTest, EventListsRunTheBuffersWhoseMaskMatches)
{
    CommandBufferEventLists lists(6);
    RenderingCommandBuffer* other = VX_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer);
    buffer->SetGlobalFloat(Property("_First").index, 1.0f);
    other->SetGlobalFloat(Property("_Second").index, 1.0f);
    lists.Add(2, buffer, 1);
    lists.Add(2, other, 2);
    other->Release();
    lists.Execute(2, 2, context, queue);
    EXPECT_EQ(context.properties.FindFloatPropertyOffset(Property("_First")), -1);
    EXPECT_NE(context.properties.FindFloatPropertyOffset(Property("_Second")), -1);
    EXPECT_EQ(CountLogged("not suitable to be executed in async compute"), 0);
}

TEST_F(CommandBufferExecutionTest, ADrawMeshBecomesANodeInTheCallersQueueAndDrawsEachPass)
{
    Mesh* mesh = TriangleMesh();
    Material* material = TwoPassMaterial();
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix.Get(0, 3) = 3.0f;
    buffer->DrawMesh(matrix, mesh->GetInstanceID(), material->GetInstanceID(), 0, -1, nullptr);
    buffer->DrawMesh(matrix, mesh->GetInstanceID(), 0, 0, -1, nullptr); // no material: no node
    device.ClearLog();
    Execute();
    EXPECT_EQ(device.Count("DrawBuffers"), 2) << "one draw per pass";
    EXPECT_EQ(queue.nodeCount, 2) << "a node per draw entry, kept by the caller's queue";
    EXPECT_NE(queue.nodes[0].nodeData, nullptr);
    EXPECT_EQ(queue.nodes[1].nodeData, nullptr);
    EXPECT_EQ(device.Table({"SetWorldMatrixAndType"}).size(), 1u);
    EXPECT_EQ(device.GetWorldMatrix().Get(0, 3), 0.0f) << "the world matrix is restored";
}

TEST_F(CommandBufferExecutionTest, OnAnotherQueueEveryCommandNotForAsyncComputeIsReportedOnce)
{
    buffer->SetGlobalFloat(Property("_A").index, 1.0f);
    buffer->SetGlobalFloat(Property("_B").index, 2.0f);
    RenderingCommandBuffer::Execute(*buffer, context, queue, false, nullptr, 1, nullptr);
    EXPECT_EQ(CountLogged("Command buffer test buffer contains at least one command (command type: 25) that is not suitable to be executed in async "
                          "compute: (previous command: 50)"),
              1);
    EXPECT_EQ(CountLogged("not suitable to be executed in async compute"), 2) << "the second one names a different previous command";
}

namespace
{
void IgnoreUpdate(int32_t, void*) {}
} // namespace

// The texture-update parameters laid out by hand: byte 0 the format flag; with it, the texture id
// as 8 bytes at 16 and the user data at 24; without it, the user data at 16 and the id at 20. The
// device's texture update gets them.
TEST_F(CommandBufferExecutionTest, ATextureUpdateHandsTheDeviceItsParameters)
{
    for (uint8_t flag : {1, 0})
        buffer->WriteCommand(kRenderCommandIssuePluginCustomTextureUpdate,
                             RenderCommandIssuePluginCustomTextureUpdate{&IgnoreUpdate, 0x11223344u, 0xAABBCCDDu, flag});
    Execute();
    EXPECT_EQ(device.Count("IssuePluginCustomTextureUpdate"), 2);
    EXPECT_EQ(CountLogged("IssuePluginCustomTextureUpdate is not supported by this GfxDevice"), 2) << "this device updates nothing";
    EXPECT_EQ(device.Count("IssuePluginEventAndData"), 0);
    ASSERT_EQ(device.PluginTextureUpdates().size(), 2u);
    std::vector<uint8_t> withFlag(48, 0), withoutFlag(48, 0);
    withFlag[0] = 1;
    const uint8_t id[4] = {0x44, 0x33, 0x22, 0x11}, user[4] = {0xDD, 0xCC, 0xBB, 0xAA};
    std::copy(id, id + 4, withFlag.begin() + 16); // bytes 20 to 23 stay 0: the id's upper half
    std::copy(user, user + 4, withFlag.begin() + 24);
    std::copy(user, user + 4, withoutFlag.begin() + 16);
    std::copy(id, id + 4, withoutFlag.begin() + 20);
    EXPECT_EQ(device.PluginTextureUpdates()[0], withFlag);
    EXPECT_EQ(device.PluginTextureUpdates()[1], withoutFlag);
}

TEST_F(CommandBufferExecutionTest, AMultipleTargetSetupWithAMissingTargetIsSkippedWhole)
{
    RenderTexture* first = MakeTarget();
    RenderTexture* second = MakeTarget();
    RenderTexture* before = MakeTarget(16);
    SetActiveRenderTexture(before, 0, -1, 0, 0);
    const RenderTargetIdentifier missing[2] = {Object(first), Temp(Property("_Missing").index)};
    buffer->SetRenderTargetMulti(2, missing, nullptr, nullptr, Object(first), 0, 0, 0, -1, 0);
    device.ClearLog();
    Execute();
    EXPECT_EQ(device.Count("SetRenderTargetsImpl"), 0);
    EXPECT_EQ(CountLogged("CommandBuffer: temporary render texture _Missing not found while executing test buffer (SetRenderTarget color buffer)"), 1);

    buffer->Clear();
    const RenderTargetIdentifier both[2] = {Object(first), Object(second)};
    buffer->SetRenderTargetMulti(2, both, nullptr, nullptr, Object(first), 0, 0, 0, -1, 0);
    buffer->ClearRenderTarget(1, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
    device.ClearLog();
    Execute();
    EXPECT_EQ(device.Count("Clear"), 1);
    EXPECT_EQ(device.Count("SetRenderTargetsImpl"), 2) << "the buffer's setup, then the saved one";
    EXPECT_EQ(GetActiveRenderTexture(0), before);
}

TEST_F(CommandBufferExecutionTest, AnInstancedDrawTakesItsVariantsLayoutAndDrawsTheSheetsMatricesInChunks)
{
    ScopedMeshBatching batching;
    Mesh* mesh = TriangleMesh();
    ShaderPropertySheet sheet(kMemTempAlloc);
    std::vector<Matrix4x4f> matrices(6, Matrix4x4f::identity);
    sheet.SetArrayProperty(ResolveFastPropertyName("vexal_ObjectToWorldArray"), kShaderPropMatrix, matrices.data(), 6);
    const RenderCommandDrawMeshInstanced draw{0, 0, -1, 0, 0};

    RecordInstancedTarget(mesh, InstancedMaterial(4), &sheet);
    buffer->WriteCommand(kRenderCommandDrawMeshInstanced, draw);
    device.ClearLog();
    Execute();
    const std::vector<std::string> draws = device.Table({"DrawBuffers"});
    ASSERT_EQ(draws.size(), 2u) << "six matrices in chunks of the variant's four";
    EXPECT_NE(draws[0].find(",4}"), std::string::npos) << draws[0];
    EXPECT_NE(draws[1].find(",2}"), std::string::npos) << draws[1];
    EXPECT_EQ(device.Count("UpdateConstantBuffers"), 2);
    EXPECT_FALSE(context.keywords.IsEnabled(kKeywordInstancingOn)) << "the keyword holds for the command only";

    // A plain material's variant has no instancing buffer: nothing to lay out, nothing drawn.
    buffer->Clear();
    RecordInstancedTarget(mesh, TwoPassMaterial(1), &sheet);
    buffer->WriteCommand(kRenderCommandDrawMeshInstanced, draw);
    device.ClearLog();
    Execute();
    EXPECT_EQ(device.Count("DrawBuffers"), 0);
}

TEST_F(CommandBufferExecutionTest, AnIndirectInstancedDrawHandsTheArgumentBufferToTheDeviceForEachPass)
{
    device.Caps().shaderCaps |= GraphicsCaps::kShaderCapsCompute;
    ComputeBuffer arguments(5, 4, kComputeBufferIndirectArguments);
    ASSERT_NE(arguments.GetBufferID(), 0u);
    Mesh* mesh = TriangleMesh();
    RecordInstancedTarget(mesh, TwoPassMaterial(2), nullptr);
    buffer->WriteCommand(kRenderCommandDrawMeshInstancedIndirect, RenderCommandDrawMeshInstancedIndirect{0, 0, -1, arguments.GetBufferID(), 8, -1, 0});
    buffer->WriteCommand(kRenderCommandDrawMeshInstancedIndirect, RenderCommandDrawMeshInstancedIndirect{0, 0, -1, arguments.GetBufferID() + 99, 8, -1, 0});
    device.ClearLog();
    Execute();
    EXPECT_EQ(device.Count("DrawBuffersIndirect"), 2) << "one per pass; an unknown handle draws nothing";
    EXPECT_EQ(device.Count("DrawBuffers"), 0);
}

TEST_F(CommandBufferExecutionTest, ARandomWriteTargetWithoutRandomWriteBindsNothingAndIsReportedOnce)
{
    const int32_t plain = Property("_Plain").index, writable = Property("_Writable").index;
    buffer->GetTemporaryRT(plain, 8, 8, 0, 0, 0, 0, 1, false, 0, false);
    buffer->GetTemporaryRT(writable, 8, 8, 0, 0, 0, 0, 1, true, 0, false);
    buffer->WriteCommand(kRenderCommandSetRandomWriteTarget, RenderCommandSetRandomWriteTarget{1, CommandTarget{-1, kRTTypeObject, plain}});
    buffer->WriteCommand(kRenderCommandSetRandomWriteTarget, RenderCommandSetRandomWriteTarget{2, CommandTarget{-1, kRTTypeObject, writable}});
    buffer->WriteCommand(kRenderCommandSetRandomWriteTarget, RenderCommandSetRandomWriteTarget{3, CommandTarget{-1, kRTTypeObject, -1}});
    TempTargetPairs pairs(kMemTempAlloc);
    device.ClearLog();
    Execute(&pairs);
    Execute(&pairs);
    ASSERT_EQ(pairs.size(), 4u);
    // A name finds its first pair: the caller's list still holds the first execution's.
    const std::string bound = "SetRandomWriteTargetTexture(2, tex" + std::to_string(pairs[1].texture->GetTextureID().m_ID) + ")";
    EXPECT_EQ(device.Table({"SetRandomWriteTargetTexture"}),
              (std::vector<std::string>{"SetRandomWriteTargetTexture(1, tex0)", bound, "SetRandomWriteTargetTexture(3, tex0)",
                                        "SetRandomWriteTargetTexture(1, tex0)", bound, "SetRandomWriteTargetTexture(3, tex0)"}));
    EXPECT_EQ(CountLogged("cannot be used with SetRandomWriteTarget because it does not have random write enabled"), 1)
        << "once";
}

TEST_F(CommandBufferExecutionTest, AShadowSamplingModeIsUndoneAfterTheExecutionUnlessStateIsKept)
{
    RenderTexture* shadowMap = CreateObjectFromCode<RenderTexture>(kInitAfterLoadInstantiate, kMemTexture);
    targets.push_back(shadowMap);
    shadowMap->SetWidth(64);
    shadowMap->SetHeight(64);
    shadowMap->SetColorFormat(kRTFormatShadowMap);
    shadowMap->SetFilterMode(1);
    shadowMap->Create();
    RenderTexture* color = MakeTarget();
    color->SetFilterMode(1);
    const int32_t colorMode = color->GetShadowSamplingMode();
    buffer->SetRenderTarget(Object(shadowMap), 0, -1, 0); // render target 0
    buffer->SetRenderTarget(Object(color), 0, -1, 0);     // render target 1
    buffer->WriteCommand(kRenderCommandSetShadowSamplingMode, RenderCommandSetShadowSamplingMode{CommandTarget{1, kRTTypeObject, -1}, 1});
    buffer->WriteCommand(kRenderCommandSetShadowSamplingMode, RenderCommandSetShadowSamplingMode{CommandTarget{0, kRTTypeObject, -1}, 1});

    RenderingCommandBuffer::Execute(*buffer, context, queue, true, nullptr, kGraphicsQueue, nullptr);
    EXPECT_EQ(shadowMap->GetShadowSamplingMode(), 1) << "kept";
    EXPECT_EQ(shadowMap->GetSettings().m_FilterMode, 0) << "comparison sampling filters by point";
    EXPECT_EQ(color->GetShadowSamplingMode(), colorMode) << "not a depth texture";
    EXPECT_EQ(color->GetSettings().m_FilterMode, 1);

    shadowMap->SetShadowSamplingMode(0);
    shadowMap->SetFilterMode(1);
    Execute();
    EXPECT_EQ(shadowMap->GetShadowSamplingMode(), 0);
    EXPECT_EQ(shadowMap->GetSettings().m_FilterMode, 1) << "the filter it had before";
}

TEST_F(CommandBufferExecutionTest, AComputeTextureThatDoesNotResolveBindsTheDefaultTexture)
{
    device.Caps().shaderCaps |= GraphicsCaps::kShaderCapsCompute;
    device.SetRenderer(kGfxRendererMetal);
    auto* shader = static_cast<ComputeShader*>(
        Object::Produce(ComputeShader::GetTypeStatic(), ComputeShader::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default));
    ComputeShaderVariant& variant = shader->GetVariants().emplace_back();
    variant.targetRenderer = kGfxRendererMetal;
    ComputeShaderKernel& kernel = variant.kernels.emplace_back();
    kernel.name = Property("Main");
    kernel.code.push_back(1);
    ComputeShaderResource& input = kernel.textures.emplace_back();
    input.name = Property("_Input");
    input.texDimension = 2;
    shader->InitAfterLoad(0);
    RenderTexture* target = MakeTarget();
    const int32_t name = Property("_Input").index;

    buffer->WriteCommand(kRenderCommandSetComputeTextureParam, RenderCommandSetComputeTextureParam{shader->GetInstanceID(), 0, name, target->GetInstanceID(), 0, -1, 0});
    Execute();
    ASSERT_EQ(shader->GetKernelState(0).textureIds[0], target->GetTextureID().m_ID);

    buffer->Clear();
    buffer->WriteCommand(kRenderCommandSetComputeTextureParam,
                         RenderCommandSetComputeTextureParam{shader->GetInstanceID(), 0, name, 0, kRTTypeObject, Property("_Missing").index, 0});
    Execute();
    EXPECT_EQ(shader->GetKernelState(0).textureIds[0], int32_t(GetBuiltinDefaultTextureID(2))) << "not the texture bound before";
    EXPECT_EQ(CountLogged("CommandBuffer: temporary render texture _Missing not found while executing test buffer (SetComputeTextureParam)"), 1);
    shader->CleanupBeforeDestroy();
    DeleteObjectInternal(shader);
}
