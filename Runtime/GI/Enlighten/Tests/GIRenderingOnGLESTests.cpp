// The albedo render on the OpenGL ES device over the host's GL: a mesh renderer drawn with the
// game's Meta pass at its lightmap UVs and read back, against the material's colour; and the GI
// debug view's overlay drawn with the game's debug shaders.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RenderLoops/Tests/GameShadersOnGLES.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GI/Enlighten/AlbedoEmissiveInputs.h"
#include "Runtime/GI/Enlighten/GIAtlasTextures.h"
#include "Runtime/GI/Enlighten/GIDebugView.h"
#include "Runtime/Graphics/Helpers/GraphicsHelper.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/GI/Enlighten/Tests/AlbedoTestSupport.h"
#include "Runtime/Graphics/Lightmap/EnlightenSceneMapping.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshGfxServices.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Logging/LogHooks.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Transform/Transform.h"

#ifdef VX_GAMEDATA_DIR
namespace
{
constexpr int32_t kSize = 8;

// Mesh renderers over the game's shaders on the device.
class GIOnGLES : public GameShadersOnGLES
{
protected:
    explicit GIOnGLES(int32_t size) : GameShadersOnGLES(size) {}

    void SetUp() override
    {
        GameShadersOnGLES::SetUp();
        Transform::InstallGameObjectHierarchy();
        if (GetRendererScenePtr() == nullptr)
        {
            CreateRendererScene();
            ownsScene = true;
        }
        InstallMeshGfxServices();
    }
    void TearDown() override
    {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            if (Object* o = Object::IDToPointer(*it))
                DeleteObjectInternal(o);
        objects.clear();
        // The immediate draws' buffer was made by the mesh side, which goes first.
        GetGfxDevice().ReleaseDynamicVBO();
        UninstallMeshGfxServices();
        if (ownsScene)
            DestroyRendererScene();
        GameShadersOnGLES::TearDown();
    }

    // A quad whose second UV set covers u from 0 to 1 and v from 0 to `top`.
    Mesh& MakeQuad(float top)
    {
        Mesh* mesh = CreateObjectFromCode<Mesh>(kInitAfterLoadInstantiate);
        objects.push_back(mesh->GetInstanceID());
        const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
        const float uvs[8] = {0, 0, 1, 0, 1, top, 0, top};
        mesh->SetVertices(positions, 4);
        mesh->SetUVs(1, uvs, 2, 4);
        mesh->SetSubMeshCount(1);
        const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
        return *mesh;
    }
    MeshRenderer& MakeRenderer(Mesh& mesh, Material* material)
    {
        GameObject* go = CreateObjectFromCode<GameObject>();
        objects.insert(objects.begin(), go->GetInstanceID());
        auto add = [&](auto* c) {
            go->AddComponentInternal(c);
            objects.push_back(c->GetInstanceID());
            return c;
        };
        add(CreateObjectFromCode<Transform>());
        MeshRenderer* renderer = add(CreateObjectFromCode<MeshRenderer>());
        add(CreateObjectFromCode<MeshFilter>())->SetMesh(mesh.GetInstanceID());
        go->Activate();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialInstanceID(material != nullptr ? material->GetInstanceID() : 0, 0);
        return *renderer;
    }
    Material* MetaMaterial(const ColorRGBAf& colour)
    {
        Shader* shader = AddGameShader("Test/Meta", "shaders/Include/Meta.glsl", {"META"});
        Material* m = Material::CreateMaterial(shader, 0);
        made.push_back(m);
        m->SetColor(ResolveFastPropertyName("_Color"), colour);
        return m;
    }

    std::vector<int32_t> objects;
    bool ownsScene = false;
};

class MetaPassOnGLES : public GIOnGLES
{
protected:
    MetaPassOnGLES() : GIOnGLES(kSize) {}
};

std::vector<std::string> s_Console;
bool CaptureConsole(int, const char* format, va_list args)
{
    char buffer[1024];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    s_Console.push_back(buffer);
    return true;
}

uint8_t Byte(float v) { return uint8_t(std::floor(v * 255.0f + 0.5f)); }
} // namespace

TEST_F(MetaPassOnGLES, TheAlbedoRenderShowsTheColourWhereTheLightmapUVsCoverAndNothingElse)
{
    const ColorRGBAf colour(0.5f, 0.25f, 0.75f, 1);
    MeshRenderer& renderer = MakeRenderer(MakeQuad(0.5f), MetaMaterial(colour));
    ASSERT_NE(renderer.GetCachedMesh(), nullptr);
    dynamic_array<MetaPassInstance> instances(kMemTempAlloc);
    instances.push_back(MetaPassInstance{renderer.GetInstanceID(), Vector4f(1, 1, 0, 0)});
    std::vector<uint8_t> out(kSize * kSize * 4, 0xEE);
    ASSERT_TRUE(RenderAlbedo(kSize, kSize, instances, out.data(), 0, 0, kMetaPassAlbedo, false, nullptr));
    // Row 0 is v = 0: the lower half is covered, RGBA order, alpha 1; the upper half is clear.
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x)
        {
            const uint8_t* t = out.data() + (y * kSize + x) * 4;
            const bool covered = y < kSize / 2;
            EXPECT_EQ(t[0], covered ? Byte(colour.r) : 0) << x << "," << y;
            EXPECT_EQ(t[1], covered ? Byte(colour.g) : 0) << x << "," << y;
            EXPECT_EQ(t[2], covered ? Byte(colour.b) : 0) << x << "," << y;
            EXPECT_EQ(t[3], covered ? 255 : 0) << x << "," << y;
        }
    // The scale-offset places the same quad: u and v halved and moved right by half.
    instances[0].scaleOffset = Vector4f(0.5f, 1, 0.5f, 0);
    ASSERT_TRUE(RenderAlbedo(kSize, kSize, instances, out.data(), 0, 0, kMetaPassAlbedo, false, nullptr));
    EXPECT_EQ(out[(0 * kSize + 2) * 4 + 3], 0);
    EXPECT_EQ(out[(0 * kSize + 5) * 4 + 3], 255);
    EXPECT_EQ(out[(0 * kSize + 5) * 4 + 0], Byte(colour.r));
}

TEST_F(MetaPassOnGLES, AMaterialWithoutAMetaPassFallsBackAndTheOthersStillDraw)
{
    // The left renderer's material has no Meta pass and there is no default with one: the
    // console says so, and the right one still draws.
    Shader* plain = AddGameShader("Test/Plain", "shaders/Unlit-Color/Unlit-Color.glsl");
    Material* noMeta = Material::CreateMaterial(plain, 0);
    made.push_back(noMeta);
    noMeta->SetName("Plain");
    const ColorRGBAf colour(0.25f, 0.5f, 0.25f, 1);
    MeshRenderer& left = MakeRenderer(MakeQuad(1.0f), noMeta);
    MeshRenderer& right = MakeRenderer(MakeQuad(1.0f), MetaMaterial(colour));
    left.GetGameObject().SetName("Left");
    dynamic_array<MetaPassInstance> instances(kMemTempAlloc);
    instances.push_back(MetaPassInstance{left.GetInstanceID(), Vector4f(0.5f, 1, 0, 0)});
    instances.push_back(MetaPassInstance{right.GetInstanceID(), Vector4f(0.5f, 1, 0.5f, 0)});
    std::vector<uint8_t> out(kSize * kSize * 4, 0xEE);
    s_Console.clear();
    {
        ScopedSlotInstall<ConsoleOutputHook> hook(gConsoleOutputHook, &CaptureConsole);
        ASSERT_TRUE(RenderAlbedo(kSize, kSize, instances, out.data(), 0, 0, kMetaPassAlbedo, false, nullptr));
    }
    // Drawn twice (filled, then as lines): the message comes with each.
    const std::string message = "GI: material 'Plain' does not have Meta pass, and could not find default material. Object 'Left' will not be affecting GI.\n";
    EXPECT_EQ(std::count(s_Console.begin(), s_Console.end(), message), 2) << (s_Console.empty() ? "" : s_Console[0]);
    EXPECT_EQ(out[(3 * kSize + 1) * 4 + 3], 0);
    EXPECT_EQ(out[(3 * kSize + 6) * 4 + 1], Byte(colour.g));
    EXPECT_EQ(out[(3 * kSize + 6) * 4 + 3], 255);
}
namespace
{
// Fails the first emissive texel buffer of a 4 x 4 system and keeps every block freed while
// installed, so a write through a pointer the retry freed lands where it is seen missing.
class FailEmissiveTexelsOnce : public host::gi::Geo::IGeoMemory
{
public:
    FailEmissiveTexelsOnce() : m_Base(host::gi::Geo::GetMemoryAllocator()) { host::gi::Geo::SetMemoryAllocator(this); }
    ~FailEmissiveTexelsOnce() override
    {
        host::gi::Geo::SetMemoryAllocator(&m_Base);
        for (const Freed& f : m_Freed)
            m_Base.Free(f.pointer, f.tag, "", 0);
    }
    void* Allocate(size_t size, size_t alignment, const char* tag, const char* file, int line) override
    {
        if (!m_Failed && size == 4 * 4 * 8 && std::string(file).find("RadiosityData.cpp") != std::string::npos)
        {
            m_Failed = true;
            return nullptr;
        }
        return m_Base.Allocate(size, alignment, tag, file, line);
    }
    void Free(void* pointer, const char* tag, const char*, int) override
    {
        if (pointer != nullptr)
            m_Freed.push_back(Freed{pointer, tag});
    }
    bool m_Failed = false;

private:
    struct Freed
    {
        void* pointer;
        const char* tag;
    };
    host::gi::Geo::IGeoMemory& m_Base;
    std::vector<Freed> m_Freed;
};

// System {3, 4} made of one renderer.
EnlightenSceneMapping OneRendererSystem(const MeshRenderer& renderer, const host::gi::Geo::GeoGuid& system)
{
    EnlightenSceneMapping mapping;
    EnlightenRendererInformation entry;
    entry.renderer.SetInstanceID(renderer.GetInstanceID());
    mapping.m_Renderers.push_back(entry);
    EnlightenSystemInformation info;
    info.rendererIndex = 0;
    info.rendererSize = 1;
    info.inputSystemHash = Hash128(system.A, system.B);
    mapping.m_Systems.push_back(info);
    return mapping;
}
} // namespace

TEST_F(MetaPassOnGLES, AWorkingBufferThatFailsOnceIsRetriedAndTheAlbedoLandsInTheBuffersKept)
{
    RadiosityData data = albedotest::MakeSystemData(4, 4, 2, [](int32_t, int32_t) { return 0u; });
    const ColorRGBAf colour(0.75f, 0.5f, 0.25f, 1);
    MeshRenderer& renderer = MakeRenderer(MakeQuad(0.5f), MetaMaterial(colour));
    const host::gi::Geo::GeoGuid system{3, 4};
    {
        FailEmissiveTexelsOnce memory;
        ASSERT_TRUE(RenderSystemAlbedoAndEmissive(data, OneRendererSystem(renderer, system), system, true));
        EXPECT_TRUE(memory.m_Failed);
    }
    const uint8_t* t = data.albedoTextureData;
    EXPECT_EQ(t[0], Byte(colour.r));
    EXPECT_EQ(t[3], 255);
    data.Release();
}

TEST_F(MetaPassOnGLES, ASystemsAlbedoIsRenderedAtTwiceItsSizeReducedAndHandedToItsPoints)
{
    // Albedo space 4 x 4 (render 8 x 8): rows 0-1 feed point 0, row 3 point 1, row 2 nothing.
    auto pointOf = [](int32_t, int32_t y) {
        if (y < 2)
            return 0u;
        return y == 3 ? 1u : 0xFFFFFFFFu;
    };
    RadiosityData data = albedotest::MakeSystemData(4, 4, 2, pointOf);
    const ColorRGBAf colour(0.75f, 0.5f, 0.25f, 1);
    Material* material = MetaMaterial(colour);
    MeshRenderer& renderer = MakeRenderer(MakeQuad(0.5f), material);
    const host::gi::Geo::GeoGuid system{3, 4};
    ASSERT_TRUE(RenderSystemAlbedoAndEmissive(data, OneRendererSystem(renderer, system), system, true));
    // The covered rows come through the dilation and the 2 x 2 average unchanged.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x)
        {
            const uint8_t* t = data.albedoTextureData + (y * 4 + x) * 4;
            EXPECT_EQ(t[0], Byte(colour.r));
            EXPECT_EQ(t[1], Byte(colour.g));
            EXPECT_EQ(t[2], Byte(colour.b));
            EXPECT_EQ(t[3], 255);
        }
    const std::vector<float> albedo = host::gi::Enlighten::ReadBufferRGB(data.albedoBuffer);
    ASSERT_EQ(albedo.size(), 6u);
    EXPECT_FLOAT_EQ(albedo[0], Byte(colour.r) / 255.0f);
    EXPECT_FLOAT_EQ(albedo[1], Byte(colour.g) / 255.0f);
    EXPECT_FLOAT_EQ(albedo[2], Byte(colour.b) / 255.0f);
    EXPECT_EQ(albedo[3], 0.0f); // row 3 is not covered, even after the dilation
    // The material's flags do not ask for realtime emission: its emission render draws nothing,
    // and the cleared texels emit nothing.
    const uint16_t* emission = reinterpret_cast<const uint16_t*>(data.emissiveTextureData);
    EXPECT_EQ(HalfToFloat(emission[0]), 0.0f);
    EXPECT_EQ(HalfToFloat(emission[3]), 1.0f);
    EXPECT_EQ(host::gi::Enlighten::ReadBufferRGB(data.emissiveBuffer), std::vector<float>(6, 0.0f));
    data.Release();
}
namespace
{
constexpr int32_t kScreen = 32;

class GIDebugOnGLES : public GIOnGLES
{
protected:
    GIDebugOnGLES() : GIOnGLES(kScreen) {}

    Texture2D* Flat(int32_t size, const ColorRGBAf& colour)
    {
        Texture2D* t = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
        made.push_back(t);
        EXPECT_TRUE(t->InitTexture(size, size, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
        std::vector<ColorRGBAf> pixels(size_t(size * size), colour);
        t->SetPixels(0, 0, size, size, pixels.data(), int64_t(pixels.size()), 0, 0);
        t->SetFilterMode(0);
        t->Apply(false, false);
        return t;
    }
    ColorRGBA32 Pixel(Texture2D& readback, int32_t x, int32_t y)
    {
        ColorRGBAf p;
        EXPECT_TRUE(readback.GetPixels(x, y, 1, 1, 0, 0, &p));
        return ColorRGBA32(Byte(p.r), Byte(p.g), Byte(p.b), Byte(p.a));
    }
};
} // namespace

TEST_F(GIDebugOnGLES, TheOverlayDrawsItsFrameAndTheTextureFittedToTheScreen)
{
    AddGameShader("Unlit/Color", "shaders/Unlit-Color/Unlit-Color.glsl");
    AddGameShader("Hidden/GIDebug/TextureUV", "shaders/GIDebug-TextureUV/GIDebug-TextureUV.glsl");
    const ColorRGBAf colour(0.25f, 0.5f, 0.75f, 1);
    Texture2D* texture = Flat(4, colour);
    RenderTexture* target = MakeTarget(kScreen);
    GfxDevice& device = GetGfxDevice();
    device.BeginFrame();
    SetActiveRenderTexture(target, 0, -1, 0, 0);
    GraphicsHelper::Clear(kClearTargetColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0, nullptr);
    // The albedo kind shows the texels as they are.
    DrawGITextureOverlay(texture, nullptr, kGITextureAlbedo, 1.0f);
    Texture2D* readback = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
    made.push_back(readback);
    ASSERT_TRUE(readback->InitTexture(kScreen, kScreen, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
    ASSERT_TRUE(readback->ReadPixels(0, 0, 0, kScreen, kScreen, 0, 0, false, false));
    device.EndFrame();
    // Without a screen the viewport's 32 x 32 stands for it: the drawn size is 22 x 22 at (5, 5)
    // inside a white frame of 24 x 24 at (4, 4).
    const GIOverlaySize size = ComputeGITextureOverlaySize(4, 4, kScreen, kScreen, 1.0f);
    ASSERT_EQ(size.width, 22);
    const ColorRGBA32 white(255, 255, 255, 255), shown(Byte(colour.r), Byte(colour.g), Byte(colour.b), 255), clear(0, 0, 0, 0);
    struct Probe
    {
        int32_t x, y;
        ColorRGBA32 want;
    } probes[] = {{3, 3, clear}, {4, 4, white}, {4, 20, white}, {5, 5, shown}, {26, 26, shown}, {27, 27, white}, {28, 28, clear}, {16, 16, shown}};
    for (const Probe& p : probes)
    {
        const ColorRGBA32 got = Pixel(*readback, p.x, p.y);
        EXPECT_EQ(got.r, p.want.r) << p.x << "," << p.y;
        EXPECT_EQ(got.g, p.want.g) << p.x << "," << p.y;
        EXPECT_EQ(got.b, p.want.b) << p.x << "," << p.y;
        EXPECT_EQ(got.a, p.want.a) << p.x << "," << p.y;
    }
}

TEST_F(GIDebugOnGLES, AMeshRendererWithoutAMeshHasNoLayoutToDraw)
{
    AddGameShader("Hidden/GIDebug/UV1sAsPositions", "shaders/GIDebug-UV1sAsPositions/GIDebug-UV1sAsPositions.glsl");
    GameObject* go = CreateObjectFromCode<GameObject>();
    objects.insert(objects.begin(), go->GetInstanceID());
    Transform* transform = CreateObjectFromCode<Transform>();
    go->AddComponentInternal(transform);
    objects.push_back(transform->GetInstanceID());
    MeshRenderer* bare = CreateObjectFromCode<MeshRenderer>();
    go->AddComponentInternal(bare);
    objects.push_back(bare->GetInstanceID());
    go->Activate();
    bare->SetMaterialCount(1);
    GfxDevice& device = GetGfxDevice();
    device.BeginFrame();
    EXPECT_FALSE(DrawMeshRendererUVLayout(kGITextureIrradiance, *bare, true));
    EXPECT_FALSE(device.GetWireframe());
    // With a mesh the layout is drawn.
    MeshRenderer& meshed = MakeRenderer(MakeQuad(1.0f), nullptr);
    EXPECT_TRUE(DrawMeshRendererUVLayout(kGITextureIrradiance, meshed, true));
    device.EndFrame();
}
#endif
