#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include <optional>

struct RuntimeShader
{
    // subshader -> pass -> LIGHTMODE tag (empty: no tag)
    std::vector<std::vector<std::string>> lightModes;
    std::vector<std::vector<RuntimeShaderPass*>> passes;
    int resolveCalls = 0;
};

namespace
{
class FakeShaderSystem : public IShaderSystem
{
public:
    RuntimeShader* GetDefaultRuntimeShader() override { return defaultShader; }
    void ResolveActiveSubShaders(RuntimeShader& shader) override { ++shader.resolveCalls; }
    int GetSubShaderCount(const RuntimeShader& shader) override { return int(shader.lightModes.size()); }
    int GetPassCount(const RuntimeShader& shader, int s) override { return int(shader.lightModes[s].size()); }
    RuntimeShaderPass* GetPass(RuntimeShader& shader, int s, int p) override { return shader.passes[s][p]; }
    const char* GetPassTag(const RuntimeShader& shader, int s, int p, const char* tag) override
    {
        const std::string& value = shader.lightModes[s][p];
        return std::string(tag) == "LIGHTMODE" && !value.empty() ? value.c_str() : nullptr;
    }
    RuntimeShader* defaultShader = nullptr;
};

class ShaderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!ObjectRegistryExists())
        {
            InitializeObjectModel();
            AssignTypeIndices();
        }
        installed.emplace(gShaderSystem, &system);
    }
    void TearDown() override
    {
        installed.reset();
        for (Shader* s : made)
            DeleteObjectInternal(s);
    }
    Shader* Make(CreationMode mode)
    {
        Shader* s = static_cast<Shader*>(Object::Produce(Shader::GetTypeStatic(), Shader::GetTypeStatic(), 0, kMemBaseObject, mode));
        made.push_back(s);
        return s;
    }
    FakeShaderSystem system;
    std::optional<ScopedSlotInstall<IShaderSystem>> installed;
    std::vector<Shader*> made;
};
} // namespace

TEST_F(ShaderTest, BeforeTheErrorShaderExistsEverythingIsEmpty)
{
    Shader* shader = Make(CreationMode::Default);
    EXPECT_EQ(shader->GetRuntimeShader(), nullptr);
    EXPECT_EQ(shader->GetShadowCasterPass(), nullptr);
    EXPECT_EQ(shader->GetShadowCasterPassIndex(), 0);
    EXPECT_EQ(shader->GetLayoutResults().materialTextureCount, 0);
    EXPECT_EQ(shader->GetLayoutResults().perMaterialSize, -1);
    EXPECT_TRUE(shader->GetLayoutResults().perMaterialLayout.empty());
    EXPECT_TRUE(shader->GetDecompressedBlob().empty());
    ASSERT_NE(shader->GetParsedForm(), nullptr);
    EXPECT_TRUE(shader->GetParsedForm()->m_SubShaders.empty());
    EXPECT_TRUE(shader->GetParsedForm()->m_Name.empty());
    EXPECT_FALSE(shader->GetParsedForm()->m_DisableNoSubshadersMessage);
}

TEST_F(ShaderTest, MainThreadShadersShareTheDefaultAndFindTheFirstShadowCaster)
{
    RuntimeShaderPass* const second = reinterpret_cast<RuntimeShaderPass*>(uintptr_t(0x20));
    RuntimeShaderPass* const later = reinterpret_cast<RuntimeShaderPass*>(uintptr_t(0x30));
    RuntimeShader error;
    error.lightModes = {{"FORWARDBASE"}, {"", "SHADOWCASTER", "SHADOWCASTER"}, {"SHADOWCASTER"}};
    error.passes = {{nullptr}, {nullptr, second, nullptr}, {later}};
    system.defaultShader = &error;

    Shader* shader = Make(CreationMode::Default);
    EXPECT_EQ(shader->GetRuntimeShader(), &error);
    EXPECT_EQ(error.resolveCalls, 1);
    EXPECT_EQ(shader->GetShadowCasterPass(), second);
    EXPECT_EQ(shader->GetShadowCasterPassIndex(), 1) << "index within its subshader";

    // The loading thread's shaders wait for their runtime form.
    Shader* loaded = Make(CreationMode::DeferredRegistration);
    EXPECT_EQ(loaded->GetRuntimeShader(), &error);
    EXPECT_EQ(error.resolveCalls, 1);
    EXPECT_EQ(loaded->GetShadowCasterPass(), nullptr);

    error.lightModes = {{"FORWARDBASE"}};
    error.passes = {{nullptr}};
    shader->ResolveActivePasses();
    EXPECT_EQ(shader->GetShadowCasterPass(), nullptr);
    EXPECT_EQ(shader->GetShadowCasterPassIndex(), 0);
}
