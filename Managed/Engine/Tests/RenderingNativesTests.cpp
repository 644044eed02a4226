// The rendering classes' wrappers over the engine's own natives: what each binding refuses
// (exception class and parameter or message), what it converts, and the engine state it leaves.
#include "Managed/Engine/CommandBuffer.h"
#include "Managed/Engine/Compute.h"
#include "Managed/Engine/Cubemap.h"
#include "Managed/Engine/CullingGroup.h"
#include "Managed/Engine/Graphics.h"
#include "Managed/Engine/Material.h"
#include "Managed/Engine/Renderer.h"
#include "Managed/Engine/RenderingHooks.h"
#include "Managed/Engine/Shader.h"
#include "Managed/Engine/SystemInfo.h"
#include "Managed/Engine/Texture2D.h"
#include "Managed/Engine/Texture3D.h"
#include "Managed/Engine/Tests/EngineNativeTestSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Camera/CullingGroups/CullingGroup.h"
#include "Runtime/Camera/RenderLoops/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshIntermediateRenderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/TextureClasses/ArrayTextures.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Graphics/TextureClasses/Texture3D.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLab/ComputeShader.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

using namespace managedtests;
using VexalEngine::Color;
using VexalEngine::Vector2;
using VexalEngine::Vector4;
namespace icalls = VexalEngine::icalls;

namespace
{
vexrt::String* S(const char* text) { return vexrt::NewStringUTF8(text); }

struct Refusal
{
    const char* what;
    std::function<void()> call;
    const char* exceptionClass;
    const char* detail; // the parameter of an argument exception, else the message
};

void ExpectRefusals(std::initializer_list<Refusal> refusals)
{
    for (const Refusal& r : refusals)
    {
        vexrt::Exception* raised = RaisedBy(r.call);
        ASSERT_NE(raised, nullptr) << r.what;
        EXPECT_EQ(ClassNameOf(raised), r.exceptionClass) << r.what;
        const bool named = std::string(r.exceptionClass) == "System.ArgumentNullException" || std::string(r.exceptionClass) == "System.ArgumentOutOfRangeException";
        EXPECT_EQ(named ? ParamNameOf(raised) : MessageOf(raised), r.detail) << r.what;
    }
}

// A recording device is current while a test runs.
class DeviceOnEngineNatives : public EngineNativeTest
{
protected:
    RecordingGfxDevice device;
    void SetUp() override
    {
        EngineNativeTest::SetUp();
        SetGfxDevice(&device);
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        EngineNativeTest::TearDown();
    }
};

class ShaderAndMaterialOnEngineNatives : public EngineNativeTest
{
};
class ComputeOnEngineNatives : public EngineNativeTest
{
};
class TextureOnEngineNatives : public DeviceOnEngineNatives
{
protected:
    // The device takes 2D texture arrays of up to 16 slices while a test runs.
    GraphicsCaps savedCaps;
    void SetUp() override
    {
        DeviceOnEngineNatives::SetUp();
        savedCaps = GetGraphicsCaps();
        GetGraphicsCaps().textureArraySupport |= 1;
        GetGraphicsCaps().maxTextureArraySlices = 16;
    }
    void TearDown() override
    {
        GetGraphicsCaps() = savedCaps;
        DeviceOnEngineNatives::TearDown();
    }
    void SupportRGBA32()
    {
        device.SetFormatSupported(kFormatR8G8B8A8_UNorm, kUsageSample, true);
        device.SetFormatSupported(kFormatR8G8B8A8_SRGB, kUsageSample, true);
    }
};
class GlobalGraphicsOnEngineNatives : public DeviceOnEngineNatives
{
};
class CullingGroupOnEngineNatives : public EngineNativeTest
{
};
class CommandBufferLimitsOnEngineNatives : public EngineNativeTest
{
};
} // namespace

TEST_F(ShaderAndMaterialOnEngineNatives, FindAnswersTheScriptMappersShaderOrNull)
{
    auto* mapper = static_cast<ScriptMapper*>(ProduceObjectOfClass<ScriptMapper>(kMemBaseObject, CreationMode::Default));
    RegisterNewObject(mapper);
    auto* shader = static_cast<::Shader*>(ProduceObjectOfClass<::Shader>(kMemBaseObject, CreationMode::Default));
    RegisterNewObject(shader);
    mapper->AddShader(shader, "Unlit/Color");
    EXPECT_EQ(VexalEngine::Shader::Find(S("Unlit/Color")), nullptr) << "no mapper installed";
    SetGlobalManager(kScriptMapperSlot, mapper);
    VexalEngine::Shader* found = VexalEngine::Shader::Find(S("Unlit/Color"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetCachedPtr(), shader);
    EXPECT_EQ(VexalEngine::Shader::Find(S("Unlit/Texture")), nullptr);
    EXPECT_EQ(VexalEngine::Shader::Find(nullptr), nullptr);

    // The main path of a script: a material of the shader found, in a colour of its own.
    VexalEngine::Material* material = VexalEngine::Material::Make(found);
    material->set_color(Color{0.25f, 0.5f, 0.75f, 1.0f});
    auto* native = static_cast<::Material*>(material->GetCachedPtr());
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->GetShader(), shader);
    EXPECT_EQ(native->GetColor(FastPropertyName(VexalEngine::Shader::PropertyToID(S("_Color")))).b, 0.75f);
    SetGlobalManager(kScriptMapperSlot, nullptr);
}

TEST_F(ShaderAndMaterialOnEngineNatives, CreatorsRefuseAMissingShaderOrSourceByName)
{
    ExpectRefusals({
        {"null shader", [] { VexalEngine::Material::Make(static_cast<VexalEngine::Shader*>(nullptr)); }, "System.ArgumentNullException", "shader"},
        {"destroyed shader", [] { VexalEngine::Material::Make(vexrt::New<VexalEngine::Shader>()); }, "System.ArgumentNullException", "shader"},
        {"null source", [] { VexalEngine::Material::Make(static_cast<VexalEngine::Material*>(nullptr)); }, "System.ArgumentNullException", "source"},
    });
    // A copy is a material of its own.
    VexalEngine::Material* source = Bound<VexalEngine::Material, ::Material>();
    VexalEngine::Material* copy = VexalEngine::Material::Make(source);
    ASSERT_NE(copy->GetCachedPtr(), nullptr);
    EXPECT_NE(copy->GetCachedPtr(), source->GetCachedPtr());
}

TEST_F(ShaderAndMaterialOnEngineNatives, SetBufferNamesTheBufferOrNone)
{
    VexalEngine::Material* material = Bound<VexalEngine::Material, ::Material>();
    EXPECT_FALSE(material->HasProperty(S("_Points")));
    material->SetBuffer(S("_Points"), VexalEngine::ComputeBuffer::Make(4, 16));
    EXPECT_TRUE(material->HasProperty(S("_Points")));
    VexalEngine::ComputeBuffer* gone = VexalEngine::ComputeBuffer::Make(4, 16);
    gone->Release();
    material->SetBuffer(S("_Points"), gone);
    material->SetBuffer(S("_Points"), nullptr);
    EXPECT_TRUE(engineErrors.empty());
}

TEST_F(ComputeOnEngineNatives, SetDataRefusesWhatDoesNotFitTheBufferOrTheArray)
{
    VexalEngine::ComputeBuffer* buffer = VexalEngine::ComputeBuffer::Make(4, 16); // 64 bytes
    auto* data = reinterpret_cast<ScriptingArrayPtr>(VexalEngine::Int32Array::New(16));
    auto set = [&](int32_t start, int32_t bufferStart, int32_t count, int32_t elementSize) {
        return [=] { icalls::ComputeBuffer_InternalSetData(buffer, data, start, bufferStart, count, elementSize); };
    };
    VexalEngine::ComputeBuffer* released = VexalEngine::ComputeBuffer::Make(4, 16);
    released->Release();
    ExpectRefusals({
        {"element size 12", set(0, 0, 4, 12), "System.ArgumentException",
         "ComputeBuffer.SetData() : One of C# data stride (12 bytes) and Compute Buffer stride (16 bytes) should be multiple of other."},
        {"offset 8", set(0, 1, 2, 8), "System.ArgumentException",
         "ComputeBuffer.SetData() : Compute Buffer offset (8 bytes) is not integer multiple of Compute Buffer stride (16 bytes)."},
        {"12 bytes", set(0, 0, 3, 4), "System.ArgumentException", "ComputeBuffer.SetData() : Data size (12 bytes) is not integer multiple of Compute Buffer stride (16 bytes)."},
        {"past the end", set(0, 2, 3, 16), "System.ArgumentException",
         "ComputeBuffer.SetData() : Accessing 48 bytes at offset 32 for Compute Buffer of size 64 bytes is not possible."},
        {"count past the array", set(0, 0, 17, 4), "System.ArgumentOutOfRangeException", "count"},
        {"start past the array", set(14, 0, 4, 4), "System.ArgumentOutOfRangeException", "count"},
        {"negative start", set(-1, 0, 4, 4), "System.ArgumentOutOfRangeException", "count"},
        {"released buffer", [=] { icalls::ComputeBuffer_InternalSetData(released, data, 0, 0, 4, 4); }, "System.ArgumentNullException", "_vexal_self"},
    });
    EXPECT_EQ(RaisedBy(set(16, 0, 0, 16)), nullptr) << "nothing to copy, nothing refused";
    EXPECT_EQ(RaisedBy(set(0, 0, 16, 4)), nullptr);
}

TEST_F(ComputeOnEngineNatives, BindingsRefuseAMissingTextureOrBufferByName)
{
    auto* shader = Bound<VexalEngine::ComputeShader, ::ComputeShader>();
    VexalEngine::ComputeBuffer* released = VexalEngine::ComputeBuffer::Make(4, 16);
    released->Release();
    ExpectRefusals({
        {"null texture", [=] { shader->SetTexture(0, 7, nullptr, 0); }, "System.ArgumentNullException", "texture"},
        {"null buffer", [=] { shader->SetBuffer(0, 7, nullptr); }, "System.ArgumentNullException", "buffer"},
        {"released buffer", [=] { shader->SetBuffer(0, 7, released); }, "System.ArgumentNullException", "buffer"},
        {"no kernel", [=] { shader->FindKernel(S("CSMain")); }, "System.ArgumentException", "Kernel 'CSMain' not found."},
    });
}

// The base class's calls that no managed property reaches, by their managed signatures.
vexrt::InternalCall<void (*)(ScriptingObjectPtr, int32_t)> setWrapMode{"VexalEngine.Texture::set_wrapMode(VexalEngine.TextureWrapMode)"};
vexrt::InternalCall<int32_t (*)(ScriptingObjectPtr)> getWrapMode{"VexalEngine.Texture::get_wrapMode()"};
vexrt::InternalCall<void (*)(ScriptingObjectPtr, int32_t)> setFilterMode{"VexalEngine.Texture::set_filterMode(VexalEngine.FilterMode)"};
vexrt::InternalCall<int32_t (*)(ScriptingObjectPtr)> getFilterMode{"VexalEngine.Texture::get_filterMode()"};
vexrt::InternalCall<void (*)(ScriptingObjectPtr, Vector2f*)> getTexelSize{"VexalEngine.Texture::get_texelSize_Injected(VexalEngine.Vector2&)"};
vexrt::InternalCall<ScriptingBool (*)(ScriptingObjectPtr)> isReadable{"VexalEngine.Texture::get_isReadable()"};

TEST_F(TextureOnEngineNatives, ATexturesSizeSettingsAndFormatReadBack)
{
    SupportRGBA32();
    VexalEngine::Texture2D* texture = VexalEngine::Texture2D::Make(8, 4);
    ASSERT_NE(texture->GetCachedPtr(), nullptr) << (engineErrors.empty() ? "" : engineErrors[0]);
    EXPECT_EQ(texture->get_width(), 8);
    EXPECT_EQ(texture->get_height(), 4);
    EXPECT_TRUE(texture->get_isReadable());
    EXPECT_NE(isReadable(texture), 0);
    EXPECT_EQ(texture->get_format(), VexalEngine::TextureFormat::RGBA32);
    setWrapMode(texture, 1);
    setFilterMode(texture, 2);
    EXPECT_EQ(getWrapMode(texture), 1);
    EXPECT_EQ(getFilterMode(texture), 2);
    Vector2f texel;
    getTexelSize(texture, &texel);
    EXPECT_EQ(texel.x, 1.0f / 8);
    EXPECT_EQ(texel.y, 1.0f / 4);

    // A texture made without a format reads as ARGB32 (5).
    EXPECT_EQ(int32_t(Bound<VexalEngine::Texture2D, ::Texture2D>()->get_format()), 5);
    ExpectRefusals({{"destroyed texture", [] { vexrt::New<VexalEngine::Texture2D>()->get_width(); }, "System.NullReferenceException", ""}});
}

TEST_F(TextureOnEngineNatives, ACrunchedFormatMadeFromScriptStaysCrunched)
{
    // The graphics format has no crunched form of its own; the creation flag carries it to the engine.
    // Linear, since ETC has no sRGB form and would come back as ETC2.
    const struct
    {
        int32_t format, expected;
    } cases[] = {{28, 28}, {29, 29}, {64, 64}, {65, 65}, {10, 10}, {12, 12}};
    for (const auto& c : cases)
    {
        auto* texture = vexrt::New<VexalEngine::Texture2D>();
        texture->Ctor(8, 8, VexalEngine::TextureFormat(c.format), false, true, nullptr);
        ASSERT_NE(texture->GetCachedPtr(), nullptr) << c.format << (engineErrors.empty() ? "" : ": " + engineErrors.back());
        EXPECT_EQ(int32_t(texture->get_format()), c.expected) << c.format;
    }
}

TEST_F(TextureOnEngineNatives, PixelsGoInAndComeBackUnlessTheTextureCannotBeRead)
{
    SupportRGBA32();
    VexalEngine::Texture2D* texture = VexalEngine::Texture2D::Make(2, 2);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
            texture->SetPixel(x, y, Color{1.0f, 0.0f, 0.0f, 1.0f});
    // Every sample of an all-red texture is red, as stored in 8 bits.
    const Color red = texture->GetPixelBilinear(0.3f, 0.6f);
    EXPECT_EQ((std::vector<float>{red.r, red.g, red.b, red.a}), (std::vector<float>{1, 0, 0, 1}));

    texture->Apply(false, true); // no longer readable
    EXPECT_FALSE(texture->get_isReadable());
    Color white{};
    icalls::Texture2D_GetPixelBilinearImpl_Injected(texture, 0, 0.75f, 0.75f, reinterpret_cast<ColorRGBAf*>(&white));
    EXPECT_EQ((std::vector<float>{white.r, white.g, white.b, white.a}), (std::vector<float>{1, 1, 1, 1}));
    ASSERT_FALSE(engineErrors.empty());
    EXPECT_NE(engineErrors.back().find("is not readable"), std::string::npos) << engineErrors.back();
}

TEST_F(TextureOnEngineNatives, AFailedCreationOfEveryKindLeavesNoTextureBehind)
{
    auto count = [] {
        dynamic_array<Object*> textures(kMemTempAlloc);
        FindObjectsOfType(::Texture::GetTypeStatic(), textures, false);
        return textures.size();
    };
    const size_t before = count();
    const int32_t rgba = kFormatR8G8B8A8_UNorm;
    // Each kind's creation, with a size no device takes.
    const struct
    {
        const char* kind;
        std::function<ScriptingBool(ScriptingObjectPtr)> create;
    } kinds[] = {
        {"Texture2D", [&](ScriptingObjectPtr m) { return icalls::Texture2D_Internal_CreateImpl(m, 100000, 4, rgba, 0, nullptr); }},
        {"Cubemap", [&](ScriptingObjectPtr m) { return icalls::Cubemap_Internal_CreateImpl(m, 100000, rgba, 0, nullptr); }},
        {"Texture3D", [&](ScriptingObjectPtr m) { return icalls::Texture3D_Internal_CreateImpl(m, 100000, 4, 4, rgba, 0); }},
        {"Texture2DArray", [&](ScriptingObjectPtr m) { return icalls::Texture2DArray_Internal_CreateImpl(m, 100000, 4, 4, rgba, 0); }},
        {"CubemapArray", [&](ScriptingObjectPtr m) { return icalls::CubemapArray_Internal_CreateImpl(m, 100000, 1, rgba, 0); }},
    };
    for (const auto& k : kinds)
    {
        auto* wrapper = vexrt::New<VexalEngine::Texture2D>();
        EXPECT_EQ(k.create(wrapper), 0) << k.kind;
        EXPECT_EQ(wrapper->GetCachedPtr(), nullptr) << k.kind;
        EXPECT_EQ(count(), before) << k.kind << ": the half-made texture is gone";
    }
}

// What a volume or array texture made from script became in the engine.
struct LayeredTexture
{
    int32_t width, height, depth, format, mips, colorSpace;
    bool operator==(const LayeredTexture&) const = default;
};
template <class Native>
LayeredTexture EngineSideOf(VexalEngine::Texture* texture)
{
    auto* native = static_cast<Native*>(texture->GetCachedPtr());
    return {native->GetDataWidth(), native->GetDataHeight(), native->GetDepth(), int32_t(native->GetTextureFormat()), native->GetMipmapCount(),
            native->GetStoredColorSpace()};
}
void PrintTo(const LayeredTexture& t, std::ostream* os)
{
    *os << t.width << "x" << t.height << "x" << t.depth << " format " << t.format << ", " << t.mips << " mips, colour space " << t.colorSpace;
}
template <class Managed, class... A>
Managed* Made(A... arguments)
{
    auto* texture = vexrt::New<Managed>();
    texture->Ctor(arguments...);
    return texture;
}

TEST_F(TextureOnEngineNatives, VolumeAndArrayTexturesTakeTheirSizeFormatMipsAndColourSpace)
{
    SupportRGBA32();
    using VexalEngine::TextureFormat;
    using VexalEngine::Texture2DArray;
    using VexalEngine::Texture3D;
    // Volumes are linear even where sRGB is supported; arrays are sRGB unless asked to be linear.
    EXPECT_EQ(EngineSideOf<::Texture3D>(Made<Texture3D>(4, 8, 2, TextureFormat::RGBA32, true)), (LayeredTexture{4, 8, 2, 4, 4, 0}));
    EXPECT_EQ(EngineSideOf<::Texture3D>(Made<Texture3D>(4, 4, 4, TextureFormat::RGBA32, false)), (LayeredTexture{4, 4, 4, 4, 1, 0}));
    EXPECT_EQ(EngineSideOf<::Texture2DArray>(Made<Texture2DArray>(8, 4, 3, TextureFormat::RGBA32, false)), (LayeredTexture{8, 4, 3, 4, 1, 1}));
    EXPECT_EQ(EngineSideOf<::Texture2DArray>(Made<Texture2DArray>(8, 4, 3, TextureFormat::RGBA32, true, true)), (LayeredTexture{8, 4, 3, 4, 4, 0}));
    // The graphics-format path passes its flags unchanged and the format decides the colour space.
    EXPECT_EQ(EngineSideOf<::Texture3D>(Made<Texture3D>(2, 2, 2, VexalEngine::GraphicsFormat(kFormatR8G8B8A8_SRGB), VexalEngine::TextureCreationFlags::MipChain)),
              (LayeredTexture{2, 2, 2, 4, 2, 1}));
    EXPECT_EQ(EngineSideOf<::Texture2DArray>(Made<Texture2DArray>(2, 2, 5, VexalEngine::GraphicsFormat(kFormatR8G8B8A8_UNorm), VexalEngine::TextureCreationFlags::None)),
              (LayeredTexture{2, 2, 5, 4, 1, 0}));
    EXPECT_EQ(Journal(), std::vector<std::string>{}) << "no format check complained";

    // Each kind answers its own readability.
    Texture3D* volume = Made<Texture3D>(2, 2, 2, TextureFormat::RGBA32, false);
    Texture2DArray* array = Made<Texture2DArray>(2, 2, 2, TextureFormat::RGBA32, false);
    EXPECT_TRUE(volume->get_isReadable());
    EXPECT_TRUE(array->get_isReadable());
    static_cast<::Texture3D*>(volume->GetCachedPtr())->SetIsReadable(false);
    static_cast<::Texture2DArray*>(array->GetCachedPtr())->SetIsReadable(false);
    EXPECT_FALSE(volume->get_isReadable());
    EXPECT_FALSE(array->get_isReadable());
    ExpectRefusals({{"Texture3D without a texture", [] { vexrt::New<Texture3D>()->get_isReadable(); }, "System.NullReferenceException", ""},
                    {"Texture2DArray without a texture", [] { vexrt::New<Texture2DArray>()->get_isReadable(); }, "System.NullReferenceException", ""}});
}

TEST_F(TextureOnEngineNatives, VolumeAndArrayFormatChecksLogAndLeaveTheTextureWithoutAnEngineSide)
{
    using VexalEngine::TextureFormat;
    using VexalEngine::Texture2DArray;
    using VexalEngine::Texture3D;
    const struct
    {
        const char* what;
        std::function<VexalEngine::Texture*()> make;
        std::string log;
    } cases[] = {
        {"Texture3D by texture format", [] { return Made<Texture3D>(4, 4, 4, TextureFormat::RGB24, false); },
         "Internal_Log(0,Texture creation failed. 'RGB24' is not supported on this platform.,obj)"},
        {"Texture2DArray by texture format", [] { return Made<Texture2DArray>(4, 4, 2, TextureFormat::RGB24, true, true); },
         "Internal_Log(0,Texture creation failed. 'RGB24' is not supported on this platform.,obj)"},
        {"Texture3D by graphics format", [] { return Made<Texture3D>(4, 4, 4, VexalEngine::GraphicsFormat(kFormatR8G8B8A8_UNorm), VexalEngine::TextureCreationFlags::None); },
         "Internal_Log(0,Texture creation failed. '" + std::to_string(int(kFormatR8G8B8A8_UNorm)) + "' is not supported for Sample usage on this platform.,obj)"},
        {"Texture2DArray by graphics format",
         [] { return Made<Texture2DArray>(4, 4, 2, VexalEngine::GraphicsFormat(kFormatR8G8B8A8_SRGB), VexalEngine::TextureCreationFlags::MipChain); },
         "Internal_Log(0,Texture creation failed. '" + std::to_string(int(kFormatR8G8B8A8_SRGB)) + "' is not supported for Sample usage on this platform.,obj)"},
    };
    for (const auto& c : cases)
    {
        VexalEngine::Texture* texture = nullptr;
        EXPECT_EQ(RaisedBy([&] { texture = c.make(); }), nullptr) << c.what << ": refused without raising";
        ASSERT_NE(texture, nullptr) << c.what;
        EXPECT_EQ(texture->GetCachedPtr(), nullptr) << c.what;
        EXPECT_EQ(TakeJournal(), c.log) << c.what;
    }
    EXPECT_EQ(engineErrors, std::vector<std::string>{}) << "the engine was never asked";
}

TEST_F(TextureOnEngineNatives, VolumeAndArrayCreationsTheEngineRefusesRaiseTheirKindsMessage)
{
    SupportRGBA32();
    ExpectRefusals({
        {"Texture3D of a depth the engine refuses", [] { Made<VexalEngine::Texture3D>(4, 4, 100000, VexalEngine::TextureFormat::RGBA32, false); }, "VexalEngine.VexalException",
         "Failed to create texture because of invalid parameters."},
        {"Texture2DArray too wide", [] { Made<VexalEngine::Texture2DArray>(100000, 4, 2, VexalEngine::TextureFormat::RGBA32, false); },
         "VexalEngine.VexalException", "Failed to create 2D array texture because of invalid parameters."},
    });
    // An unsupported compressed format passes the check with a warning, to be decompressed; volumes
    // take no compressed format, so the engine refuses it.
    vexrt::Exception* raised = RaisedBy([] { Made<VexalEngine::Texture3D>(4, 4, 4, VexalEngine::TextureFormat(10), false); });
    EXPECT_EQ(Journal().back(), "Internal_Log(2,'10' is not supported on this platform. Decompressing texture.,obj)");
    EXPECT_EQ(ClassNameOf(raised), "VexalEngine.VexalException");
    ASSERT_FALSE(engineErrors.empty());
    EXPECT_EQ(engineErrors.back(), "Texture3D does not support compressed formats (format 10)");
}

TEST_F(GlobalGraphicsOnEngineNatives, BeginRefusesModesWithoutAPrimitiveAndDrawsTheOthers)
{
    for (int32_t mode : {3, 6, 0, 8, -1})
    {
        vexrt::Exception* raised = RaisedBy([=] { VexalEngine::GL::Begin(mode); });
        ASSERT_NE(raised, nullptr) << mode;
        EXPECT_EQ(ClassNameOf(raised), "System.ArgumentException");
        EXPECT_EQ(MessageOf(raised), "Invalid mode for GL.Begin: " + std::to_string(mode));
    }
    EXPECT_TRUE(device.Table({"ImmediateBegin"}).empty()) << "refused before the device";
    // Modes 1, 2, 4, 5 and 7 are the device's primitives 3, 4, 0, 1 and 2.
    for (int32_t mode : {1, 2, 4, 5, 7})
    {
        VexalEngine::GL::Begin(mode);
        VexalEngine::GL::TexCoord3(0.5f, 0.25f, 0);
        VexalEngine::GL::Vertex3(1, 2, 3);
        VexalEngine::GL::End();
    }
    std::vector<std::string> begins;
    for (const std::string& row : device.Table({"ImmediateBegin"}))
        begins.push_back(row.substr(0, row.find(',')));
    EXPECT_EQ(begins, (std::vector<std::string>{"ImmediateBegin(3", "ImmediateBegin(4", "ImmediateBegin(0", "ImmediateBegin(1", "ImmediateBegin(2"}));
    EXPECT_EQ(device.Table({"ImmediateVertex"}).size(), 5u);
    EXPECT_EQ(device.Table({"ImmediateTexCoordAll"}).size(), 5u);
    EXPECT_EQ(device.Table({"ImmediateVertex"})[0], "ImmediateVertex(1, 2, 3)");
}

TEST_F(GlobalGraphicsOnEngineNatives, BlitsAndRenderTargetsRefuseWhatTheyCannotUse)
{
    using VexalEngine::Graphics;
    ExpectRefusals({
        {"null material", [] { Graphics::Blit(nullptr, nullptr, nullptr, 0); }, "System.ArgumentNullException", "mat"},
        {"destroyed material", [] { Graphics::Blit(nullptr, nullptr, vexrt::New<VexalEngine::Material>(), 0); }, "System.ArgumentNullException", "mat"},
        {"null colours", [] { Graphics::SetRenderTarget(nullptr, VexalEngine::RenderBuffer{}); }, "System.ArgumentNullException", "color"},
        {"no colours", [] { Graphics::SetRenderTarget(VexalEngine::RenderBufferArray::New(0), VexalEngine::RenderBuffer{}); }, "System.ArgumentException",
         "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array."},
    });
    EXPECT_EQ(icalls::Graphics_Internal_GetMaxDrawMeshInstanceCount(), 1023);
}

TEST_F(GlobalGraphicsOnEngineNatives, CompressedFormatsAreThoseOfTheTable)
{
    using VexalEngine::Experimental::Rendering::GraphicsFormatUtility;
    for (int32_t format : {10, 11, 12, 24, 29, 34, 41, 47, 59, 64, 65})
        EXPECT_TRUE(GraphicsFormatUtility::IsCompressedTextureFormat(VexalEngine::TextureFormat(format))) << format;
    for (int32_t format : {0, 4, 9, 13, 23, 35, 40, 60, 63, 66, -1, 100000})
        EXPECT_FALSE(GraphicsFormatUtility::IsCompressedTextureFormat(VexalEngine::TextureFormat(format))) << format;
}

TEST_F(GlobalGraphicsOnEngineNatives, FormatsOutsideTheTablesAnswerTheNeutralEntry)
{
    auto isSRGB = [](int32_t format) { return icalls::GraphicsFormatUtility_IsSRGBFormat(format) != 0; };
    auto renderFormat = [](int32_t format) { return icalls::GraphicsFormatUtility_GetRenderTextureFormat(format); };
    auto graphicsFormat = [](int32_t format, bool sRGB) { return icalls::GraphicsFormatUtility_GetGraphicsFormat_Native_TextureFormat(format, sRGB ? 1 : 0); };
    EXPECT_TRUE(isSRGB(kFormatR8G8B8A8_SRGB));
    EXPECT_FALSE(isSRGB(kFormatR8G8B8A8_UNorm));
    EXPECT_EQ(graphicsFormat(kTexFormatRGBA32, true), kFormatR8G8B8A8_SRGB);
    EXPECT_EQ(graphicsFormat(kTexFormatRGBA32, false), kFormatR8G8B8A8_UNorm);
    for (int32_t outside : {-1, -100, int32_t(kGraphicsFormatCount), 100000})
    {
        EXPECT_FALSE(isSRGB(outside)) << outside;
        EXPECT_EQ(renderFormat(outside), renderFormat(kFormatNone)) << outside;
        EXPECT_EQ(graphicsFormat(outside, true), kFormatNone) << outside;
        EXPECT_EQ(graphicsFormat(outside, false), kFormatNone) << outside;
    }
}

TEST_F(GlobalGraphicsOnEngineNatives, FogReadsTheActiveSettingsOrNeutralValues)
{
    using VexalEngine::RenderSettings;
    EXPECT_FALSE(RenderSettings::get_fog());
    EXPECT_EQ(RenderSettings::get_fogDensity(), 0.0f);
    auto* settings = static_cast<::RenderSettings*>(ProduceObjectOfClass<::RenderSettings>(kMemBaseObject, CreationMode::Default));
    RegisterNewObject(settings);
    settings->SetUseFog(true);
    SetGlobalManager(kRenderSettingsSlot, settings);
    EXPECT_TRUE(RenderSettings::get_fog());
    EXPECT_EQ(RenderSettings::get_fogMode(), settings->GetFogMode());
    EXPECT_EQ(RenderSettings::get_fogStartDistance(), settings->GetLinearFogStart());
    EXPECT_EQ(RenderSettings::get_fogEndDistance(), settings->GetLinearFogEnd());
    EXPECT_EQ(RenderSettings::get_fogColor().a, settings->GetFogColor().a);
    SetGlobalManager(kRenderSettingsSlot, nullptr);
}

TEST_F(CullingGroupOnEngineNatives, DisposeFreesTheGroupOnceAndTheFinalizerReportsALeak)
{
    auto* group = vexrt::New<VexalEngine::CullingGroup>();
    auto* native = VX_NEW(::CullingGroup, kMemCulling); // Dispose frees it under the engine's label
    native->SetEnabled(true);
    group->m_Ptr = native;
    const size_t registered = GetCullingGroupRegistry().size();
    group->Dispose();
    EXPECT_EQ(GetCullingGroupRegistry().size(), registered - 1) << "freed, and so unregistered";
    EXPECT_EQ(group->m_Ptr, nullptr);
    ExpectRefusals({{"second dispose", [=] { group->Dispose(); }, "System.ArgumentNullException", "_vexal_self"}});

    auto* leaked = vexrt::New<VexalEngine::CullingGroup>();
    leaked->m_Ptr = VX_NEW(::CullingGroup, kMemCulling);
    icalls::CullingGroup_FinalizerFailure(leaked);
    EXPECT_EQ(engineErrors, (std::vector<std::string>{
                                "Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will likely result in a crash."}));
    DestroyPendingCullingGroups();
    // The test called the finalizer's native itself: when the collector finalizes the wrapper
    // later, in some other case, it must not hand the freed group over a second time.
    leaked->m_Ptr = nullptr;
}

TEST_F(CommandBufferLimitsOnEngineNatives, MoreThanEightColourTargetsRaiseAndRecordNothing)
{
    ScopedRenderTargetCount caps(16);
    using VexalEngine::Rendering::CommandBuffer;
    using Identifier = VexalEngine::Rendering::RenderTargetIdentifier;
    CommandBuffer* buffer = CommandBuffer::Make();
    const Identifier depth = Identifier::op_Implicit(int32_t(8));
    auto colours = [](size_t n) {
        auto* array = VexalEngine::Rendering::RenderTargetIdentifierArray::New(n);
        for (size_t i = 0; i < n; ++i)
            array->Elements()[i] = Identifier::op_Implicit(int32_t(6));
        return array;
    };
    for (size_t n : {9u, 16u})
    {
        vexrt::Exception* raised = RaisedBy([&] { buffer->SetRenderTarget(colours(n), depth); });
        ASSERT_NE(raised, nullptr) << n;
        EXPECT_EQ(ClassNameOf(raised), "System.ArgumentException");
        EXPECT_NE(MessageOf(raised).find(std::to_string(n) + " colour targets"), std::string::npos) << MessageOf(raised);
    }
    auto& native = *static_cast<RenderingCommandBuffer*>(buffer->m_Ptr);
    EXPECT_EQ(native.GetStream().GetSize(), 0u);
    buffer->SetRenderTarget(colours(8), depth);
    EXPECT_NE(native.GetStream().GetSize(), 0u) << "eight fit";
    buffer->Dispose();
}

TEST_F(CommandBufferLimitsOnEngineNatives, ANullMaterialIsRecordedAsNone)
{
    using VexalEngine::Rendering::CommandBuffer;
    CommandBuffer* buffer = CommandBuffer::Make();
    VexalEngine::Mesh* mesh = VexalEngine::Mesh::Make();
    const Matrix4x4f identity = Matrix4x4f::identity;
    icalls::CommandBuffer_Internal_DrawMesh_Injected(buffer, mesh, &identity, nullptr, 0, -1, nullptr);
    auto& native = *static_cast<RenderingCommandBuffer*>(buffer->m_Ptr);
    EXPECT_EQ(native.GetDrawEntries().size(), 1u);
    EXPECT_TRUE(engineErrors.empty());
    buffer->Dispose();
}

TEST_F(GlobalGraphicsOnEngineNatives, DrawMeshRefusesNoMeshAndGivesTheSceneOneRendererForTheFrame)
{
    const bool ownsScene = GetRendererScenePtr() == nullptr;
    if (ownsScene)
        CreateRendererScene();
    IntermediateRendererList& list = GetRendererScene().GetIntermediateRenderers();
    vexrt::Exception* raised = RaisedBy([&] { VexalEngine::Graphics::DrawMesh(nullptr, VexalEngine::Matrix4x4{}, nullptr, 0); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(ClassNameOf(raised), "System.ArgumentNullException");
    EXPECT_EQ(list.size(), 0u);
    VexalEngine::Mesh* mesh = VexalEngine::Mesh::Make();
    VexalEngine::Graphics::DrawMesh(mesh, VexalEngine::Matrix4x4{}, nullptr, 5);
    ASSERT_EQ(list.size(), 1u);
    const auto* drawn = dynamic_cast<const MeshIntermediateRenderer*>(list.GetRenderer(0));
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->GetMeshID(), static_cast<Object*>(GetCachedPtrFromScriptingWrapper(ToScripting(mesh)))->GetInstanceID());
    EXPECT_EQ(drawn->GetLayer(), 5);
    GetRendererScene().ClearIntermediateRenderers();
    if (ownsScene)
        DestroyRendererScene();
}
