#include <functional>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Graphics/Quality/QualitySettingsBindings.h"
#include "Runtime/Graphics/TextureClasses/TextureBindings.h"
#include "Runtime/Graphics/TextureClasses/Tests/TextureTestSupport.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Tests/FakeEngineAssemblies.h"

namespace
{
// The class of what a call raised into managed code, or empty.
std::string Raised(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const vexrt::ManagedException& e)
    {
        vexrt::Class* klass = e.Get()->GetClass();
        return std::string(klass->namespaze) + "." + klass->name;
    }
    return "";
}

class TextureBindingsTest : public TextureDeviceTest
{
protected:
    Texture2D* texture = nullptr;
    ScriptingObjectPtr self = nullptr;
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        texture = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
        self = Scripting::ConnectScriptingWrapperToObject(vexrt::New<fakeengine::EngineObject>(), texture);
        device.ClearLog();
    }
    void TearDown() override
    {
        if (texture != nullptr)
            DeleteObjectInternal(texture);
        TextureDeviceTest::TearDown();
    }
    static size_t TextureCount()
    {
        dynamic_array<Object*> textures;
        FindObjectsOfType(Texture2D::GetTypeStatic(), textures, false);
        return textures.size();
    }
};
} // namespace

TEST_F(TextureBindingsTest, SettersStoreTheValueAndReapplyOnlyOnChange)
{
    TextureBindings::set_filterMode(self, kTexFilterNearest);
    TextureBindings::set_filterMode(self, kTexFilterNearest);
    EXPECT_EQ(texture->GetSettings().m_FilterMode, kTexFilterNearest);
    EXPECT_EQ(device.Count("SetTextureParams"), 1);
    TextureBindings::set_wrapMode(self, kTexWrapClamp);
    EXPECT_EQ(texture->GetSettings().m_WrapU, kTexWrapClamp);
    EXPECT_EQ(texture->GetSettings().m_WrapV, kTexWrapClamp);
    EXPECT_EQ(texture->GetSettings().m_WrapW, kTexWrapClamp);
    TextureBindings::set_wrapMode(self, kTexWrapClamp);
    EXPECT_EQ(device.Count("SetTextureParams"), 2);
    TextureBindings::set_anisoLevel(self, 7);
    EXPECT_EQ(texture->GetSettings().m_Aniso, 7);
    EXPECT_EQ(device.Count("SetTextureParams"), 3);
}

TEST_F(TextureBindingsTest, ANullOrDestroyedTextureRaisesNullReference)
{
    ScriptingObjectPtr destroyed = vexrt::New<fakeengine::EngineObject>();
    for (ScriptingObjectPtr receiver : {ScriptingObjectPtr(nullptr), destroyed})
    {
        const std::function<void()> calls[] = {
            [&] { TextureBindings::set_filterMode(receiver, 0); },
            [&] { TextureBindings::set_wrapMode(receiver, 1); },
            [&] { TextureBindings::set_anisoLevel(receiver, 2); },
            [&] { Texture2DBindings::ApplyImpl(receiver, 1, 0); },
        };
        for (const auto& call : calls)
            EXPECT_EQ(Raised(call), "System.NullReferenceException");
    }
    EXPECT_EQ(device.Count("SetTextureParams") + device.Count("UploadTexture2D"), 0);
}

TEST_F(TextureBindingsTest, ApplyUploadsAndCanDropTheCPUCopy)
{
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
    device.ClearLog();
    Texture2DBindings::ApplyImpl(self, 0, 0);
    EXPECT_EQ(device.Count("UploadTexture2D"), 1);
    EXPECT_TRUE(texture->IsReadable());
    Texture2DBindings::ApplyImpl(self, 0, 1);
    EXPECT_EQ(device.Count("UploadTexture2D"), 2);
    EXPECT_FALSE(texture->IsReadable());
    EXPECT_EQ(texture->GetImageData(), nullptr);
}

TEST_F(TextureBindingsTest, ScriptCreationBindsTheWrapperOrLeavesNoTexture)
{
    ScriptingObjectPtr wrapper = vexrt::New<fakeengine::EngineObject>();
    ASSERT_TRUE(Texture2DScripting::Create(wrapper, 8, 4, kFormatR8G8B8A8_SRGB, kTextureCreateMipmaps, nullptr));
    Texture2D* made = static_cast<Texture2D*>(GetCachedPtrFromScriptingWrapper(wrapper));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetDataWidth(), 8);
    EXPECT_EQ(made->GetDataHeight(), 4);
    EXPECT_EQ(made->GetTextureFormat(), kTexFormatRGBA32);
    EXPECT_EQ(made->GetStoredColorSpace(), 1) << "an sRGB graphics format";
    EXPECT_EQ(made->GetMipmapCount(), 4) << "mip count -1 with mipmaps asks for the full chain";
    DeleteObjectInternal(made);

    ScriptingObjectPtr linear = vexrt::New<fakeengine::EngineObject>();
    ASSERT_TRUE(Texture2DScripting::Create(linear, 2, 2, kFormatR8G8B8A8_UNorm, 0, nullptr));
    made = static_cast<Texture2D*>(GetCachedPtrFromScriptingWrapper(linear));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetStoredColorSpace(), 0);
    DeleteObjectInternal(made);

    ScopedLogCapture log;
    const size_t before = TextureCount();
    ScriptingObjectPtr refused = vexrt::New<fakeengine::EngineObject>();
    EXPECT_FALSE(Texture2DScripting::Create(refused, 16385, 4, kFormatR8G8B8A8_UNorm, 0, nullptr));
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(refused), nullptr);
    EXPECT_EQ(TextureCount(), before) << "the half-made texture is gone";
    EXPECT_EQ(log.Count("Texture has out of range width / height"), 1);
}

TEST(TextureInternalCalls, TheLibrarysCallsAreInTheMergedListWithTheirRoutines)
{
    const struct
    {
        const char* name;
        const void* function;
    } expected[] = {
        {"VexalEngine.QualitySettings::get_activeColorSpace", reinterpret_cast<const void*>(&QualitySettingsBindings::get_activeColorSpace)},
        {"VexalEngine.QualitySettings::set_vSyncCount", reinterpret_cast<const void*>(&QualitySettingsBindings::set_vSyncCount)},
        {"VexalEngine.Texture2D::ApplyImpl", reinterpret_cast<const void*>(&Texture2DBindings::ApplyImpl)},
        {"VexalEngine.Texture::set_anisoLevel", reinterpret_cast<const void*>(&TextureBindings::set_anisoLevel)},
        {"VexalEngine.Texture::set_filterMode", reinterpret_cast<const void*>(&TextureBindings::set_filterMode)},
        {"VexalEngine.Texture::set_wrapMode", reinterpret_cast<const void*>(&TextureBindings::set_wrapMode)},
    };
    for (const auto& e : expected)
    {
        const void* found = nullptr;
        int seen = 0;
        for (size_t i = 0; i < GetInternalCallCount(); ++i)
            if (std::string(GetInternalCallEntries()[i].name) == e.name)
                found = GetInternalCallEntries()[i].function, ++seen;
        EXPECT_EQ(seen, 1) << e.name;
        EXPECT_EQ(found, e.function) << e.name;
    }
}
