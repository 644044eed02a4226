#include <utility>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/Tests/ShaderLabTestSupport.h"

namespace
{
class ScriptMapperTest : public ShaderNamesTest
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
        mapper = Make<ScriptMapper>();
        SetGlobalManager(kScriptMapperSlot, mapper);
    }
    void TearDown() override
    {
        SetGlobalManager(kScriptMapperSlot, nullptr);
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            DeleteObjectInternal(*it);
        ShaderNamesTest::TearDown();
    }
    template <class T>
    T* Make()
    {
        T* object = static_cast<T*>(Object::Produce(T::GetTypeStatic(), T::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default));
        made.push_back(object);
        return object;
    }
    // A parsed shader with one pass, so finding it parses nothing.
    Shader* ParsedShader(const char* name)
    {
        Shader* s = Make<Shader>();
        s->GetParsedForm()->m_Name = name;
        s->GetParsedForm()->m_SubShaders.emplace_back().m_Passes.emplace_back();
        s->Parse();
        return s;
    }

    // The test shaders' passes have no programs: without pass states every pass runs.
    ScopedTestHook<IShaderPassStates> noPassStates{gShaderPassStatesHook, nullptr};
    ScriptMapper* mapper = nullptr;
    std::vector<Object*> made;
};
} // namespace

TEST(LegacyShaderNames, TheTableRenamesOldNames)
{
    const struct
    {
        const char* oldName;
        const char* current;
    } cases[] = {
        {"Diffuse", "Legacy Shaders/Diffuse"},
        {"Transparent/Cutout/Bumped Diffuse", "Legacy Shaders/Transparent/Cutout/Bumped Diffuse"},
        {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
        {" Glossy", "Legacy Shaders/Specular"},
        {"RenderFX/Skybox", "Skybox/6 Sided"},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
        {"Glossy", nullptr},
        {"diffuse", nullptr},
        {"Legacy Shaders/Diffuse", nullptr},
    };
    for (const auto& c : cases)
    {
        const char* found = GetLegacyShaderName(c.oldName);
        if (c.current == nullptr)
            EXPECT_EQ(found, nullptr) << c.oldName;
        else
            EXPECT_STREQ(found, c.current) << c.oldName;
    }
}

TEST_F(ScriptMapperTest, TheLaterShaderOfANameWinsUnlessFullyHidden)
{
    Shader* first = ParsedShader("A");
    Shader* second = ParsedShader("A");
    // Entries of one name come in the order of their instance IDs.
    if (second->GetInstanceID() < first->GetInstanceID())
        std::swap(first, second);
    Shader* legacy = ParsedShader("Legacy Shaders/Specular");
    mapper->AddShader(first, "Shared");
    mapper->AddShader(second, "Shared");
    mapper->AddShader(legacy, "Legacy Shaders/Specular");
    EXPECT_EQ(mapper->FindShader("Shared"), second);
    second->SetHideFlags(61);
    EXPECT_EQ(mapper->FindShader("Shared"), first);
    second->SetHideFlags(60);
    EXPECT_EQ(mapper->FindShader("Shared"), second) << "all five bits or none";
    EXPECT_EQ(mapper->FindShader(" Glossy"), legacy);
    EXPECT_EQ(mapper->FindShader("Nothing"), nullptr);
}

TEST_F(ScriptMapperTest, BakedLookupsSearchOnlyTheDependencies)
{
    Shader* listed = ParsedShader("Legacy Shaders/Diffuse");
    Shader* registered = ParsedShader("Only/Registered");
    mapper->AddShader(registered, "Only/Registered");
    dynamic_array<PPtr<Shader>> dependencies(kMemTempAlloc);
    dependencies.push_back(PPtr<Shader>(listed));
    EXPECT_EQ(FindShaderByName("Diffuse", dependencies, true), listed);
    EXPECT_EQ(FindShaderByName("Only/Registered", dependencies, true), nullptr);
    EXPECT_EQ(dependencies.size(), 1u);

    EXPECT_EQ(FindShaderByName("Only/Registered", dependencies, false), registered);
    EXPECT_EQ(FindShaderByName("Only/Registered", dependencies, false), registered);
    ASSERT_EQ(dependencies.size(), 2u) << "recorded once";
    EXPECT_EQ(dependencies[1].GetInstanceID(), registered->GetInstanceID());
}

TEST_F(ScriptMapperTest, AShaderFoundBeforeItsParseIsParsedFirst)
{
    Shader* loaded = Make<Shader>();
    loaded->GetParsedForm()->m_Name = "Late";
    loaded->GetParsedForm()->m_SubShaders.emplace_back().m_Passes.emplace_back();
    loaded->InitAfterLoadOnLoadingThread();
    mapper->AddShader(loaded, "Late");
    dynamic_array<PPtr<Shader>> dependencies(kMemTempAlloc);
    ASSERT_EQ(FindShaderByName("Late", dependencies, false), loaded);
    EXPECT_FALSE(loaded->NeedsParse());
    EXPECT_EQ(loaded->GetParsedForm(), nullptr);
    EXPECT_TRUE(loaded->IsSupported());
}

namespace
{
PPtr<Shader> ShaderID(int32_t id)
{
    PPtr<Shader> p;
    p.SetInstanceID(id);
    return p;
}
} // namespace

TEST_F(ScriptMapperTest, TheStoredFormIsPairsThenTheFlag)
{
    HandLaidBytes stored;
    stored.U32(3);
    stored.U32(31).U32(0).U32(0).Text("Sprites/Default");
    stored.U32(30).U32(0).U32(0).Text("Unlit/Color");
    stored.U32(31).U32(0).U32(0).Text("Dropped"); // the same shader again: the first name stays
    stored.U8(1);
    ScriptMapper* read = Make<ScriptMapper>();
    EXPECT_EQ(ReadDirectBytes(*read, stored.data.data(), stored.data.size()), stored.data.size());
    ASSERT_EQ(read->GetObjectToName().size(), 2u);
    EXPECT_EQ(read->GetObjectToName().at(ShaderID(31)), "Sprites/Default");
    EXPECT_EQ(read->GetObjectToName().at(ShaderID(30)), "Unlit/Color");
    EXPECT_TRUE(read->GetPreloadShaders());

    HandLaidBytes written;
    written.U32(2);
    written.U32(30).U32(0).U32(0).Text("Unlit/Color");
    written.U32(31).U32(0).U32(0).Text("Sprites/Default");
    written.U8(1);
    ExpectBytes(*read, written);
}

TEST_F(ScriptMapperTest, WithoutPreloadingFlagTwoSkipsTheMap)
{
    mapper->AddShader(nullptr, "Kept");
    mapper->SetPreloadShaders(false);
    const dynamic_array<uint8_t> bytes = WriteDirectBytes(*mapper, 2);
    ASSERT_EQ(bytes.size(), 1u);
    EXPECT_EQ(bytes[0], 0);

    // Reading the same way leaves the map as it is.
    const uint8_t flagOnly[] = {1};
    DirectBinaryRead reader(2);
    reader.GetCursor().Init(flagOnly, sizeof(flagOnly));
    reader.Transfer(*mapper, "Base");
    EXPECT_EQ(reader.GetCursor().GetPosition(), 1u);
    EXPECT_EQ(mapper->GetObjectToName().size(), 1u);
    EXPECT_TRUE(mapper->GetPreloadShaders());
    EXPECT_EQ(WriteDirectBytes(*mapper, 2).size(), 4u + 12u + 8u + 1u) << "preloaded: the map is written";
}
