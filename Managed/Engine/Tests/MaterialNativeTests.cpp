#include "Managed/Engine/Material.h"
#include "Managed/Engine/Texture2D.h"
#include "Managed/Engine/Tests/EngineNativeTestSupport.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Shaders/ShaderLab/Material.h"

using namespace managedtests;

namespace
{
vexrt::String* S(const char* text) { return vexrt::NewStringUTF8(text); }

class MaterialOnEngineNatives : public EngineNativeTest
{
protected:
    VexalEngine::Material* material = Bound<VexalEngine::Material, ::Material>();
};
} // namespace

TEST_F(MaterialOnEngineNatives, ValuesSetByNameOrIdReadBackAsTheyAreKept)
{
    using VexalEngine::Color;
    using VexalEngine::Vector4;
    // A vector is kept as a colour and an int as a float.
    material->SetVector(S("_Tint"), Vector4{1, 2, 3, 4});
    const Color tint = material->GetColor(S("_Tint"));
    EXPECT_EQ((std::vector<float>{tint.r, tint.g, tint.b, tint.a}), (std::vector<float>{1, 2, 3, 4}));
    material->SetInt(S("_Steps"), 3);
    EXPECT_EQ(material->GetFloat(S("_Steps")), 3.0f);
    material->SetFloat(VexalEngine::Shader::PropertyToID(S("_Steps")), 0.5f);
    EXPECT_EQ(material->GetFloat(S("_Steps")), 0.5f);
    EXPECT_TRUE(material->HasProperty(S("_Tint")));
    EXPECT_FALSE(material->HasProperty(S("_Missing")));
    material->set_color(Color::Make(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(material->GetColor(S("_Color")).g, 0.5f);
}

TEST_F(MaterialOnEngineNatives, TexturesComeBackAsTheirWrappersWithTheirScaleAndOffset)
{
    // As a material whose shader declares the texture keeps it.
    static_cast<::Material*>(material->GetCachedPtr())->GetSavedProperties().m_TexEnvs[FastPropertyName(VexalEngine::Shader::PropertyToID(S("_MainTex")))];
    auto* texture = Bound<VexalEngine::Texture2D, ::Texture2D>();
    material->SetTexture(S("_MainTex"), texture);
    EXPECT_EQ(material->get_mainTexture(), texture);
    material->set_mainTextureScale(VexalEngine::Vector2{2, 3});
    material->set_mainTextureOffset(VexalEngine::Vector2{0.5f, 0.25f});
    EXPECT_EQ(material->get_mainTextureScale().y, 3.0f);
    EXPECT_EQ(material->get_mainTextureOffset().x, 0.5f);
    EXPECT_EQ(material->get_mainTextureScale().x, 2.0f); // the offset left the scale alone
    material->SetTexture(S("_MainTex"), nullptr);
    EXPECT_EQ(material->get_mainTexture(), nullptr);
}
