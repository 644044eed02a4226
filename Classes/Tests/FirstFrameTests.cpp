// The first frame through a built-in shader, end to end: the built-in resources the data tool
// writes from the game's shader sources, the main display of a 32 x 24 point view at scale 2,
// the device the engine makes for OpenGL ES 3, a material applied with SetPass, one quad drawn,
// and the frame presented by the shell and captured as a PNG file.
#include <gtest/gtest.h>
#include <atomic>
#include <GLES3/gl3.h>
#include <cstdlib>
#include <cstring>
#include <optional>
#include "Classes/FrameCapture.h"
#include "Classes/ShellState.h"
#include "Classes/Tests/ProcessSupport.h"
#include "Classes/Vexal/DisplayManager.h"
#include "Classes/Vexal/GlesHelper.h"
#include "PlatformDependent/iPhonePlayer/RenderSurfaceBridges.h"
#include "Host/App/Application.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/GfxDeviceFactory.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Misc/GfxDeviceCreation.h"
#include "Tests/Fixtures/NoGraphicsRun.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalFrame.h"
#include "Tests/Fixtures/FakeMetalDisplay.h"
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/MainContextGLES.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Graphics/Helpers/GraphicsHelper.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/TemporaryFolder.h"
#include "Runtime/Misc/GfxDeviceCreation.h"

#if defined(VX_BUILT_DATA_DIR)
namespace
{
namespace fs = std::filesystem;

// The OpenGL ES back end alone, as the frame tests draw on the host's GL.
struct GLESOnlyFactory : IGfxDeviceFactory
{
    GfxDevice* CreateGLES(int32_t kind) override { return CreateGfxDeviceGLES(kind); }
    GfxDevice* CreateMetal() override { return nullptr; }
} s_GLESOnly;

// The Metal back end alone, over the stand-in main display: draws are recorded, not drawn.
struct MetalOnlyFactory : IGfxDeviceFactory
{
    GfxDevice* CreateGLES(int32_t) override { return nullptr; }
    GfxDevice* CreateMetal() override { return CreateMetalGfxDevice(); }
} s_MetalOnly;
using shelltest::DecodePng;

struct Pixel
{
    uint8_t r, g, b, a;
    bool operator==(const Pixel&) const = default;
};

// The colour a pixel centre of a width x height target takes when an NDC rectangle of `inside`
// is drawn over `outside`; rows from the top.
Pixel Expected(int x, int topRow, int width, int height, float left, float right, float bottom, float top, Pixel inside, Pixel outside)
{
    const float cx = (float(x) + 0.5f) / float(width) * 2.0f - 1.0f;
    const float cy = (float(height - 1 - topRow) + 0.5f) / float(height) * 2.0f - 1.0f;
    return cx > left && cx < right && cy > bottom && cy < top ? inside : outside;
}

class FirstFrameTest : public LogCaptureTest
{
protected:
    static constexpr int kWidth = 64, kHeight = 48;
    host::app::Window window{{{0, 0}, {32, 24}}};
    host::app::View view{{{0, 0}, {32, 24}}};
    TemporaryFolder capture{"vx-first-frame"};
    std::optional<ScopedSlotInstall<IMainContextGLES>> display;
    std::optional<ScopedSlotInstall<int32_t()>> api;
    std::optional<ScopedSlotInstall<ScreenManager>> screen;
    std::optional<ScopedSlotInstall<IGfxDeviceFactory>> factory;
    FakeMetalDisplay metalDisplay;
    std::optional<ScopedSlotInstall<IMetalMainDisplay>> metalInstalled;
    DisplayConnection* main = nullptr;
    GfxDevice* device = nullptr;
    // The device is a client in front of the real one, with its render thread.
    bool threaded = false;
    std::vector<Object*> made;

    static void SetUpTestSuite()
    {
        // The runtime's start-up (file system, the start-up nodes: names, keywords, tags, the
        // shader system's services) and the persistent manager, as the player's.
        RuntimeInitialize();
        if (GetAsyncReadManager() == nullptr)
            AsyncReadManager::Create();
        if (!HasPersistentManager())
            InitPersistentManager();
        // The built-in resources of the build's own Data (the gamedata target's), read in place.
        GetPersistentManager().SetPathRemap("library/vexal default resources", VX_BUILT_DATA_DIR "/vexal default resources");
    }

    // The device the engine makes for `renderingAPI`, on the main display when it is OpenGL ES.
    void Start(int32_t renderingAPI)
    {
        ResetShellState();
        GetShellState().renderingAPI = renderingAPI;
        std::string error;
        ASSERT_TRUE(StartFrameCapture(capture.String(), {}, &error)) << error;
        if (renderingAPI == apiOpenGLES3)
        {
            ASSERT_TRUE(TryCreateMasterContextGLES(3));
            view.SetContentScaleFactor(2);
            DisplayManager::Initialize();
            main = DisplayManager::Instance().mainDisplay();
            main->createWithWindow(&window, &view);
            display.emplace(gMainContextGLES, &GetShellMainContextGLES());
            api.emplace(gSelectedRenderingAPI, [] { return int32_t(apiOpenGLES3); });
            screen.emplace(gScreenManagerInstance, &GetScreenManagerIPhone());
            factory.emplace(gGfxDeviceFactory, &s_GLESOnly);
        }
        if (renderingAPI == apiMetal)
        {
            // A back buffer of the frame's size, and its drawable.
            metalDisplay.Make(host::metal::DeviceProfile{});
            metalDisplay.color.width = metalDisplay.depth.width = kWidth;
            metalDisplay.color.height = metalDisplay.depth.height = kHeight;
            host::metal::TextureDescriptor d;
            d.pixelFormat = 80;
            d.width = kWidth;
            d.height = kHeight;
            d.usage = 5;
            metalDisplay.drawable = host::metal::Ref<host::metal::Texture>::Adopt(metalDisplay.device->newTextureWithDescriptor(d));
            metalInstalled.emplace(gMetalMainDisplay, &metalDisplay);
            api.emplace(gSelectedRenderingAPI, [] { return int32_t(apiMetal); });
            factory.emplace(gGfxDeviceFactory, &s_MetalOnly);
        }
        device = InitializeGfxDevice(renderingAPI);
        ASSERT_NE(device, nullptr);
        if (renderingAPI == apiMetal)
        {
            // What the shell's display does at each frame: its surfaces become the back buffer,
            // which takes the drawable at its first pass. The real device's, while the render
            // thread (if any) waits.
            host::metal::TextureDescriptor d;
            d.pixelFormat = 80;
            d.width = kWidth;
            d.height = kHeight;
            d.usage = 5;
            metalDisplay.color.texture = host::metal::Ref<host::metal::Texture>::Adopt(metalDisplay.device->newTextureWithDescriptor(d));
            metalDisplay.color.pendingDrawable = &metalDisplay;
            if (auto* client = dynamic_cast<GfxDeviceClient*>(device))
                client->FinishCommands();
            GetRealGfxDevice().SetBackBufferColorDepthSurface(&metalDisplay.color, &metalDisplay.depth);
        }
        if (renderingAPI == apiOpenGLES3)
        {
            InitRenderingGLES();
            RecreateMainDisplaySurface(RenderingSurfaceParams{});
        }
        GetBuiltinResourceManager().InitializeResources();
        // What graphics start-up does for the immediate-mode quad the clear draws.
        ResolveStaticVertexFormats();
    }
    // Shaders keep the programs and state objects of the device they were applied on: the
    // next device parses them afresh.
    void ReleaseResources()
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            DeleteObjectInternal(*it);
        made.clear();
        ReleaseBuiltinShaders();
        GetBuiltinResourceManager().UnloadAll();
        GetPersistentManager().UnloadSerializedFile(kDefaultResourcesPath, true);
    }
    void TearDown() override
    {
        ReleaseResources();
        if (main != nullptr)
            ReleaseAllDisplaySurfaces();
        if (device != nullptr)
            DestroyGfxDevice();
        if (metalInstalled)
        {
            SetMetalDevice(nullptr);
            MetalFrameCounter = 0;
            MetalCompletedFrame = 0;
            metalInstalled.reset();
            host::metal::ResetClasses();
        }
        StopFrameCapture();
        ResetShellState();
        LogCaptureTest::TearDown();
    }
    // How many console lines and log writes hold `text`.
    static int CountLogged(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(captureLock);
        int count = 0;
        for (const CapturedLine& line : console)
            count += line.text.find(text) != std::string::npos;
        for (const CapturedWrite& write : writes)
            count += write.text.find(text) != std::string::npos;
        return count;
    }

    // The one frame the capture folder holds, decoded; kept in the artifacts as `keep`, then
    // removed so the next present's file is the only one again.
    shelltest::DecodedPng TakeCapturedFrame(const char* keep)
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(capture.Path()))
            files.push_back(entry.path());
        EXPECT_EQ(files.size(), 1u);
        if (files.size() != 1)
            return {};
        shelltest::DecodedPng frame = DecodePng(files[0]);
        if (const char* artifacts = std::getenv("VX_TEST_ARTIFACTS"))
            fs::copy_file(files[0], fs::path(artifacts) / keep, fs::copy_options::overwrite_existing);
        fs::remove(files[0]);
        return frame;
    }

    Shader* Builtin(const char* name) { return dynamic_cast<Shader*>(GetBuiltinResourceManager().GetResource(Shader::GetTypeStatic(), name)); }
    GfxBuffer* MakeBuffer(uint32_t target, const void* data, uint32_t size, uint32_t stride)
    {
        GfxBufferDesc desc;
        desc.size = size, desc.target = target, desc.stride = stride;
        GfxBuffer* buffer = device->CreateBuffer(desc);
        device->UpdateBuffer(buffer, data, size);
        return buffer;
    }

    // The engine's device becomes `client`, whose render thread takes the main context over;
    // the real device comes back with what the client handed out released.
    void DriveThroughRenderThread(GfxDeviceClient& client)
    {
        ReleaseResources();
        client.StartRenderThread();
        client.FinishCommands();
        SetGfxDevice(&client);
        device = &client;
        threaded = true;
        GetBuiltinResourceManager().InitializeResources();
    }
    void BackToTheRealDevice(GfxDeviceClient& client, GfxDevice* real)
    {
        client.FinishCommands();
        client.StopRenderThread();
        ReleaseResources();
        SetGfxDevice(real);
        device = real;
        threaded = false;
    }
    // Pixels of a captured frame that differ from the quad of DrawTheFrame over its clear.
    static int WrongFramePixels(const shelltest::DecodedPng& frame)
    {
        const Pixel quad{200, 100, 50, 255};
        const Pixel clear{51, 102, 153, 255};
        int wrong = 0;
        for (int row = 0; row < kHeight; ++row)
            for (int x = 0; x < kWidth; ++x)
            {
                const uint8_t* p = &frame.rgba[(size_t(row) * kWidth + x) * 4];
                wrong += !(Pixel{p[0], p[1], p[2], p[3]} == Expected(x, row, kWidth, kHeight, -0.5f, 0.5f, 0.0f, 0.75f, quad, clear));
            }
        return wrong;
    }

    // BeginFrame, the clear, "Internal-Colored" applied with SetPass and one quad of UNorm8
    // colours (200, 100, 50, 255) over NDC x -0.5..0.5, y 0..0.75; `readback` is filled with the
    // frame before EndFrame and the present.
    // `triangles`: the quad as a list of 6 indices rather than a strip of 4.
    uint32_t DrawTheFrame(std::vector<uint8_t>* readback, bool triangles = false)
    {
        Shader* colored = Builtin("Internal-Colored.shader");
        EXPECT_NE(colored, nullptr);
        if (colored == nullptr)
            return 0xFFFFFFFFu;
        Material* material = Material::CreateMaterial(colored, 0);
        made.push_back(material);

        device->BeginFrame();
        if (main != nullptr || metalInstalled)
            device->SetRenderTargets(MakeRenderTargetSetup(device->GetBackBufferColorSurface(), device->GetBackBufferDepthSurface()));
        device->SetViewport(RectInt{0, 0, kWidth, kHeight});
        // Projection first: the view matrix makes the view-projection product.
        device->SetProjectionMatrix(Matrix4x4f::identity);
        device->SetViewMatrix(Matrix4x4f::identity);
        device->SetWorldMatrix(Matrix4x4f::identity);
        device->Clear(kClearTargetColor | kClearTargetDepth, ColorRGBAf(0.2f, 0.4f, 0.6f, 1), 1.0f, 0);
        const uint32_t channels = material->SetPass(0, *ShaderStateContext::GetGlobal(), 0);

        const float positions[] = {-0.5f, 0, 0, 1, 0.5f, 0, 0, 1, -0.5f, 0.75f, 0, 1, 0.5f, 0.75f, 0, 1};
        uint8_t colours[16];
        for (int v = 0; v < 4; ++v)
            colours[v * 4 + 0] = 200, colours[v * 4 + 1] = 100, colours[v * 4 + 2] = 50, colours[v * 4 + 3] = 255;
        const uint16_t strip[] = {0, 1, 2, 3}, list[] = {0, 1, 2, 2, 1, 3};
        GfxBuffer* streams[] = {MakeBuffer(kBufferVertex, positions, sizeof(positions), 16), MakeBuffer(kBufferVertex, colours, sizeof(colours), 4)};
        GfxBuffer* indices = triangles ? MakeBuffer(kBufferIndex, list, sizeof(list), 2) : MakeBuffer(kBufferIndex, strip, sizeof(strip), 2);
        VertexChannelsInfo layout;
        layout.channels[0] = {0, 0, 0, 4}; // stream 0, float x4
        layout.channels[3] = {1, 0, 2, 4}; // stream 1, UNorm8 x4
        GfxDrawArgs quad;
        quad.topology = triangles ? 0 : 1, quad.indexCount = triangles ? 6 : 4, quad.vertexCount = 4;
        const uint32_t strides[] = {16, 4};
        device->DrawBuffers(indices, kGfxIndexFormat16, streams, strides, 2, &quad, 1, device->GetVertexDeclaration(layout));
        if (readback != nullptr)
        {
            readback->assign(size_t(kWidth) * kHeight * 4, 0);
            GfxImage image(ImageReference(kWidth, kHeight, kWidth * 4, kTexFormatRGBA32, readback->data()));
            EXPECT_TRUE(device->ReadbackImage(image, 0, 0, kWidth, kHeight, 0, 0));
        }
        device->EndFrame();
        device->PresentFrame(0);
        // What the application controller's present runs: every display presents, on the
        // thread that holds the GL context (a render thread hands it over for the present).
        if (threaded)
            device->AcquireThreadOwnership();
        PresentAllDisplays();
        if (threaded)
            device->ReleaseThreadOwnership();
        for (GfxBuffer* buffer : {streams[0], streams[1], indices})
            device->DeleteBuffer(buffer);
        return channels;
    }
};

TEST_F(FirstFrameTest, AQuadThroughTheBuiltinColoredShaderReachesTheCapturedFrame)
{
    Start(apiOpenGLES3);
    ASSERT_EQ(device->GetRenderer(), kGfxRendererOpenGLES3x);
    std::vector<uint8_t> readback;
    const uint32_t channels = DrawTheFrame(&readback);
    EXPECT_NE(channels, 0xFFFFFFFFu);
    EXPECT_EQ(device->GetFrameStats().drawCalls, 1u);

    const std::vector<std::string> files = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(capture.Path()))
            names.push_back(entry.path().filename().string());
        return names;
    }();
    ASSERT_EQ(files.size(), 1u);
    const shelltest::DecodedPng frame = DecodePng(capture.Path() / files[0]);
    ASSERT_EQ(frame.width, uint32_t(kWidth));
    ASSERT_EQ(frame.height, uint32_t(kHeight));
    if (const char* artifacts = std::getenv("VX_TEST_ARTIFACTS"))
        fs::copy_file(capture.Path() / files[0], fs::path(artifacts) / "first-frame.png", fs::copy_options::overwrite_existing);

    const Pixel quad{200, 100, 50, 255};
    const Pixel clear{51, 102, 153, 255}; // (0.2, 0.4, 0.6) of 255, rounded
    int wrongInFile = 0, wrongInReadback = 0, inside = 0;
    for (int row = 0; row < kHeight; ++row)
        for (int x = 0; x < kWidth; ++x)
        {
            const Pixel expected = Expected(x, row, kWidth, kHeight, -0.5f, 0.5f, 0.0f, 0.75f, quad, clear);
            inside += expected == quad;
            const uint8_t* p = &frame.rgba[(size_t(row) * kWidth + x) * 4];
            wrongInFile += !(Pixel{p[0], p[1], p[2], p[3]} == expected);
            // The device reads rows from the bottom.
            const uint8_t* r = &readback[(size_t(kHeight - 1 - row) * kWidth + x) * 4];
            wrongInReadback += !(Pixel{r[0], r[1], r[2], r[3]} == expected);
        }
    EXPECT_EQ(inside, 32 * 18); // columns 16-47 of rows 6-23
    EXPECT_EQ(wrongInFile, 0) << "top-left " << int(frame.rgba[0]) << "," << int(frame.rgba[1]) << "," << int(frame.rgba[2]);
    EXPECT_EQ(wrongInReadback, 0);
}

TEST_F(FirstFrameTest, TheSceneThroughARenderThreadGivesTheDirectFrame)
{
    Start(apiOpenGLES3);
    DrawTheFrame(nullptr);
    const shelltest::DecodedPng direct = TakeCapturedFrame("first-frame-direct.png");

    GfxDevice* real = device;
    {
        // The client of threading mode 2 in front of the OpenGL ES device.
        GfxDeviceClient client(real, kGfxThreadingModeThreaded);
        DriveThroughRenderThread(client);
        EXPECT_FALSE(IsRealGfxDeviceThread()) << "the render thread drives the OpenGL ES device";
        DrawTheFrame(nullptr);
        BackToTheRealDevice(client, real);
        EXPECT_TRUE(IsRealGfxDeviceThread()) << "the context came back to this thread";
    }
    const shelltest::DecodedPng viaRenderThread = TakeCapturedFrame("first-frame-threaded.png");

    ASSERT_EQ(direct.width, uint32_t(kWidth));
    ASSERT_EQ(viaRenderThread.width, uint32_t(kWidth));
    ASSERT_EQ(viaRenderThread.height, uint32_t(kHeight));
    EXPECT_EQ(WrongFramePixels(direct), 0);
    EXPECT_EQ(WrongFramePixels(viaRenderThread), 0);
    EXPECT_TRUE(direct.rgba == viaRenderThread.rgba) << "identical frames";
}

// A main-display surface rebuilt from this thread while the render thread drives the device:
// the rebuild runs with the device held here, the render thread gets it back, and its next
// frame still lands in the rebuilt surfaces.
TEST_F(FirstFrameTest, ASurfaceRebuiltWhileTheRenderThreadOwnsTheDeviceHoldsItMeanwhile)
{
    Start(apiOpenGLES3);
    GfxDevice* real = device;
    static std::atomic<int> probed{0}, probedOwned{0};
    probed = probedOwned = 0;
    const ScopedSlotInstall<void()> probe(gMainDisplayBackBufferProbe, [] {
        ++probed;
        probedOwned += IsRealGfxDeviceThread() ? 1 : 0;
    });
    {
        GfxDeviceClient client(real, kGfxThreadingModeThreaded);
        DriveThroughRenderThread(client);
        EXPECT_FALSE(IsRealGfxDeviceThread());
        // A depth change rebuilds the depth buffer and rebinds the surfaces: shell GL work.
        RenderingSurfaceParams params{};
        params.metalMemorylessDepth = 1;
        RecreateMainDisplaySurface(params);
        EXPECT_EQ(probed.load(), 1);
        EXPECT_EQ(probedOwned.load(), 1) << "the back buffer was set without owning the device";
        {
            // The shell's own GL work of the rebuild needs the context too.
            client.AcquireThreadOwnership();
            const uint32_t depthRB = main->surfaceGLES()->depthRB;
            EXPECT_TRUE(depthRB != 0 && glIsRenderbuffer(depthRB)) << "no depth buffer was made: " << depthRB;
            client.ReleaseThreadOwnership();
        }
        // Called on its own from a thread without the device, it takes the device itself.
        SetMainDisplayBackBuffer(main->surface()->engineColorBuffer, main->surface()->engineDepthBuffer);
        EXPECT_EQ(probed.load(), 2);
        EXPECT_EQ(probedOwned.load(), 2) << "the back buffer was set without owning the device";
        client.FinishCommands();
        EXPECT_FALSE(IsRealGfxDeviceThread()) << "the render thread has the device again";
        DrawTheFrame(nullptr);
        BackToTheRealDevice(client, real);
    }
    const shelltest::DecodedPng frame = TakeCapturedFrame("first-frame-rebuilt-threaded.png");
    ASSERT_EQ(frame.width, uint32_t(kWidth));
    ASSERT_EQ(frame.height, uint32_t(kHeight));
    EXPECT_EQ(WrongFramePixels(frame), 0);
}

TEST_F(FirstFrameTest, TheClearQuadAppliesItsPassOfTheBuiltinClearShader)
{
    Start(apiOpenGLES3);
    GetGraphicsCaps().forceClearByDrawing = true;
    // Each set of flags draws with its own pass: only the passes with the colour bit write colour.
    for (uint32_t flags = 0; flags < 8; ++flags)
    {
        device->BeginFrame();
        device->SetRenderTargets(MakeRenderTargetSetup(device->GetBackBufferColorSurface(), device->GetBackBufferDepthSurface()));
        device->SetViewport(RectInt{0, 0, kWidth, kHeight});
        device->Clear(kClearTargetColor, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
        const uint32_t drawsBefore = device->GetFrameStats().drawCalls;
        GraphicsHelper::Clear(flags, ColorRGBAf(0.2f, 0.4f, 0.6f, 1), 1.0f, 0, nullptr);
        EXPECT_EQ(device->GetFrameStats().drawCalls - drawsBefore, 1u) << flags;
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4, 0);
        GfxImage image(ImageReference(kWidth, kHeight, kWidth * 4, kTexFormatRGBA32, pixels.data()));
        ASSERT_TRUE(device->ReadbackImage(image, 0, 0, kWidth, kHeight, 0, 0));
        device->EndFrame();
        const Pixel expected = (flags & kClearTargetColor) != 0 ? Pixel{51, 102, 153, 255} : Pixel{255, 255, 255, 255};
        int wrong = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            wrong += !(Pixel{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]} == expected);
        EXPECT_EQ(wrong, 0) << flags << ": " << int(pixels[0]) << "," << int(pixels[1]) << "," << int(pixels[2]) << "," << int(pixels[3]);
    }
    GetGraphicsCaps().forceClearByDrawing = false;
}

// The scene on the Metal device, its programs from the data's Metal segment: one pass clearing
// to the colour, read back as (51, 102, 153, 255) since the host GPU runs load actions, and one
// 6-index draw of the quad's bytes through a pipeline for the back buffer's format 80.
// The frame's commands on the Metal device and what its readback read.
struct MetalFrame
{
    std::vector<host::metal::RecordedCommand> commands;
    std::vector<uint8_t> readback;
};

class FirstFrameOnMetalTest : public FirstFrameTest
{
protected:
    // The scene on the Metal device of `processors` cores: one is direct, more a render thread.
    MetalFrame Record(int32_t processors)
    {
        static int32_t count;
        count = processors;
        ScopedSlotInstall<ProcessorCountFunc> cores(gProcessorCountProvider, [] { return count; });
        MetalFrame frame;
        Start(apiMetal);
        EXPECT_EQ(device->GetRenderer(), kGfxRendererMetal);
        if (HasFatalFailure())
            return frame;
        EXPECT_EQ(dynamic_cast<GfxDeviceClient*>(device) != nullptr, processors > 1);
        // Every buffer the GPU runs, in order: a render thread commits where the device does.
        host::metal::CommandWorker& gpu = metalDisplay.device->Worker();
        gpu.KeepRunBuffers(true);
        EXPECT_NE(DrawTheFrame(&frame.readback, true), 0xFFFFFFFFu);
        if (auto* client = dynamic_cast<GfxDeviceClient*>(device))
            client->FinishCommands();
        gpu.Drain();
        for (const host::metal::Ref<host::metal::CommandBuffer>& buffer : gpu.RunBuffers())
            for (host::metal::RecordedCommand& c : buffer->RecordedCommands())
                frame.commands.push_back(std::move(c));
        gpu.KeepRunBuffers(false);
        return frame;
    }
    static std::vector<const host::metal::RecordedCommand*> Named(const MetalFrame& frame, const char* name)
    {
        std::vector<const host::metal::RecordedCommand*> found;
        for (const host::metal::RecordedCommand& c : frame.commands)
            if (c.name == name)
                found.push_back(&c);
        return found;
    }
};

// The scene on the Metal device, its programs from the data's Metal segment: one pass clearing
// to the colour, read back as (51, 102, 153, 255) since the host GPU runs load actions, and one
// 6-index draw of the quad's bytes through a pipeline for the back buffer's format 80.
TEST_F(FirstFrameOnMetalTest, TheSceneRecordsOneClearingPassAndTheQuadsDraw)
{
    const MetalFrame frame = Record(1);
    EXPECT_EQ(device->GetFrameStats().drawCalls, 1u);
    EXPECT_EQ(CountLogged("Desired shader compiler platform"), 0);
    EXPECT_EQ(CountLogged("Metal: "), 0);
    EXPECT_EQ(Named(frame, "beginRenderPass").size(), 1u);
    const std::vector<const host::metal::RecordedCommand*> draws = Named(frame, "drawIndexedPrimitives");
    ASSERT_EQ(draws.size(), 1u);
    const host::metal::RecordedCommand& draw = *draws[0];
    EXPECT_EQ(draw.args.at(0), 3); // triangles
    EXPECT_EQ(draw.args.at(1), 6);
    auto* pipeline = static_cast<host::metal::RenderPipelineState*>(draw.state.pipelineState.Get());
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(pipeline->colorPixelFormat(0), 80u);
    EXPECT_EQ(pipeline->vertexFunctionName(), "vert");
    EXPECT_EQ(pipeline->fragmentFunctionName(), "frag");
    // The streams follow the vertex program's one constant buffer: positions at 1, colours at 2.
    const float positions[] = {-0.5f, 0, 0, 1, 0.5f, 0, 0, 1, -0.5f, 0.75f, 0, 1, 0.5f, 0.75f, 0, 1};
    const auto& vertexBuffers = draw.state.buffers[0];
    ASSERT_TRUE(vertexBuffers.count(1) && vertexBuffers.count(2));
    auto* stream = static_cast<host::metal::Buffer*>(vertexBuffers.at(1).object.Get());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(std::memcmp(static_cast<const uint8_t*>(stream->contents()) + vertexBuffers.at(1).offset, positions, sizeof(positions)), 0);
    auto* colours = static_cast<host::metal::Buffer*>(vertexBuffers.at(2).object.Get());
    ASSERT_NE(colours, nullptr);
    const uint8_t* c = static_cast<const uint8_t*>(colours->contents()) + vertexBuffers.at(2).offset;
    EXPECT_EQ(std::vector<uint8_t>(c, c + 16), (std::vector<uint8_t>{200, 100, 50, 255, 200, 100, 50, 255, 200, 100, 50, 255, 200, 100, 50, 255}));

    ASSERT_EQ(frame.readback.size(), size_t(kWidth) * kHeight * 4);
    int wrong = 0;
    for (size_t i = 0; i < frame.readback.size(); i += 4)
        wrong += !(Pixel{frame.readback[i], frame.readback[i + 1], frame.readback[i + 2], frame.readback[i + 3]} == Pixel{51, 102, 153, 255});
    EXPECT_EQ(wrong, 0);
}

// A render thread in front of the device records the same commands.
TEST_F(FirstFrameOnMetalTest, ThroughARenderThreadTheSameCommandsAreRecorded)
{
    const MetalFrame threaded = Record(4);
    std::vector<std::string> threadedNames;
    for (const host::metal::RecordedCommand& c : threaded.commands)
        threadedNames.push_back(c.name + " " + std::to_string(c.args.size()));
    TearDown();
    LogCaptureTest::SetUp();
    main = nullptr;
    device = nullptr;
    const MetalFrame direct = Record(1);
    std::vector<std::string> directNames;
    for (const host::metal::RecordedCommand& c : direct.commands)
        directNames.push_back(c.name + " " + std::to_string(c.args.size()));
    EXPECT_FALSE(directNames.empty());
    EXPECT_EQ(threadedNames, directNames);
    const std::vector<const host::metal::RecordedCommand*> a = Named(threaded, "drawIndexedPrimitives"), b = Named(direct, "drawIndexedPrimitives");
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(a[0]->args, b[0]->args);
    EXPECT_EQ(threaded.readback, direct.readback);
}

TEST_F(FirstFrameTest, OnTheNullDeviceTheSceneLoadsEveryShaderAndMaterialAndDrawsNothing)
{
    ScopedNoGraphicsRun noGraphics;
    Start(0); // no API: the null device
    ASSERT_EQ(device->GetRenderer(), kGfxRendererNull);
    for (const char* name : {"Internal-ErrorShader.shader", "Internal-Clear.shader", "Internal-Colored.shader"})
    {
        Shader* shader = Builtin(name);
        ASSERT_NE(shader, nullptr) << name;
        EXPECT_NE(shader->GetShaderLabShader(), nullptr) << name;
    }
    DrawTheFrame(nullptr);
    EXPECT_EQ(device->GetFrameStats().drawCalls, 0u);
    EXPECT_TRUE(fs::is_empty(capture.Path()));
}
} // namespace
#endif
