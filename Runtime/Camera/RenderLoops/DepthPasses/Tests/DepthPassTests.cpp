// The depth, replacement and motion-vector passes on the recording device: which nodes and
// materials enter them, their sort keys laid out by hand, the sub-shader a tag matches, and
// when an object draws its motion.
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/DepthPasses/DepthPass.h"
#include "Runtime/Camera/RenderLoops/DepthPasses/MotionVectorPass.h"
#include "Runtime/Camera/RenderLoops/DepthPasses/ReplacementPass.h"
#include "Runtime/Camera/RenderLoops/DepthPasses/Tests/TestScene.h"
#include "Runtime/Camera/RenderLoops/Tests/RecordedNodeDraws.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/ShaderTags.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderLab/Tests/ShaderSystemTestSupport.h"
#include "Tests/Fixtures/SuiteJobSystem.h"

namespace
{
using namespace recorded_draws;
constexpr int32_t kVecLightShadowBias = 53;

class DepthPassTest : public ShaderSystemTest
{
protected:
    static void SetUpTestSuite() { SuiteJobSystem::Start(2); }
    static void TearDownTestSuite() { SuiteJobSystem::Stop(); }

    void SetUp() override
    {
        SetUpWithoutStartUpNodes();
        nodes.emplace();
        scene = nodes->scene;
        s_Draws.clear();
        // The camera at the origin looking down +z: view z is minus world z.
        Matrix4x4f view;
        view.MakeScale(Vector3f(1, 1, -1));
        device.SetViewMatrix(view);
    }
    void TearDown() override
    {
        nodes.reset();
        for (SharedMaterialData* m : materials)
            m->Release();
        SetGlobalManager(kGraphicsSettingsSlot, nullptr);
        ShaderSystemTest::TearDown();
    }

    static void Tag(SerializedTagMap& tags, const char* key, const char* value)
    {
        tags.tags[ShaderTagRegistry::Intern(key)] = ShaderTagRegistry::Intern(value);
    }
    // A shader of one sub-shader: a colour pass, and a caster pass when asked.
    Shader* MakeShader(const char* name, bool caster, const char* renderType = nullptr)
    {
        Shader* s = NewShader(name);
        AddPass(s, "Colour");
        if (caster)
            Tag(AddPass(s, "Caster").m_State.m_Tags, "LightMode", "ShadowCaster");
        if (renderType != nullptr)
            Tag(s->GetParsedForm()->m_SubShaders[0].m_Tags, "RenderType", renderType);
        for (SerializedSubShader& sub : s->GetParsedForm()->m_SubShaders)
            for (SerializedPass& pass : sub.m_Passes)
                for (SerializedSubProgram& program : pass.m_Programs[1].m_SubPrograms)
                    program.m_Channels.m_SourceMap = 1;
        Parse(s);
        return s;
    }
    SharedMaterialData* MakeMaterial(Shader* shader)
    {
        Material* m = Material::CreateMaterial(shader, 0);
        made.push_back(m);
        materials.push_back(m->AcquireSharedMaterialData());
        return materials.back();
    }
    // A node at `z` drawn with the materials; its layer is its index.
    RenderNode& AddNode(std::initializer_list<SharedMaterialData*> with, float z, uint32_t casting = kShadowCastingOn, int32_t queue = -1)
    {
        RenderNode& n = nodes->Add(with, z, &DrawOne, queue);
        n.rendererData.flags = casting << kRendererCastShadowsShift;
        n.batchDrawCallback = &DrawRun;
        return n;
    }
    // How many draws each layer got, batched or single.
    static std::map<int, int> DrawsByLayer()
    {
        std::map<int, int> counts;
        for (const std::string& line : s_Draws)
        {
            size_t at = line.find(' ');
            while (at != std::string::npos)
            {
                ++counts[std::stoi(line.substr(at + 1))];
                at = line.find(' ', at + 1);
            }
        }
        return counts;
    }

    std::optional<TestScene> nodes;
    SharedRendererScene* scene = nullptr;
    std::vector<SharedMaterialData*> materials;
    ShaderStateContext context;
};

TEST_F(DepthPassTest, OnlyOpaqueCastingNodesEnterTheDepthPass)
{
    SharedMaterialData* caster = MakeMaterial(MakeShader("Test/Caster", true));
    SharedMaterialData* plain = MakeMaterial(MakeShader("Test/Plain", false));
    AddNode({caster}, 5);                            // 0: drawn
    AddNode({caster}, 6, kShadowCastingOn, 3000);    // 1: transparent
    AddNode({caster}, 7, kShadowCastingShadowsOnly); // 2: shadows only
    AddNode({plain}, 8);                             // 3: no caster pass
    AddNode({caster}, 9, kShadowCastingOn, 2500);    // 4: the last opaque queue, drawn
    AddNode({plain, caster}, 10);                    // 5: its second material only
    device.GetBuiltinParamValues().vectors[kVecLightShadowBias] = Vector4f(1, 2, 3, 4);

    RenderDepthPassAllNodes(*scene, ReplacementShaderInfo{}, false, context);
    EXPECT_EQ(DrawsByLayer(), (std::map<int, int>{{0, 1}, {4, 1}, {5, 1}}));
    const Vector4f bias = device.GetBuiltinParamValues().vectors[kVecLightShadowBias];
    EXPECT_EQ(bias.x, 0.0f) << "the pass draws without the last shadow map's bias";
    EXPECT_EQ(bias.y, 0.0f);
    EXPECT_EQ(bias.z, 0.0f);

    // The object-list entry takes the records as given, with the same filters.
    s_Draws.clear();
    dynamic_array<RenderObjectData> objects(kMemTempAlloc);
    for (int32_t node : {1, 2, 3, 4})
    {
        RenderObjectData o{};
        o.nodeIndex = node;
        objects.push_back(o);
    }
    RenderDepthPassForObjects(objects, *scene, ReplacementShaderInfo{}, true, context);
    EXPECT_EQ(DrawsByLayer(), (std::map<int, int>{{2, 1}, {4, 1}})) << "a listed shadows-only node is the list's choice";
}

TEST_F(DepthPassTest, SortKeysPackBatchingMaterialDepthAndSubShader)
{
    SharedMaterialData material(kMemTempAlloc);
    material.ownerMaterialID = 0x1FE;
    RenderNode node{};
    node.batchingMeshKey = 0x12345;
    node.rendererData.staticBatchFirstSubMesh = 3;
    node.rendererData.staticBatchSubMeshCount = 2;
    // -2.0f is 0xC0000000: its top ten bits are 0x300.
    EXPECT_EQ(MakeDepthPassSortKey(node, &material, -2.0f, 5), 0x058D1700FF032345ull);
    node.rendererData.staticBatchSubMeshCount = 0;
    EXPECT_EQ(MakeDepthPassSortKey(node, &material, -2.0f, 5), 0x05FFFF00FF032345ull) << "all ones without static batching";
    EXPECT_EQ(MakeDepthPassSortKey(node, nullptr, 0.0f, 0), 0x00FFFC0000032345ull);

    // Sub-meshes: the first static-batch one plus the material, within the node's count.
    node.rendererData.staticBatchSubMeshCount = 2;
    EXPECT_EQ(DepthPassSubMesh(node, 0), 3);
    EXPECT_EQ(DepthPassSubMesh(node, 4), 4);
    node.rendererData.staticBatchSubMeshCount = 0;
    EXPECT_EQ(DepthPassSubMesh(node, 4), 7);
}

TEST_F(DepthPassTest, TheReplacementPassDrawsEveryPassOfTheSubShaderTheTagMatches)
{
    // The replacement: an "Opaque" sub-shader of two passes, a "Transparent" one of one.
    Shader* replacement = NewShader("Test/Replacement");
    AddPass(replacement, "A", 0);
    AddPass(replacement, "B", 0);
    AddPass(replacement, "C", 1);
    Tag(replacement->GetParsedForm()->m_SubShaders[0].m_Tags, "RenderType", "Opaque");
    Tag(replacement->GetParsedForm()->m_SubShaders[1].m_Tags, "RenderType", "Transparent");
    Parse(replacement);
    SharedMaterialData* opaque = MakeMaterial(MakeShader("Test/Opaque", false, "Opaque"));
    SharedMaterialData* transparent = MakeMaterial(MakeShader("Test/Transparent", false, "Transparent"));
    SharedMaterialData* untagged = MakeMaterial(MakeShader("Test/Untagged", false));
    SharedMaterialData* other = MakeMaterial(MakeShader("Test/Other", false, "TreeLeaf"));
    AddNode({opaque}, 5);                              // 0: two passes
    AddNode({transparent}, 6, kShadowCastingOn, 3000); // 1: transparent, still drawn
    AddNode({untagged}, 7);                            // 2: no value for the tag
    AddNode({other}, 8);                               // 3: a value no sub-shader has
    AddNode({opaque, transparent}, 9);                 // 4: both materials

    ReplacementPass* pass = VX_NEW(ReplacementPass, kMemTempJobAlloc, *scene);
    ReplacementShaderInfo info;
    info.shader = replacement;
    info.tag = ShaderTagRegistry::Intern("RenderType");
    const RenderNode& both = scene->renderNodeQueue.nodes[4];
    AddReplacementPassItem(*pass, both, 4, 0, -9, info);
    AddReplacementPassItem(*pass, both, 4, 1, -9, info);
    AddReplacementPassItem(*pass, scene->renderNodeQueue.nodes[2], 2, 0, -7, info);
    ASSERT_EQ(pass->items.size(), 2u);
    EXPECT_EQ(pass->items[0].subShaderIndex, 0);
    EXPECT_EQ(pass->items[1].subShaderIndex, 1);
    EXPECT_EQ(pass->items[1].materialIndex, 1);
    pass->Release();

    RenderReplacementPassAllNodes(*scene, *replacement, "RenderType", context);
    EXPECT_EQ(DrawsByLayer(), (std::map<int, int>{{0, 2}, {1, 1}, {4, 3}}));
}

TEST_F(DepthPassTest, ADeferredPathAddsItsForwardObjectsToTheGBufferDepth)
{
    SharedMaterialData* caster = MakeMaterial(MakeShader("Test/Caster", true));
    AddNode({caster}, 5).rendererData.flags |= kRendererReceiveShadows; // 0: receives shadows
    AddNode({caster}, 6);                                               // 1: does not
    dynamic_array<RenderObjectData> objects(kMemTempAlloc);
    for (int32_t node : {0, 1})
    {
        RenderObjectData o{};
        o.shader = caster->shader;
        o.nodeIndex = node;
        objects.push_back(o);
    }
    RenderLoopContext* loop = VX_NEW(RenderLoopContext, kMemTempJobAlloc, kMemTempJobAlloc);
    scene->AddRef();
    loop->scene = scene;
    loop->nodes = &scene->renderNodeQueue;
    device.Caps().hasDepthTextures = true;
    RenderSurfaceBase* color = device.GetBackBufferColorSurface();
    RenderSurfaceBase* depth = device.GetBackBufferDepthSurface();

    RenderForwardObjectsDepth(*loop, nullptr, objects, color, depth, false);
    EXPECT_TRUE(s_Draws.empty()) << "no depth texture asked for and no shadowed main light";
    RenderForwardObjectsDepth(*loop, nullptr, objects, color, depth, true);
    EXPECT_EQ(DrawsByLayer(), (std::map<int, int>{{0, 1}, {1, 1}})) << "the camera's depth texture takes every forward object";

    s_Draws.clear();
    ActiveLight& main = scene->activeLights.lights.emplace_back();
    main.lightType = kLightDirectional;
    main.castsShadows = true;
    scene->activeLights.hasMainLight = true;
    RenderForwardObjectsDepth(*loop, nullptr, objects, color, depth, false);
    EXPECT_EQ(DrawsByLayer(), (std::map<int, int>{{0, 1}})) << "for the main light's shadows only the receivers";
    loop->Release();
}

TEST_F(DepthPassTest, WithoutItsShaderTheDepthNormalsCombineGivesNothing)
{
    RenderLoopContext* loop = VX_NEW(RenderLoopContext, kMemTempJobAlloc, kMemTempJobAlloc);
    EXPECT_EQ(CombineDepthNormals(*loop), nullptr);
    loop->Release();
}

TEST(MotionVectorItems, WhoDrawsInTheObjectStep)
{
    constexpr int32_t kFrame = 7;
    struct Case
    {
        const char* what;
        uint32_t mode;
        bool lastPositions;
        float moved;
        int32_t frame;
        bool motionPass;
        bool drawn;
    } cases[] = {
        {"camera motion only, even moving", kMotionVectorsCamera, true, 1.0f, kFrame, true, false},
        {"last positions kept", kMotionVectorsObject, true, 0.0f, kFrame - 1, false, true},
        {"moved by exactly the epsilon: static", kMotionVectorsObject, false, kMovedEpsilon, kFrame, false, false},
        {"moved by twice the epsilon", kMotionVectorsObject, false, 2 * kMovedEpsilon, kFrame, false, true},
        {"moved in an earlier frame: static", kMotionVectorsObject, false, 1.0f, kFrame - 1, false, false},
        {"static with a motion pass", kMotionVectorsObject, false, 0.0f, kFrame, true, true},
        {"static, forced to no motion", kMotionVectorsForceNone, false, 0.0f, kFrame, false, true},
    };
    for (const Case& c : cases)
    {
        RenderNode node{};
        node.rendererData.flags = c.mode << kRendererMotionVectorShift | (c.lastPositions ? kRendererKeepsLastPositions : 0u);
        node.transform.worldMatrix = Matrix4x4f::identity;
        node.transform.prevWorldMatrix = Matrix4x4f::identity;
        node.transform.worldMatrix[12] = c.moved; // the x translation
        node.transform.frameStamp = uint32_t(c.frame);
        EXPECT_EQ(WantsMotionVectorItem(node, kFrame, c.motionPass), c.drawn) << c.what;
    }
}

class MotionVectorSetupTest : public DepthPassTest
{
protected:
    void TearDown() override
    {
        ResetMotionVectorMaterial();
        DepthPassTest::TearDown();
    }
    // The built-in motion-vector shader: `passes` passes, the first for motion vectors when asked.
    void MakeBuiltinShader(int passes, bool motionPass)
    {
        Shader* s = NewShader("Test/MotionVectors");
        for (int i = 0; i < passes; ++i)
        {
            SerializedPass& pass = AddPass(s, "P");
            if (i == 0 && motionPass)
                Tag(pass.m_State.m_Tags, "LightMode", "MotionVectors");
        }
        Parse(s);
        GraphicsSettings* settings = CreateObjectFromCode<GraphicsSettings>();
        made.push_back(settings);
        SetGlobalManager(kGraphicsSettingsSlot, settings);
        settings->GetBuiltinShaderSetting(kBuiltinShaderMotionVectors).m_Shader = s->GetInstanceID();
        device.SetFormatSupported(GraphicsFormat(46), kUsageRender, true);
    }
    MotionVectorSetup Prepare(int32_t depthTextureMode)
    {
        RenderLoopContext* loop = VX_NEW(RenderLoopContext, kMemTempJobAlloc, kMemTempJobAlloc);
        loop->cameraState.m_DepthTextureMode = depthTextureMode;
        const MotionVectorSetup setup = PrepareMotionVectors(*loop);
        loop->Release();
        return setup;
    }
};

TEST_F(MotionVectorSetupTest, TheMotionBitNeedsTheDepthBitAndAThreePassShader)
{
    MakeBuiltinShader(3, true);
    EXPECT_TRUE(SupportsMotionVectors());
    const MotionVectorSetup drawn = Prepare(kDepthTextureDepth | kDepthTextureMotionVectors);
    ASSERT_NE(drawn.material, nullptr);
    made.push_back(drawn.material);
    EXPECT_EQ(drawn.cameraPass, 0);
    EXPECT_EQ(Prepare(kDepthTextureMotionVectors).material, nullptr) << "the motion bit without the depth bit";
    EXPECT_EQ(Prepare(kDepthTextureDepth).material, nullptr);
    device.SetFormatSupported(GraphicsFormat(46), kUsageRender, false);
    EXPECT_FALSE(SupportsMotionVectors()) << "the device cannot render two half channels";
    EXPECT_EQ(Prepare(kDepthTextureDepth | kDepthTextureMotionVectors).material, nullptr);
}

TEST_F(MotionVectorSetupTest, ABuiltinShaderOfTwoPassesOrWithoutAMotionPassDrawsNothing)
{
    MakeBuiltinShader(2, true);
    EXPECT_EQ(Prepare(kDepthTextureDepth | kDepthTextureMotionVectors).material, nullptr);
    MakeBuiltinShader(3, false);
    EXPECT_EQ(Prepare(kDepthTextureDepth | kDepthTextureMotionVectors).material, nullptr);
}
} // namespace
