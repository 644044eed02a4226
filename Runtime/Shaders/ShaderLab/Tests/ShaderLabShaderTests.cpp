#include <deque>
#include <optional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/ImmediateModePassCache.h"
#include "Runtime/GfxDevice/IShaders.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/Tests/ShaderLabTestSupport.h"

namespace
{
// Passes named in `unsupported` cannot run; records what the states were asked.
class FakePassStates : public IShaderPassStates
{
public:
    void* CreateRenderState(const SerializedShaderState&, ShaderLabPass&) override { return &created.emplace_back(0); }
    void DestroyRenderState(void*) override { ++destroyed; }
    bool IsPassSupported(const ShaderLabPass& pass, const char*) override
    {
        for (const std::string& name : unsupported)
            if (name == pass.name.c_str())
                return false;
        return true;
    }
    void CollectStatePropertyIds(ShaderLabPass&, const ShaderPropertySheet&, dynamic_array<int32_t>& ids) override { ids.push_back(7); }
    std::vector<std::string> unsupported;
    std::deque<int> created;
    int destroyed = 0;
};

std::vector<Shader*> gInvalidated;
void RecordInvalidation(Shader* shader) { gInvalidated.push_back(shader); }

class ShaderLabShaderTest : public ShaderNamesTest
{
protected:
    void SetUp() override
    {
        ShaderNamesTest::SetUp();
        if (!ObjectRegistryExists())
        {
            InitializeObjectModel();
            AssignTypeIndices();
        }
        states.emplace(gShaderPassStatesHook, &fake);
        mapper = static_cast<ScriptMapper*>(Object::Produce(ScriptMapper::GetTypeStatic(), ScriptMapper::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default));
        SetGlobalManager(kScriptMapperSlot, mapper);
        gInvalidated.clear();
    }
    void TearDown() override
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
        {
            (*it)->CleanupBeforeDestroy();
            DeleteObjectInternal(*it);
        }
        SetGlobalManager(kScriptMapperSlot, nullptr);
        DeleteObjectInternal(mapper);
        states.reset();
        ShaderNamesTest::TearDown();
    }

    // A shader whose stored form the test fills before Parse.
    Shader* NewShader(const char* name, CreationMode mode = CreationMode::Default)
    {
        Shader* s = static_cast<Shader*>(Object::Produce(Shader::GetTypeStatic(), Shader::GetTypeStatic(), 0, kMemBaseObject, mode));
        s->GetParsedForm()->m_Name = name;
        made.push_back(s);
        return s;
    }
    static SerializedSubShader& AddSubShader(Shader* s, int lod = 0)
    {
        SerializedSubShader& sub = s->GetParsedForm()->m_SubShaders.emplace_back();
        sub.m_LOD = lod;
        return sub;
    }
    static SerializedPass& AddPass(SerializedSubShader& sub, const char* name, const char* lightMode = nullptr)
    {
        SerializedPass& pass = sub.m_Passes.emplace_back();
        pass.m_State.m_Name = name;
        if (lightMode != nullptr)
            pass.m_State.m_Tags.tags[kShaderTagLightMode] = ShaderTagRegistry::Intern(lightMode);
        return pass;
    }
    static void Tag(SerializedSubShader& sub, const char* key, const char* value) { sub.m_Tags.tags[ShaderTagRegistry::Intern(key)] = ShaderTagRegistry::Intern(value); }
    static void Parse(Shader* s)
    {
        s->Parse();
        s->AnalyseRuntimeShader();
    }
    void Register(Shader* s, const char* name) { mapper->AddShader(s, name); }
    static int Console(const std::string& text)
    {
        int count = 0;
        for (const CapturedLine& line : console)
            count += line.text.find(text) != std::string::npos;
        return count;
    }
    static std::string PassNames(const ShaderLabSubShader& sub)
    {
        std::string names;
        for (const ShaderLabPass* pass : sub.passes)
            names += std::string(names.empty() ? "" : ",") + pass->name.c_str();
        return names;
    }

    FakePassStates fake;
    std::optional<ScopedTestHook<IShaderPassStates>> states;
    ScriptMapper* mapper = nullptr;
    std::vector<Shader*> made;
};
} // namespace

TEST(ShaderQueueText, NamesAndOffsets)
{
    const struct
    {
        const char* text;
        bool parsed;
        int32_t queue;
    } cases[] = {
        {"Geometry+1", true, 2001},
        {"transparent-100", true, 2900},
        {"AlphaTest", true, 2450},
        {"Background", true, 1000},
        {"OVERLAY", true, 4000},
        {"Geometry 5x", true, 2005},
        {"GeometryX", false, 0},
        {"Opaque", false, 0},
    };
    for (const auto& c : cases)
    {
        int32_t queue = -7;
        EXPECT_EQ(ParseShaderQueue(c.text, queue), c.parsed) << c.text;
        EXPECT_EQ(queue, c.parsed ? c.queue : -7) << c.text;
    }
}

TEST_F(ShaderLabShaderTest, ParsingBuildsPassesTagsQueueAndShadowCaster)
{
    Shader* s = NewShader("Test/Lit");
    SerializedSubShader& sub = AddSubShader(s);
    Tag(sub, "Queue", "Transparent-100");
    Tag(sub, "IgnoreProjector", "true");
    AddPass(sub, "Base", "ForwardBase");
    AddPass(sub, "Caster", "ShadowCaster");
    SerializedPass& lit = AddPass(sub, "Old");
    lit.m_State.lighting = true;
    SerializedPass& grab = sub.m_Passes.emplace_back();
    grab.m_Type = kSerializedPassGrab;
    grab.m_Name = "Grab";
    grab.m_TextureName = "_Behind";
    s->GetParsedForm()->m_PropInfo.m_Props.emplace_back().m_Name = "_Glossiness";
    s->GetParsedForm()->m_PropInfo.m_Props.back().m_Type = kSerializedPropertyFloat;
    s->GetParsedForm()->m_PropInfo.m_Props.back().m_DefValue[0] = 0.5f;
    Parse(s);

    EXPECT_TRUE(s->IsSupported());
    EXPECT_EQ(s->GetParsedForm(), nullptr) << "the stored form goes with parsing";
    EXPECT_STREQ(s->GetName(), "Test/Lit");
    const ShaderLabShader& shader = *s->GetShaderLabShader();
    ASSERT_EQ(shader.subShaders.size(), 1u);
    const ShaderLabSubShader& built = *shader.subShaders[0];
    EXPECT_EQ(PassNames(built), "Base,Caster,Old,Grab");
    EXPECT_EQ(built.passes[2]->tags.at(kShaderTagLightMode), kShaderTagVertex) << "lighting on and no light mode";
    EXPECT_EQ(built.passes[3]->kind, kShaderLabPassGrab);
    EXPECT_EQ(built.passes[3]->grabTextureName, ResolveFastPropertyName("_Behind").index);
    EXPECT_EQ(built.FindLightModePass(gLightModeTags[kLightModeShadowCaster]), 1);
    EXPECT_EQ(built.shadowCasterPass, 1);
    EXPECT_EQ(built.pathMask, (1u << 0) | (1u << 2)) << "Vertex and ForwardBase";
    EXPECT_TRUE(built.hasLitPasses);
    EXPECT_EQ(shader.renderQueue, 2900);
    EXPECT_TRUE(shader.ignoreProjector);
    EXPECT_EQ(s->GetShadowCasterPass(), built.passes[1]);
    EXPECT_EQ(s->GetShadowCasterPassIndex(), 1);
    int32_t index = -1;
    EXPECT_EQ(s->GetShadowCasterPass(0, index), built.passes[1]);
    EXPECT_EQ(index, 1);
    EXPECT_GE(shader.defaultProperties->FindFloatPropertyOffset(ResolveFastPropertyName("_Glossiness")), 0);
    EXPECT_EQ(shader.statePropertyIds.size(), 4u) << "one id per pass from the fake states";
    EXPECT_EQ(built.batch.status, kBatchCompatible) << "the layout analysis ran over the sub-shader";
    EXPECT_TRUE(s->GetLayoutResults().hasBatchCompatibleSubShader);
}

TEST_F(ShaderLabShaderTest, UndefinedQueueIsAnErrorAndKeepsTheDefault)
{
    Shader* s = NewShader("Test/Queue");
    SerializedSubShader& sub = AddSubShader(s);
    Tag(sub, "Queue", "GeometryLate");
    AddPass(sub, "P");
    Parse(s);
    EXPECT_EQ(s->GetShaderLabShader()->renderQueue, 2000);
    EXPECT_EQ(CountLogged("Shader Test/Queue uses undefined Queue: 'GeometryLate'"), 2) << "once for the sub-shader, once for the shader";
}

TEST_F(ShaderLabShaderTest, ActiveSubShaderHonoursLodAndRenderPipeline)
{
    Shader* s = NewShader("Test/Lod");
    AddPass(AddSubShader(s, 600), "High", "ForwardBase");
    SerializedSubShader& srp = AddSubShader(s, 100);
    Tag(srp, "RenderPipeline", "Fancy");
    AddPass(srp, "Srp", "ForwardBase");
    AddPass(AddSubShader(s, 200), "Low", "PrepassBase");
    AddPass(AddSubShader(s, 100), "Later", "ForwardBase");
    Parse(s);
    ShaderLabShader& shader = *s->GetShaderLabShader();
    EXPECT_EQ(shader.activeSubShader, 0);
    EXPECT_EQ(shader.bestSubShader[2], 0);
    EXPECT_EQ(shader.bestSubShader[3], -1) << "path 2 chose an earlier sub-shader";

    shader.maximumLOD = 300;
    AnalyseShaderLabShader(shader, "Test/Lod");
    EXPECT_EQ(shader.activeSubShader, 2) << "the pipeline's sub-shader never qualifies without that pipeline";
    EXPECT_EQ(shader.bestSubShader[3], 2);
    EXPECT_EQ(shader.bestSubShader[2], 3) << "only earlier paths can drop a choice";

    shader.maximumLOD = 50;
    AnalyseShaderLabShader(shader, "Test/Lod");
    EXPECT_EQ(shader.activeSubShader, 0);
    for (int p = 0; p < kRenderPathCount; ++p)
        EXPECT_EQ(shader.bestSubShader[p], -1) << p;
}

TEST_F(ShaderLabShaderTest, FallbacksAppendSharedCopies)
{
    Shader* base = NewShader("Test/Base");
    SerializedSubShader& baseSub = AddSubShader(base, 150);
    Tag(baseSub, "Queue", "Overlay");
    AddPass(baseSub, "Only", "ShadowCaster");
    Parse(base);
    Register(base, "Test/Base");

    Shader* s = NewShader("Test/Top");
    AddPass(AddSubShader(s), "Own");
    s->GetParsedForm()->m_FallbackName = "Test/Base";
    Parse(s);
    const ShaderLabShader& shader = *s->GetShaderLabShader();
    ASSERT_EQ(shader.subShaders.size(), 2u);
    const ShaderLabSubShader& copy = *shader.subShaders[1];
    EXPECT_TRUE(copy.fallbackCopy);
    EXPECT_FALSE(shader.subShaders[0]->fallbackCopy);
    EXPECT_EQ(copy.passes[0], base->GetShaderLabShader()->subShaders[0]->passes[0]);
    EXPECT_EQ(copy.passes[0]->GetRefCount(), 2);
    EXPECT_EQ(copy.lod, 150);
    EXPECT_EQ(copy.renderQueue, 4000) << "the copy keeps its tags, so analysis gives it its queue again";
    ASSERT_EQ(s->GetDependencies().size(), 1u);
    EXPECT_EQ(s->GetDependencies()[0].GetInstanceID(), base->GetInstanceID());

    Shader* self = NewShader("Test/Self");
    AddPass(AddSubShader(self), "P");
    self->GetParsedForm()->m_FallbackName = "Test/Self";
    Shader* missing = NewShader("Test/Missing");
    AddPass(AddSubShader(missing), "P");
    missing->GetParsedForm()->m_FallbackName = "Nowhere";
    console.clear();
    Parse(self);
    Parse(missing);
    EXPECT_EQ(self->GetShaderLabShader()->subShaders.size(), 1u);
    EXPECT_EQ(Console("fallback"), 1);
    EXPECT_EQ(Console("Shader 'Test/Missing': fallback shader 'Nowhere' not found"), 1);
}

TEST_F(ShaderLabShaderTest, UsePassReferencesMatchIgnoringCaseOrDropTheSubShader)
{
    Shader* lib = NewShader("Lib/Passes");
    SerializedSubShader& libSub = AddSubShader(lib);
    AddPass(libSub, "Outline");
    AddPass(libSub, "outline");
    AddPass(libSub, "Other");
    Parse(lib);
    Register(lib, "Lib/Passes");

    Shader* s = NewShader("Test/Use");
    auto useSub = [&](const std::string& name) {
        SerializedSubShader& sub = AddSubShader(s);
        AddPass(sub, "Own");
        SerializedPass& use = sub.m_Passes.emplace_back();
        use.m_Type = kSerializedPassUse;
        use.m_UseName = name;
    };
    useSub("Lib/Passes/OUTLINE");
    useSub("NoSlash");
    useSub("/Outline");
    useSub("Lib/Passes/Nothing");
    const std::string longName = std::string(300, 'x').append("/Outline"); // longer than a shader name can be
    useSub(longName);
    Parse(s);
    ASSERT_EQ(s->GetShaderLabShader()->subShaders.size(), 1u);
    EXPECT_EQ(PassNames(*s->GetShaderLabShader()->subShaders[0]), "Own,Outline,outline");
    EXPECT_EQ(lib->GetShaderLabShader()->subShaders[0]->passes[0]->GetRefCount(), 2);
}

TEST_F(ShaderLabShaderTest, UnsupportedPassesAndSubShadersAreRemoved)
{
    Shader* s = NewShader("Test/Support");
    // A pass without a light mode that cannot run takes its whole sub-shader.
    SerializedSubShader& first = AddSubShader(s);
    AddPass(first, "Plain");
    AddPass(first, "Fine", "ForwardBase");
    // An unsupported ForwardAdd pass takes the other passes of its rendering path too.
    SerializedSubShader& second = AddSubShader(s);
    AddPass(second, "FwdBase", "ForwardBase");
    AddPass(second, "FwdAdd", "ForwardAdd");
    AddPass(second, "Caster", "ShadowCaster");
    // A grab pass alone is no sub-shader.
    SerializedSubShader& third = AddSubShader(s);
    AddPass(third, "Gone", "Meta");
    SerializedPass& grab = third.m_Passes.emplace_back();
    grab.m_Type = kSerializedPassGrab;
    // Deferred passes are not built without deferred shading.
    AddPass(AddSubShader(s), "Deferred", "Deferred");
    fake.unsupported = {"Plain", "FwdAdd", "Gone"};
    Parse(s);
    ASSERT_EQ(s->GetShaderLabShader()->subShaders.size(), 1u);
    const ShaderLabSubShader& kept = *s->GetShaderLabShader()->subShaders[0];
    EXPECT_EQ(PassNames(kept), "Caster");
    EXPECT_EQ(kept.shadowCasterPass, 0) << "the table was rebuilt";
    EXPECT_EQ(Console("Unsupported: 'Test/Support' - All passes removed"), 2);
    EXPECT_EQ(fake.destroyed, int(fake.created.size()) - 1) << "every removed pass let go of its state";
}

TEST_F(ShaderLabShaderTest, AShaderWithNothingUsableFallsBackToTheDefault)
{
    Shader* error = NewShader("Hidden/Error");
    AddPass(AddSubShader(error), "E");
    Parse(error);
    SetDefaultShaderLabShader(error->GetShaderLabShader());

    Shader* s = NewShader("Test/Broken");
    AddPass(AddSubShader(s), "Bad");
    fake.unsupported = {"Bad"};
    Parse(s);
    EXPECT_FALSE(s->IsSupported());
    EXPECT_EQ(s->GetShaderLabShader(), error->GetShaderLabShader());
    EXPECT_EQ(Console("Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)"), 1);
    EXPECT_EQ(Console("Unsupported: 'Test/Broken' - Setting to default shader."), 1);

    Shader* quiet = NewShader("Test/Quiet");
    quiet->GetParsedForm()->m_DisableNoSubshadersMessage = true;
    Parse(quiet);
    EXPECT_EQ(Console("Shader is not supported on this GPU"), 1);
    // The error shader owns the default form; the others only point at it.
    s->ForgetRuntimeShader();
    quiet->ForgetRuntimeShader();
    SetDefaultShaderLabShader(nullptr);
}

// The frame's shader-error step reaches the shader system through the player's slot, which
// the shader system fills at start-up: the pending resets run there.
TEST_F(ShaderLabShaderTest, TheFramesShaderErrorStepRunsThePendingResets)
{
    StartEngineParts();
    IShaders* shaders = gShaders.Get();
    ASSERT_NE(shaders, nullptr);
    Shader* handled = NewShader("Test/Handled");
    AddPass(AddSubShader(handled), "P");
    Parse(handled);
    ASSERT_NE(handled->GetShaderLabShader(), nullptr);
    MarkShaderForReset(handled);
    shaders->HandleErrors();
    EXPECT_EQ(handled->GetShaderLabShader(), nullptr) << "back on the default, null without an error shader";
}

TEST_F(ShaderLabShaderTest, PendingResetsPutShadersBackOnTheDefault)
{
    ScopedTestHook<void(Shader*)> invalidate(gInvalidateShaderReferencesHook, &RecordInvalidation);
    ProcessPendingShaderResets();
    EXPECT_TRUE(gInvalidated.empty()) << "nothing pending touches no material";

    Shader* reset = NewShader("Test/Reset");
    AddPass(AddSubShader(reset), "P", "ShadowCaster");
    Shader* recheck = NewShader("Test/Recheck");
    AddPass(AddSubShader(recheck), "A");
    AddPass(AddSubShader(recheck), "B");
    Parse(reset);
    Parse(recheck);
    MarkShaderForReset(reset);
    MarkShaderForRecheck(recheck);
    MarkShaderForReset(nullptr);
    fake.unsupported = {"A"};
    ProcessPendingShaderResets();
    EXPECT_EQ(reset->GetShaderLabShader(), nullptr) << "no error shader loaded: the default is null";
    EXPECT_EQ(reset->GetShadowCasterPass(), nullptr);
    ASSERT_NE(recheck->GetShaderLabShader(), nullptr);
    EXPECT_EQ(recheck->GetShaderLabShader()->subShaders.size(), 1u);
    EXPECT_EQ(recheck->GetShaderLabShader()->removedSubShaders.size(), 1u) << "kept until the shader goes";
    ASSERT_EQ(gInvalidated.size(), 1u);
    EXPECT_EQ(gInvalidated[0], nullptr);

    fake.unsupported = {"B"};
    MarkShaderForRecheck(recheck);
    ProcessPendingShaderResets();
    EXPECT_EQ(recheck->GetShaderLabShader(), nullptr) << "nothing left: reset as well";

    recheck->CleanupBeforeDestroy();
    ASSERT_EQ(gInvalidated.size(), 3u);
    EXPECT_EQ(gInvalidated[2], recheck) << "materials let go of a shader being destroyed";
}

TEST_F(ShaderLabShaderTest, NewShadersShareTheDefaultUntilTheyAreParsed)
{
    Shader* empty = NewShader("");
    EXPECT_EQ(empty->GetShaderLabShader(), nullptr) << "no error shader yet";
    EXPECT_EQ(empty->GetShadowCasterPass(), nullptr);
    EXPECT_EQ(empty->GetLayoutResults().perMaterialSize, -1);
    EXPECT_TRUE(empty->GetParsedForm()->m_SubShaders.empty());

    Shader* error = NewShader("Hidden/Error");
    SerializedSubShader& sub = AddSubShader(error);
    AddPass(sub, "Base", "ForwardBase");
    AddPass(sub, "Caster", "ShadowCaster");
    Parse(error);
    SetDefaultShaderLabShader(error->GetShaderLabShader());

    Shader* shader = NewShader("Main");
    EXPECT_EQ(shader->GetShaderLabShader(), error->GetShaderLabShader());
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(shader->GetShadowCasterPass(), error->GetShaderLabShader()->GetPass(0, 1));
    EXPECT_EQ(shader->GetShadowCasterPassIndex(), 1);

    // The loading thread's shaders wait for their own form.
    Shader* loaded = NewShader("Loaded", CreationMode::DeferredRegistration);
    EXPECT_EQ(loaded->GetShadowCasterPass(), nullptr);
    loaded->InitAfterLoadOnLoadingThread();
    EXPECT_EQ(loaded->GetShaderLabShader(), nullptr);
    EXPECT_TRUE(loaded->NeedsParse());
    AddPass(AddSubShader(loaded), "Own");
    loaded->InitAfterLoad(0);
    EXPECT_TRUE(loaded->IsSupported());
    EXPECT_FALSE(loaded->NeedsParse());

    shader->ForgetRuntimeShader();
    SetDefaultShaderLabShader(nullptr);
}

TEST_F(ShaderLabShaderTest, AnalysisSetsPathFlagsAndTagQueries)
{
    Shader* s = NewShader("Test/Flags");
    SerializedSubShader& forward = AddSubShader(s);
    Tag(forward, "DisableBatching", "LodFading");
    Tag(forward, "ForceNoShadowCasting", "true");
    SerializedPass& base = AddPass(forward, "Base", "ForwardBase");
    base.m_State.m_Tags.tags[kShaderTagPassFlags] = ShaderTagRegistry::Intern("OnlyDirectional");
    SerializedPass& add = AddPass(forward, "Add", "ForwardAdd");
    add.m_State.m_Tags.tags[kShaderTagShadowSupport] = kShaderTagTrue;
    SerializedSubShader& always = AddSubShader(s);
    Tag(always, "Queue", "Geometry+1");
    Tag(always, "RenderType", "Opaque");
    AddPass(always, "Plain");
    AddPass(always, "Caster", "ShadowCaster");
    Parse(s);

    const ShaderLabShader& shader = *s->GetShaderLabShader();
    const ShaderLabSubShader& first = *shader.subShaders[0];
    const ShaderLabSubShader& second = *shader.subShaders[1];
    EXPECT_TRUE(first.forwardBaseOnlyDirectional);
    EXPECT_TRUE(first.hasForwardAddPass);
    EXPECT_TRUE(first.forwardAddSupportsShadows);
    EXPECT_FALSE(first.castsShadows);
    EXPECT_EQ(shader.disableBatching, 2);
    EXPECT_EQ(second.pathMask, 5u) << "only ALWAYS passes stand for paths 0 and 2";
    EXPECT_FALSE(second.hasLitPasses);
    EXPECT_TRUE(shader.hasLitPasses);
    EXPECT_EQ(shader.GetSubShaderQueue(0), 2000) << "no tag: the shader's";
    EXPECT_EQ(shader.GetSubShaderQueue(1), 2001);

    const ShaderTag renderType = ShaderTagRegistry::Intern("RenderType");
    EXPECT_EQ(shader.FindSubShaderWithTag(renderType, ShaderTagRegistry::Intern("Opaque")), 1);
    EXPECT_EQ(shader.FindSubShaderWithTag(renderType, ShaderTagRegistry::Intern("Other")), -1);
    EXPECT_EQ(shader.FindTagValue(renderType, true), 0) << "the active sub-shader has none";
    EXPECT_EQ(shader.FindTagValue(renderType, false), ShaderTagRegistry::Intern("Opaque"));

    int32_t index = -1;
    EXPECT_EQ(s->GetShadowCasterPass(0, index), nullptr) << "the sub-shader casts no shadows";
    EXPECT_EQ(index, 0);
    EXPECT_EQ(s->GetShadowCasterPass(1, index), second.passes[1]);
    EXPECT_EQ(index, 1);
}

TEST_F(ShaderLabShaderTest, MissingDependenciesAreReported)
{
    Shader* s = NewShader("Test/Deps");
    AddPass(AddSubShader(s), "P");
    s->GetParsedForm()->m_Dependencies.emplace_back();
    s->GetParsedForm()->m_Dependencies.back().from = "BaseMapShader";
    s->GetParsedForm()->m_Dependencies.back().to = "Hidden/Absent";
    Parse(s);
    EXPECT_TRUE(s->IsSupported());
    EXPECT_EQ(Console("Shader 'Test/Deps': dependency 'BaseMapShader' shader 'Hidden/Absent' not found"), 1);
    ASSERT_EQ(s->GetShaderLabShader()->dependencies.size(), 1u);
    EXPECT_EQ(s->GetShaderLabShader()->dependencies[0].second, "Hidden/Absent");
}

TEST_F(ShaderLabShaderTest, DefaultColoursAreMarkedForLinearSpaceByTheirFlags)
{
    const struct
    {
        const char* name;
        int32_t type;
        uint32_t flags;
        bool converted;
    } cases[] = {
        {"_Plain", kSerializedPropertyColor, 0, true},
        {"_Gamma", kSerializedPropertyColor, 0x10, false},
        {"_Forced", kSerializedPropertyColor, 0x30, true},
        {"_Vector", kSerializedPropertyVector, 0, false},
        {"_ForcedVector", kSerializedPropertyVector, 0x20, true},
    };
    Shader* s = NewShader("Test/Props");
    AddPass(AddSubShader(s), "P");
    for (const auto& c : cases)
    {
        SerializedProperty& p = s->GetParsedForm()->m_PropInfo.m_Props.emplace_back();
        p.m_Name = c.name;
        p.m_Type = c.type;
        p.m_Flags = c.flags;
        p.m_DefValue[0] = 0.5f;
    }
    SerializedProperty& texture = s->GetParsedForm()->m_PropInfo.m_Props.emplace_back();
    texture.m_Name = "_MainTex";
    texture.m_Type = kSerializedPropertyTexture;
    texture.m_DefTexture.m_DefaultName = "bump";
    texture.m_DefTexture.m_TexDim = kTexDimCube;
    SerializedProperty& unnamed = s->GetParsedForm()->m_PropInfo.m_Props.emplace_back();
    unnamed.m_Name = "_Detail";
    unnamed.m_Type = kSerializedPropertyTexture;
    Parse(s);
    const ShaderPropertySheet& sheet = *s->GetShaderLabShader()->defaultProperties;
    for (const auto& c : cases)
    {
        const int index = sheet.FindVectorPropertyIndex(ResolveFastPropertyName(c.name));
        ASSERT_GE(index, 0) << c.name;
        EXPECT_EQ((sheet.GetDescriptor(index) & kSheetColorFlag) != 0, c.converted) << c.name;
    }
    // A texture default keeps its declared dimension and default texture ("bump" is built-in
    // texture 9), unbound, with its scale and offset companion from the start.
    const int mainTex = sheet.FindTexturePropertyOffset(ResolveFastPropertyName("_MainTex"));
    ASSERT_GE(mainTex, 0);
    const TexturePropertyValue& value = sheet.GetValueAt<TexturePropertyValue>(mainTex);
    EXPECT_EQ(value.declaredDimension, kTexDimCube);
    EXPECT_EQ(uint32_t(value.defaultTexture.index), 0xC0000009u);
    EXPECT_EQ(value.textureID.m_ID, 0u);
    const int scaleOffset = sheet.FindVectorPropertyIndex(ResolveFastPropertyName("_MainTex_ST"));
    ASSERT_GE(scaleOffset, 0);
    EXPECT_EQ(sheet.GetValueAt<Vector4f>(sheet.GetValueOffset(scaleOffset)), Vector4f(1, 1, 0, 0));
    const int detail = sheet.FindTexturePropertyOffset(ResolveFastPropertyName("_Detail"));
    ASSERT_GE(detail, 0);
    EXPECT_EQ(sheet.GetValueAt<TexturePropertyValue>(detail).declaredDimension, kTexDimAny);
    EXPECT_EQ(sheet.GetValueAt<TexturePropertyValue>(detail).defaultTexture.index, -1);
}

TEST_F(ShaderLabShaderTest, LosingTheRuntimeFormClearsTheImmediateModePass)
{
    Shader* s = NewShader("Test/Immediate");
    Shader* other = NewShader("Test/Other");
    AddPass(AddSubShader(s), "P");
    Parse(s);
    ImmediateModePassCache& cache = GetImmediateModePassCache();
    cache = {other->GetInstanceID(), 3};
    s->ResetToDefaultShader();
    EXPECT_EQ(cache.passResult, 3) << "another shader's pass stays";
    cache.shaderInstanceID = s->GetInstanceID();
    s->CleanupBeforeDestroy();
    EXPECT_EQ(cache.passResult, -1);
    cache = {};
}
