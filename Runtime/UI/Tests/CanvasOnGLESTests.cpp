// An overlay canvas end to end on the OpenGL ES device over the host's GL: its renderers are
// rebuilt on the job workers, filled by the device's geometry job and drawn through the game's
// "UI/Default"; the pixels read back are worked out here from the rectangles, the vertex colour
// and the texels. The frame is kept in VX_TEST_ARTIFACTS when that names a folder.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>
#include "Host/GL/PngFrameSink.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoops/Tests/GameShadersOnGLES.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasBatching.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/Tests/UITestEnvironment.h"

#ifdef VX_GAMEDATA_DIR
using namespace UI;

namespace canvasglestests
{
constexpr int32_t kSize = 64;

struct RGB
{
    int r, g, b;
    bool operator==(const RGB&) const = default;
};

class ScreenOfTheTarget : public ScreenManager
{
public:
    int32_t GetWidth() override { return kSize; }
    int32_t GetHeight() override { return kSize; }
};

class CanvasOnGLES : public GameShadersOnGLES
{
protected:
    CanvasOnGLES() : GameShadersOnGLES(kSize) {}

    ScreenOfTheTarget screen;
    std::optional<ScopedSlotInstall<ScreenManager>> screenInstall;
    std::vector<Object*> owned;

    void SetUp() override
    {
        GameShadersOnGLES::SetUp();
        Transform::InstallGameObjectHierarchy();
        // An overlay canvas draws only in a scene of the main stage, as the player's first scene is.
        CreateRuntimeSceneManager();
        GetRuntimeSceneManager()->CreateEmptyScene();
        InitializeJobSystem(2);
        screenInstall.emplace(gScreenManagerInstance, &screen);
        // The fixture restarted the name registry: the canvas's names, resolved once a process,
        // are resolved again in the new one.
        UIDrawCallProperties& names = const_cast<UIDrawCallProperties&>(GetUIDrawCallProperties());
        names.mainTex.Init("_MainTex");
        names.alphaTex.Init("_AlphaTex");
        names.mainTexTexelSize.Init("_MainTex_TexelSize");
        names.textureSampleAdd.Init("_TextureSampleAdd");
        names.useClipRect.Init("_UseClipRect");
        names.clipRect.Init("_ClipRect");
        names.guiZTestMode.Init("vexal_GUIZTestMode");
    }
    void TearDown() override
    {
        for (Object* o : owned)
            if (o->Is<GameObject>())
                static_cast<GameObject*>(o)->Deactivate(DeactivateForGameObjectDestroy);
        for (auto it = owned.rbegin(); it != owned.rend(); ++it)
        {
            (*it)->CleanupBeforeDestroy();
            DeleteObjectInternal(*it);
        }
        owned.clear();
        StopJobQueues();
        CleanupJobSystem();
        DestroyRuntimeSceneManager();
        screenInstall.reset();
        GameShadersOnGLES::TearDown();
    }
    template <class T>
    T& Own(T* object)
    {
        owned.push_back(object);
        return *object;
    }
    RectTransform& MakeObject(Transform* parent = nullptr)
    {
        GameObject* go = CreateObjectFromCode<GameObject>();
        owned.insert(owned.begin(), go);
        RectTransform& t = Own(CreateObjectFromCode<RectTransform>());
        go->AddComponentInternal(&t);
        go->Activate();
        if (parent != nullptr)
            t.SetParent(parent);
        return t;
    }
    // A quad over (x, y)-(x + size, y + size) in canvas units, of one colour, uvs 0..1.
    Mesh& MakeQuad(float x, float y, float size, ColorRGBA32 colour)
    {
        Mesh& mesh = Own(CreateObjectFromCode<Mesh>());
        const Vector3f positions[4] = {{x, y, 0}, {x + size, y, 0}, {x, y + size, 0}, {x + size, y + size, 0}};
        mesh.SetVertices(positions, 4);
        const ColorRGBA32 colours[4] = {colour, colour, colour, colour};
        mesh.SetColors32(colours, 4);
        const float uvs[8] = {0, 0, 1, 0, 0, 1, 1, 1};
        mesh.SetUVs(0, uvs, 2, 4);
        const uint32_t indices[6] = {0, 2, 1, 1, 2, 3};
        mesh.SetIndices(indices, 6, 0, kPrimitiveTriangles);
        return mesh;
    }
    // A point-sampled texture of 2 x 2 texels, rows from the bottom.
    Texture2D& MakeTexture(const ColorRGBA32 (&texels)[4])
    {
        Texture2D& t = Own(CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture));
        t.InitTexture(2, 2, kTexFormatRGBA32, 0, 1, 1, nullptr, 2);
        t.SetPixels32(0, texels, 4);
        t.SetFilterMode(kTexFilterNearest);
        t.Apply(false, false);
        return t;
    }
    CanvasRenderer& AddRenderer(Canvas& canvas, Mesh& mesh, Material& material, Texture2D& texture)
    {
        RectTransform& t = MakeObject(TransformOfComponent(canvas));
        CanvasRenderer& r = Own(CreateObjectFromCode<CanvasRenderer>());
        t.GetGameObject().AddComponentInternal(&r);
        r.SetMesh(&mesh);
        r.SetMaterialCount(1);
        r.SetMaterial(&material, 0);
        r.SetTexture(&texture);
        return r;
    }
    // The target read back, rows from the bottom as the canvas counts them.
    std::vector<RGB> ReadBack(RenderTexture* target)
    {
        Texture2D& readback = Own(CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture));
        EXPECT_TRUE(readback.InitTexture(kSize, kSize, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
        SetActiveRenderTexture(target, 0, -1, 0, 0);
        EXPECT_TRUE(readback.ReadPixels(0, 0, 0, kSize, kSize, 0, 0, false, false));
        std::vector<ColorRGBA32> pixels(size_t(kSize) * kSize);
        EXPECT_TRUE(readback.GetPixelsAs32(0, 0, kSize, kSize, 0, 0, pixels.data()));
        if (const char* folder = std::getenv("VX_TEST_ARTIFACTS"))
        {
            host::gl::Frame frame;
            frame.width = kSize, frame.height = kSize;
            for (int32_t row = kSize - 1; row >= 0; --row)
                for (int32_t x = 0; x < kSize; ++x)
                {
                    const ColorRGBA32& p = pixels[size_t(row) * kSize + x];
                    frame.rgba.insert(frame.rgba.end(), {p.r, p.g, p.b, p.a});
                }
            host::gl::WritePng(std::string(folder) + "/canvas-overlay.png", frame);
        }
        std::vector<RGB> out;
        for (const ColorRGBA32& p : pixels)
            out.push_back(RGB{p.r, p.g, p.b});
        return out;
    }
};

TEST_F(CanvasOnGLES, AnOverlayCanvasDrawsAVertexColouredAndATexturedQuadAsWorkedOutFromTheRects)
{
    Shader* ui = AddGameShader("UI/Default", "shaders/UI-Default/UI-Default.glsl", {""}, 8.0f, 0.0f, true);
    Material& material = Own(Material::CreateMaterial(ui, 0));
    const ColorRGBA32 white[4] = {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
    // Bottom left, bottom right, top left, top right.
    const ColorRGBA32 four[4] = {{250, 20, 20, 255}, {20, 250, 20, 255}, {20, 20, 250, 255}, {250, 250, 20, 255}};
    Canvas& canvas = Own(CreateObjectFromCode<Canvas>());
    RectTransform& root = MakeObject();
    canvas.SetStoredRenderMode(kRenderModeScreenSpaceOverlay);
    root.GetGameObject().AddComponentInternal(&canvas);
    AddRenderer(canvas, MakeQuad(4, 6, 20, ColorRGBA32(200, 100, 40, 255)), material, MakeTexture(white));
    AddRenderer(canvas, MakeQuad(32, 30, 24, ColorRGBA32(255, 255, 255, 255)), material, MakeTexture(four));

    RenderTexture* target = MakeTarget(kSize);
    SetActiveRenderTexture(target, 0, -1, 0, 0);
    gles->device->SetViewport(RectInt{0, 0, kSize, kSize});
    gles->device->Clear(kClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    CanvasManager::WillRenderCanvases();
    canvas.WaitForGeometryJobs();
    ASSERT_FALSE(canvas.GetBatchData().batches.empty());
    CanvasManager::BeginOverlayRendering(0);
    CanvasManager::RenderOverlayCanvases(0);
    const std::vector<RGB> pixels = ReadBack(target);

    // Canvas units are pixels from the bottom-left corner; a pixel is covered when its centre is
    // inside a quad. The first quad: its vertex colour on white texels. The second: each texel
    // over its quarter of the quad, times white.
    int wrong = 0;
    std::string first;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
            RGB expected{0, 0, 0};
            if (cx > 4 && cx < 24 && cy > 6 && cy < 26)
                expected = RGB{200, 100, 40};
            if (cx > 32 && cx < 56 && cy > 30 && cy < 54)
            {
                const ColorRGBA32& t = four[(cy > 42 ? 2 : 0) + (cx > 44 ? 1 : 0)];
                expected = RGB{t.r, t.g, t.b};
            }
            const RGB actual = pixels[size_t(y) * kSize + x];
            if (std::abs(actual.r - expected.r) > 1 || std::abs(actual.g - expected.g) > 1 || std::abs(actual.b - expected.b) > 1)
                if (++wrong <= 4)
                    first += "(" + std::to_string(x) + "," + std::to_string(y) + ") " + std::to_string(actual.r) + "," + std::to_string(actual.g) + "," +
                             std::to_string(actual.b) + " not " + std::to_string(expected.r) + "," + std::to_string(expected.g) + "," +
                             std::to_string(expected.b) + "; ";
        }
    EXPECT_EQ(wrong, 0) << first;
}
// The UI shaders take their depth test from the property the canvas sets: always (8) while overlay
// canvases draw, less-or-equal (4) once canvases are drawn for a camera. Over a depth buffer
// cleared to the nearest depth only the first draws; over the farthest both do.
TEST_F(CanvasOnGLES, TheUIShadersDepthTestIsTheOneTheCanvasSets)
{
    for (const char* folder : {"UI-Default", "UI-DefaultETC1"})
    {
        SCOPED_TRACE(folder);
        // The depth test as the shader's description names it: "zTest": "[name]".
        const std::string description = ReadGameDataFile((std::string("shaders/") + folder + "/shader.json").c_str());
        const std::string key = "\"zTest\": \"[";
        const size_t at = description.find(key);
        ASSERT_NE(at, std::string::npos);
        const size_t start = at + key.size();
        const std::string property = description.substr(start, description.find(']', start) - start);
        Shader* ui = AddGameShader(folder, (std::string("shaders/") + folder + "/" + folder + ".glsl").c_str(), {""}, 8.0f, 0.0f, false, property.c_str());
        Material& material = Own(Material::CreateMaterial(ui, 0));
        const ColorRGBA32 white[4] = {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
        Canvas& canvas = Own(CreateObjectFromCode<Canvas>());
        RectTransform& root = MakeObject();
        canvas.SetStoredRenderMode(kRenderModeScreenSpaceOverlay);
        root.GetGameObject().AddComponentInternal(&canvas);
        AddRenderer(canvas, MakeQuad(8, 8, 24, ColorRGBA32(200, 100, 40, 255)), material, MakeTexture(white));
        Camera& camera = Own(CreateObjectFromCode<Camera>());
        RenderTexture* target = MakeTarget(kSize);
        const struct
        {
            bool forCamera;
            float clearDepth;
            bool drawn;
        } cases[] = {{false, 1.0f, true}, {false, 0.0f, true}, {true, 1.0f, true}, {true, 0.0f, false}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << (c.forCamera ? "for a camera" : "overlay") << " over depth " << c.clearDepth);
            SetActiveRenderTexture(target, 0, -1, 0, 0);
            gles->device->SetViewport(RectInt{0, 0, kSize, kSize});
            gles->device->Clear(1 | 2, ColorRGBAf(0, 0, 0, 1), c.clearDepth, 0); // colour and depth
            CanvasManager::WillRenderCanvases();
            canvas.WaitForGeometryJobs();
            CanvasManager::BeginOverlayRendering(0);
            if (c.forCamera)
                CanvasManager::EmitGeometryForCamera(&camera); // no canvas of that camera: only its depth test is set
            canvas.RenderOverlay();
            const RGB centre = ReadBack(target)[size_t(20) * kSize + 20];
            EXPECT_EQ(centre, c.drawn ? (RGB{200, 100, 40}) : (RGB{0, 0, 0}));
        }
        root.GetGameObject().Deactivate(DeactivateNormal); // the next shader's canvas draws alone
    }
}
} // namespace canvasglestests
#endif
