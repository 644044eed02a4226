#include <functional>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/TextureClasses/ArrayTextures.h"
#include "Runtime/Graphics/TextureClasses/Cubemap.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Graphics/TextureClasses/Texture3D.h"
#include "Runtime/Graphics/Quality/QualitySettingsBindings.h"
#include "Runtime/Graphics/TextureClasses/TextureBindings.h"
#include "Runtime/Graphics/TextureClasses/Tests/TextureTestSupport.h"
#include "Runtime/Scripting/ScriptingApi.h"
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
    ASSERT_TRUE(Texture2DBindings::Internal_CreateImpl(wrapper, 8, 4, kFormatR8G8B8A8_SRGB, int32_t(kTextureCreateMipmaps), nullptr));
    Texture2D* made = static_cast<Texture2D*>(GetCachedPtrFromScriptingWrapper(wrapper));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetDataWidth(), 8);
    EXPECT_EQ(made->GetDataHeight(), 4);
    EXPECT_EQ(made->GetTextureFormat(), kTexFormatRGBA32);
    EXPECT_EQ(made->GetStoredColorSpace(), 1) << "an sRGB graphics format";
    EXPECT_EQ(made->GetMipmapCount(), 4) << "mip count -1 with mipmaps asks for the full chain";
    DeleteObjectInternal(made);

    ScriptingObjectPtr linear = vexrt::New<fakeengine::EngineObject>();
    ASSERT_TRUE(Texture2DBindings::Internal_CreateImpl(linear, 2, 2, kFormatR8G8B8A8_UNorm, 0, nullptr));
    made = static_cast<Texture2D*>(GetCachedPtrFromScriptingWrapper(linear));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetStoredColorSpace(), 0);
    DeleteObjectInternal(made);

    ScopedLogCapture log;
    const size_t before = TextureCount();
    ScriptingObjectPtr refused = vexrt::New<fakeengine::EngineObject>();
    EXPECT_FALSE(Texture2DBindings::Internal_CreateImpl(refused, 16385, 4, kFormatR8G8B8A8_UNorm, 0, nullptr));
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

TEST_F(TextureBindingsTest, EveryKindIsMadeForItsWrapperAndARefusedOneLeavesNoObject)
{
    device.Caps().maxTextureSize = 64;
    device.Caps().maxCubeMapSize = 64;
    device.Caps().has3DTextures = true;
    device.Caps().textureArraySupport = 3;
    device.Caps().maxTextureArraySlices = 64;
    struct Case
    {
        const char* kind;
        std::function<ScriptingBool(ScriptingObjectPtr)> create;
        const RuntimeTypeInfo* type;
        int32_t dimension, images, mips; // any creation flag gives the volume and arrays their mips
    };
    const Case cases[] = {
        {"Cubemap", [](ScriptingObjectPtr w) { return CubemapBindings::Internal_CreateImpl(w, 8, kFormatR8G8B8A8_SRGB, 0, nullptr); }, Cubemap::GetTypeStatic(), 4,
         6, 1},
        {"Texture3D", [](ScriptingObjectPtr w) { return Texture3DBindings::Internal_CreateImpl(w, 4, 4, 2, kFormatR8G8B8A8_SRGB, 1); },
         Texture3D::GetTypeStatic(), 3, 2, 3},
        {"Texture2DArray", [](ScriptingObjectPtr w) { return Texture2DArrayBindings::Internal_CreateImpl(w, 4, 4, 3, kFormatR8G8B8A8_SRGB, 0); },
         Texture2DArray::GetTypeStatic(), 5, 3, 1},
        {"CubemapArray", [](ScriptingObjectPtr w) { return CubemapArrayBindings::Internal_CreateImpl(w, 4, 2, kFormatR8G8B8A8_SRGB, 0); },
         CubemapArray::GetTypeStatic(), 6, 12, 1},
    };
    for (const Case& c : cases)
    {
        ScriptingObjectPtr wrapper = vexrt::New<fakeengine::EngineObject>();
        ASSERT_TRUE(c.create(wrapper)) << c.kind;
        Texture* made = static_cast<Texture*>(GetCachedPtrFromScriptingWrapper(wrapper));
        ASSERT_NE(made, nullptr) << c.kind;
        EXPECT_TRUE(made->Is(c.type)) << c.kind;
        EXPECT_EQ(made->GetDimension(), c.dimension) << c.kind;
        EXPECT_EQ(made->GetImageCount(), c.images) << c.kind;
        EXPECT_EQ(made->GetMipmapCount(), c.mips) << c.kind;
        EXPECT_EQ(made->GetStoredColorSpace(), 1) << c.kind;
        DeleteObjectInternal(made);
    }

    // A face size the device refuses (not a power of two, without NPOT support): false, and no
    // cubemap stays registered.
    device.Caps().npotSupport = 0;
    dynamic_array<Object*> before;
    FindObjectsOfType(Cubemap::GetTypeStatic(), before, false);
    ScriptingObjectPtr refused = vexrt::New<fakeengine::EngineObject>();
    EXPECT_FALSE(CubemapBindings::Internal_CreateImpl(refused, 12, kFormatR8G8B8A8_UNorm, 0, nullptr));
    EXPECT_EQ(GetCachedPtrFromScriptingWrapper(refused), nullptr);
    dynamic_array<Object*> after;
    FindObjectsOfType(Cubemap::GetTypeStatic(), after, false);
    EXPECT_EQ(after.size(), before.size());
}

TEST_F(TextureBindingsTest, RawDataIsOneImageWithItsMipsOrZerosWithTheReadableMessage)
{
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, kTextureCreateMipmaps, 1, 3, nullptr, 2));
    dynamic_array<uint8_t>& bytes = const_cast<TextureImageData*>(texture->GetImageData())->bytes;
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 3);
    ScriptingArrayPtr raw = Texture2DBindings::GetRawTextureData(self);
    ASSERT_EQ(GetScriptingArraySizeUInt32(raw), (16u + 4u + 1u) * 4u);
    EXPECT_EQ(std::memcmp(ScriptingArrayElementPtr(raw, 0, 1), bytes.data(), 84), 0);

    texture->SetIsReadable(false);
    texture->UploadTexture(); // drops the CPU copy
    ScopedLogCapture log;
    raw = Texture2DBindings::GetRawTextureData(self);
    const auto* zeros = static_cast<const uint8_t*>(ScriptingArrayElementPtr(raw, 0, 1));
    for (uint32_t i = 0; i < GetScriptingArraySizeUInt32(raw); ++i)
        ASSERT_EQ(zeros[i], 0) << i;
    EXPECT_EQ(log.Count("Texture needs to be marked as Read/Write to be able to GetRawTextureData in player"), 1);
}

TEST_F(TextureBindingsTest, ScriptPixelsReachTheCPUCopy)
{
    ASSERT_TRUE(texture->InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
    // Four colours laid out as the managed array holds them (its element class plays no part).
    ScriptingArrayPtr colors = ScriptingArrayNew(reinterpret_cast<ScriptingClassPtr>(vexrt::ClassOf<float>()), sizeof(float), 16);
    auto* c = static_cast<ColorRGBAf*>(ScriptingArrayElementPtr(colors, 0, sizeof(ColorRGBAf)));
    for (int i = 0; i < 4; ++i)
        c[i] = ColorRGBAf(i / 3.0f, 1, 0, 1);
    Texture2DBindings::SetPixelsImpl(self, 0, 0, 2, 2, colors, 0, 0);
    const uint8_t* pixels = texture->GetImageData()->bytes.data();
    EXPECT_EQ(pixels[4 * 3], 255);
    EXPECT_EQ(pixels[4 * 0], 0);
    EXPECT_EQ(pixels[4 * 1 + 0], 85); // 1/3 of 255, rounded
    EXPECT_EQ(pixels[4 * 1 + 1], 255);
}
