#include <gtest/gtest.h>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include "Host/GL/PngFrameSink.h"
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostMainContextGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDriverTest.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Misc/MainContextGLES.h"

namespace
{
TEST(GfxDeviceGLESCreationTest, TheDeviceKindAndTheShellsAPIChooseTheContextLevel)
{
    const struct
    {
        int32_t kind, shellAPI, level;
    } cases[] = {
        {8, 3, kGLContextLevelES20},  {11, 3, kGLContextLevelES30},    {11, 2, kGLContextLevelES20}, {11, 5, kGLContextLevelES31AEP},
        {11, 0, kGLContextLevelES31AEP}, {11, 6, kGLContextLevelES31AEP}, {17, 3, kGLContextLevelGL45}, {16, 3, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetRequestedContextLevelGLES(c.kind, c.shellAPI), c.level) << c.kind << " " << c.shellAPI;
}

TEST(GfxDeviceGLESCreationTest, LevelNamesFollowTheLevelAndTheClampedFlag)
{
    EXPECT_STREQ(GetContextLevelNameGLES(0, false), " <OpenGL>");
    EXPECT_STREQ(GetContextLevelNameGLES(1, false), " <OpenGL ES 2.0>");
    EXPECT_STREQ(GetContextLevelNameGLES(4, false), " <OpenGL ES 3.1 AEP>");
    EXPECT_STREQ(GetContextLevelNameGLES(12, false), " <OpenGL 4.5>");
    EXPECT_STREQ(GetContextLevelNameGLES(2, true), " <OpenGL ES 3.0 (no extensions)>");
    EXPECT_STREQ(GetContextLevelNameGLES(0, true), " <OpenGL>");
}

// The device started on the scriptable ES 3.2 driver, without a shell display.
class GfxDeviceGLESTest : public GLESDriverTest
{
protected:
    std::unique_ptr<GfxDeviceGLES> device;

    void Start(int32_t level)
    {
        device = std::make_unique<GfxDeviceGLES>();
        ASSERT_TRUE(device->Init(level, FakeGLES::Resolve));
        driver.calls.clear();
    }
    void TearDown() override
    {
        device.reset();
        GLESDriverTest::TearDown();
    }
    std::string CreationLine() const
    {
        for (const CapturedLine& line : console)
            if (line.text.rfind("OPENGL LOG:", 0) == 0)
                return line.text;
        return "";
    }
    // A dynamic buffer of 64 bytes with storage.
    GfxBuffer* MakeDynamicBuffer(uint32_t flags)
    {
        GfxBufferDesc desc;
        desc.size = 64, desc.target = flags, desc.usage = 1;
        GfxBuffer* buffer = device->CreateBuffer(desc);
        device->UpdateBuffer(buffer, nullptr, 0);
        return buffer;
    }
    // A texture record with a GL name, in the resource table under `id`.
    TextureRecordGLES* MakeTexture(int32_t id, uint32_t name, GraphicsFormat format)
    {
        TextureRecordGLES* record = device->GetOrCreateTextureRecord(TextureID{id});
        record->name = name;
        record->format = uint32_t(format);
        record->width = 16, record->height = 8;
        return record;
    }
};

TEST_F(GfxDeviceGLESTest, TheCreationLineNamesTheESVersionAndTheSettledLevel)
{
    Start(GetRequestedContextLevelGLES(11, 3));
    EXPECT_EQ(device->GetRenderer(), kGfxRendererOpenGLES3x);
    EXPECT_EQ(device->GetApiLevel(), kGLContextLevelES30);
    const std::string handle = std::to_string(static_cast<int>(device->GetGL().GetCurrentContext()));
    EXPECT_EQ(CreationLine(), "OPENGL LOG: Creating OpenGL ES 3.2 graphics device ; Context level  <OpenGL ES 3.0> ; Context handle " + handle + "\n");
}

TEST_F(GfxDeviceGLESTest, UnderForceClampedTheLevelNameSaysNoExtensions)
{
    const char* arguments[] = {"brellix", "-force-clamped"};
    ParseCommandLine(2, arguments);
    Start(kGLContextLevelES30);
    EXPECT_NE(CreationLine().find(" ; Context level  <OpenGL ES 3.0 (no extensions)> ; "), std::string::npos) << CreationLine();
}

TEST_F(GfxDeviceGLESTest, EndingAPluginEventReportsElevenOfTwelveErrorsAndForgetsTheState)
{
    Start(kGLContextLevelES30);
    driver.pendingErrors.assign(12, GL_INVALID_OPERATION);
    device->EndPluginEvent();
    EXPECT_EQ(Logged("OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_OPERATION", LogType_Assert), 11);
    EXPECT_EQ(Printed("GLES: error count exceeds 10, stop reporting errors\n"), 1);
    // The state was invalidated: the reset sends the front face again.
    EXPECT_TRUE(driver.Called(GLCall("glFrontFace", {GL_CW}))) << ::testing::PrintToString(driver.calls);
}

TEST_F(GfxDeviceGLESTest, InvalidateStateTurnsTheFrontFaceForTheUserBackfaceMode)
{
    Start(kGLContextLevelES30);
    device->SetUserBackfaceMode(true);
    driver.calls.clear();
    device->InvalidateState();
    // The GL reset puts GL_CW first; the device's own setting comes after it.
    std::string last;
    for (const std::string& call : driver.calls)
        if (call.rfind("glFrontFace(", 0) == 0)
            last = call;
    EXPECT_EQ(last, GLCall("glFrontFace", {GL_CCW}));
}

TEST_F(GfxDeviceGLESTest, ANeverSeenContextIsRegisteredAndAKnownOneReused)
{
    Start(kGLContextLevelES30);
    ContextRegistryGLES& registry = *device->GetContextRegistry();
    ASSERT_EQ(registry.GetRecordCount(), 1u);
    FramebufferManagerGLES* master = device->GetFramebufferManager();
    device->SetActiveContext(reinterpret_cast<void*>(uintptr_t(0x5000)));
    EXPECT_EQ(registry.GetRecordCount(), 2u);
    FramebufferManagerGLES* other = device->GetFramebufferManager();
    EXPECT_NE(other, master);
    device->SetActiveContext(reinterpret_cast<void*>(kPlatformCurrentContext));
    EXPECT_EQ(device->GetFramebufferManager(), master);
    device->SetActiveContext(reinterpret_cast<void*>(uintptr_t(0x5000)));
    EXPECT_EQ(registry.GetRecordCount(), 2u);
    EXPECT_EQ(device->GetFramebufferManager(), other);
    device->SetActiveContext(reinterpret_cast<void*>(kPlatformCurrentContext));
}

TEST_F(GfxDeviceGLESTest, DestroyingASurfaceListedTwiceForMipsRemovesBothEntries)
{
    Start(kGLContextLevelES30);
    RenderSurfaceBase* twice = device->CreateRenderColorSurface(TextureID{}, 8, 8, 1, 1, 2, kRTFormatARGB32, 0);
    RenderSurfaceBase* kept = device->CreateRenderColorSurface(TextureID{}, 8, 8, 1, 1, 2, kRTFormatARGB32, 0);
    device->QueueMipGeneration(static_cast<RenderSurfaceGLES*>(twice));
    device->QueueMipGeneration(static_cast<RenderSurfaceGLES*>(kept));
    device->QueueMipGeneration(static_cast<RenderSurfaceGLES*>(twice));
    device->DestroyRenderSurface(&twice);
    ASSERT_EQ(device->GetPendingMips().size(), 1u);
    EXPECT_EQ(device->GetPendingMips()[0], static_cast<RenderSurfaceGLES*>(kept));
    device->DestroyRenderSurface(&kept);
}

TEST_F(GfxDeviceGLESTest, AnIdPastTheResourceTableHasNoNativeTexture)
{
    Start(kGLContextLevelES30);
    EXPECT_EQ(device->GetNativeTexturePointer(TextureID{0x100000}), nullptr);
    EXPECT_EQ(Logged("Resource ID out of range in GetResource: 1048576 (max is 1048575)", LogType_Error), 1);
    MakeTexture(300, 77, kFormatR8G8B8A8_UNorm);
    EXPECT_EQ(device->GetNativeTexturePointer(TextureID{300}), reinterpret_cast<void*>(uintptr_t(77)));
    device->UnregisterNativeTexture(TextureID{300});
}

TEST_F(GfxDeviceGLESTest, CopiesNeedEqualBlockSizes)
{
    Start(kGLContextLevelES31);
    GetGraphicsCaps().copyTextureSupport = 1;
    MakeTexture(310, 41, kFormatR8G8B8A8_UNorm);
    MakeTexture(311, 42, GraphicsFormat(49)); // R32 float: 4 bytes as RGBA8
    MakeTexture(312, 43, kFormatR16G16B16A16_SFloat); // 8 bytes
    device->CopyTexture(TextureID{310}, TextureID{311});
    EXPECT_EQ(driver.CountCalls("glCopyImageSubData"), 1);
    EXPECT_TRUE(writes.empty());

    driver.calls.clear();
    device->CopyTexture(TextureID{310}, TextureID{312});
    EXPECT_EQ(driver.CountCalls("glCopyImageSubData"), 0);
    const std::string expected = "Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: src=" +
                                 std::to_string(GL_RGBA8) + ", blockSize=4 ; dst=" + std::to_string(GL_RGBA16F) + ", blockSize=8)";
    EXPECT_EQ(Logged(expected, LogType_Error), 1);

    device->CopyTexture(TextureID{313}, TextureID{312});
    EXPECT_EQ(Logged("Graphics.CopyTexture could not find source GL texture object.", LogType_Error), 1);
    device->CopyTexture(TextureID{310}, TextureID{314});
    EXPECT_EQ(Logged("Graphics.CopyTexture could not find destination GL texture object.", LogType_Error), 1);
    for (int32_t id : {310, 311, 312})
        device->UnregisterNativeTexture(TextureID{id});
}

TEST_F(GfxDeviceGLESTest, DeletingANativeTextureDeletesItsNameAndUnregisteringDoesNot)
{
    Start(kGLContextLevelES30);
    device->RegisterNativeTexture(TextureID{320}, reinterpret_cast<void*>(uintptr_t(55)));
    device->RegisterNativeTexture(TextureID{321}, reinterpret_cast<void*>(uintptr_t(56)));
    driver.calls.clear();
    device->UnregisterNativeTexture(TextureID{321});
    EXPECT_EQ(driver.CountCalls("glDeleteTextures"), 0);
    EXPECT_EQ(LookupResource(TextureID{321}), nullptr);
    device->DeleteTexture(TextureID{320});
    EXPECT_EQ(driver.CountCalls("glDeleteTextures"), 1);
    EXPECT_EQ(LookupResource(TextureID{320}), nullptr);
}

TEST_F(GfxDeviceGLESTest, ResolvingADepthSurfaceOnlyWarns)
{
    Start(kGLContextLevelES30);
    RenderSurfaceBase* depth = device->CreateRenderDepthSurface(TextureID{}, 8, 8, 1, 1, 2, 92, 0);
    RenderSurfaceBase* colour = device->CreateRenderColorSurface(TextureID{}, 8, 8, 1, 1, 2, kRTFormatARGB32, 0);
    driver.calls.clear();
    writes.clear();
    device->ResolveColorSurface(depth, colour);
    EXPECT_EQ(Logged("RenderTexture: Resolving non-color surfaces.", LogType_Warning), 1);
    EXPECT_EQ(writes.size(), 1u);
    EXPECT_TRUE(driver.calls.empty());
    device->DestroyRenderSurface(&depth);
    device->DestroyRenderSurface(&colour);
}

TEST_F(GfxDeviceGLESTest, TheSameTargetsTwiceCountOneChange)
{
    Start(kGLContextLevelES30);
    RenderSurfaceBase* colour = device->CreateRenderColorSurface(TextureID{}, 8, 8, 1, 1, 2, kRTFormatARGB32, 0);
    const RenderTargetSetup setup = MakeRenderTargetSetup(colour, nullptr);
    const uint32_t before = device->GetFrameStats().renderTargetChanges;
    device->SetRenderTargetsImpl(setup);
    device->SetRenderTargetsImpl(setup);
    EXPECT_EQ(device->GetFrameStats().renderTargetChanges, before + 1);
    device->DestroyRenderSurface(&colour);
}

TEST_F(GfxDeviceGLESTest, AReadbackRectangleOutsideTheImageIsRefused)
{
    Start(kGLContextLevelES30);
    std::vector<uint8_t> pixels(4 * 4 * 4, 0xAB);
    GfxImage image(ImageReference(4, 4, 16, kTexFormatRGBA32, pixels.data()));
    const struct
    {
        int32_t width, height, x, y;
    } refused[] = {{4, 4, 1, 0}, {2, 5, 0, 0}, {2, 2, -1, 0}, {0, 2, 0, 0}, {2, 2, 3, 3}};
    for (const auto& r : refused)
    {
        writes.clear();
        EXPECT_FALSE(device->ReadbackImage(image, 0, 0, r.width, r.height, r.x, r.y));
        EXPECT_EQ(Logged("ReadbackImage: a ", LogType_Error), 1);
    }
    EXPECT_EQ(driver.CountCalls("glReadPixels"), 0);
    EXPECT_EQ(pixels, std::vector<uint8_t>(4 * 4 * 4, 0xAB));
}

TEST_F(GfxDeviceGLESTest, AStagedBufferWriteUploadsWhatWasWrittenAndCountsIt)
{
    Start(kGLContextLevelES30);
    GetGraphicsCaps().gles.hasMapBufferRange = false;
    GfxBuffer* buffer = MakeDynamicBuffer(kBufferVertex);
    const GfxFrameStats before = device->GetFrameStats();
    auto* bytes = static_cast<uint8_t*>(device->BeginBufferWrite(buffer, 16, 0));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(static_cast<BufferGLES*>(buffer)->staging.size(), 64u);
    EXPECT_EQ(bytes, static_cast<BufferGLES*>(buffer)->staging.data() + 16);
    device->EndBufferWrite(buffer, 24);
    EXPECT_EQ(device->GetFrameStats().vertexUploads, before.vertexUploads + 1);
    EXPECT_EQ(device->GetFrameStats().vertexUploadBytes, before.vertexUploadBytes + 24);
    EXPECT_EQ(device->GetFrameStats().indexUploads, before.indexUploads);
    EXPECT_EQ(device->BeginBufferWrite(buffer, 65, 0), nullptr);
    device->DeleteBuffer(buffer);
}

TEST_F(GfxDeviceGLESTest, AMappedWriteOfSizeZeroReachesTheEndOfTheBuffer)
{
    Start(kGLContextLevelES30);
    GetGraphicsCaps().gles.hasMapBufferRange = true;
    GfxBuffer* buffer = MakeDynamicBuffer(kBufferIndex);
    driver.calls.clear();
    device->BeginBufferWrite(buffer, 16, 0);
    bool mapped = false;
    for (const std::string& call : driver.calls)
        mapped |= call.rfind("glMapBufferRange(", 0) == 0 && call.find(", 16, 48, 54)") != std::string::npos;
    EXPECT_TRUE(mapped) << ::testing::PrintToString(driver.calls);
    device->EndBufferWrite(buffer, 48);
    EXPECT_EQ(device->GetFrameStats().indexUploadBytes, 48u);
    device->DeleteBuffer(buffer);
}

// ---- On the host's GL ----

uint8_t ToByte(float value) { return uint8_t(value * 255.0f + 0.5f); }

// The device on the host's display stand-in: a master ES 3 context and a back buffer of 64 × 48
// whose presented frames are kept (and written as PNG files when VX_TEST_ARTIFACTS names a folder).
class GfxDeviceGLESOnMesaTest : public testing::Test
{
protected:
    GraphicsCaps saved = GetGraphicsCaps();
    HostMainContextGLES display{64, 48};
    std::optional<ScopedSlotInstall<IMainContextGLES>> displayInstall;
    std::optional<ScopedSlotInstall<int32_t()>> apiInstall;
    GfxDevice* device = nullptr;
    std::vector<host::gl::Frame> frames;

    void SetUp() override
    {
        displayInstall.emplace(gMainContextGLES, &display);
        apiInstall.emplace(gSelectedRenderingAPI, [] { return int32_t(3); });
        host::gl::FrameSink files;
        if (const char* folder = std::getenv("VX_TEST_ARTIFACTS"))
            files = host::gl::MakePngFileSink(folder);
        display.GetSurface().SetFrameSink([this, files](const host::gl::Frame& frame) {
            frames.push_back(frame);
            if (files)
                files(frame);
        });
        device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override
    {
        VX_DELETE(device, kMemGfxDevice);
        GetGraphicsCaps() = saved;
    }
    GfxDeviceGLES& gles() { return *static_cast<GfxDeviceGLES*>(device); }
    std::vector<uint8_t> Read(int32_t width, int32_t height)
    {
        std::vector<uint8_t> pixels(size_t(width) * height * 4);
        EXPECT_TRUE(device->CaptureScreenshot(0, 0, width, height, pixels.data()));
        return pixels;
    }
    static void ExpectEverywhere(const std::vector<uint8_t>& pixels, const uint8_t expected[4])
    {
        ASSERT_FALSE(pixels.empty());
        int wrong = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            wrong += pixels[i] != expected[0] || pixels[i + 1] != expected[1] || pixels[i + 2] != expected[2] || pixels[i + 3] != expected[3];
        EXPECT_EQ(wrong, 0) << "first pixel " << int(pixels[0]) << "," << int(pixels[1]) << "," << int(pixels[2]) << "," << int(pixels[3]);
    }
};

TEST_F(GfxDeviceGLESOnMesaTest, AClearedBackBufferIsPresentedWithTheClearColourEverywhere)
{
    const ColorRGBAf colour(0.2f, 0.4f, 0.6f, 1.0f);
    const uint8_t expected[4] = {ToByte(0.2f), ToByte(0.4f), ToByte(0.6f), 255};
    ASSERT_EQ(expected[0], 51);
    device->BeginFrame();
    device->Clear(1, colour, 1.0f, 0);
    ExpectEverywhere(Read(64, 48), expected);
    device->EndFrame();
    device->PresentFrame(0);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].width, 64);
    EXPECT_EQ(frames[0].height, 48);
    ExpectEverywhere(frames[0].rgba, expected);
    EXPECT_EQ(gles().GetGL().glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GfxDeviceGLESOnMesaTest, AMultisampledSurfaceResolvesIntoATexture)
{
    ASSERT_GE(GetGraphicsCaps().gles.maxSamples, 4);
    const TextureID texture = device->CreateTextureID();
    RenderSurfaceBase* samples = device->CreateRenderColorSurface(TextureID{}, 32, 16, 4, 1, 2, kRTFormatARGB32, 0);
    RenderSurfaceBase* resolved = device->CreateRenderColorSurface(texture, 32, 16, 1, 1, 2, kRTFormatARGB32, 0);
    ASSERT_EQ(samples->samples, 4);
    const ColorRGBAf colour(0.8f, 0.2f, 0.4f, 0.6f);
    const uint8_t expected[4] = {ToByte(0.8f), ToByte(0.2f), ToByte(0.4f), ToByte(0.6f)};
    device->SetRenderTargets(MakeRenderTargetSetup(samples, nullptr));
    device->Clear(1, colour, 1.0f, 0);
    device->ResolveColorSurface(samples, resolved);
    device->SetRenderTargets(MakeRenderTargetSetup(resolved, nullptr));
    ExpectEverywhere(Read(32, 16), expected);
    EXPECT_EQ(gles().GetGL().glGetError(), GLenum(GL_NO_ERROR));
    device->SetRenderTargets(MakeRenderTargetSetup(device->GetBackBufferColorSurface(), device->GetBackBufferDepthSurface()));
    device->DestroyRenderSurface(&samples);
    device->DestroyRenderSurface(&resolved);
    device->FreeTextureID(texture);
}

TEST_F(GfxDeviceGLESOnMesaTest, AnUploadedTextureReadsBackThroughItsRenderSurface)
{
    // A render texture cleared, then a region of known texels uploaded into it and read back.
    const TextureID texture = device->CreateTextureID();
    RenderSurfaceBase* surface = device->CreateRenderColorSurface(texture, 8, 4, 1, 1, 2, kRTFormatARGB32, 0);
    device->SetRenderTargets(MakeRenderTargetSetup(surface, nullptr));
    device->Clear(1, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    std::vector<uint8_t> texels(4 * 2 * 4);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint8_t(i * 7);
    GfxTextureUpload upload;
    upload.data = texels.data(), upload.size = texels.size(), upload.format = kFormatR8G8B8A8_UNorm;
    device->UploadTextureSubData2D(texture, upload, RectInt{2, 1, 4, 2});
    const std::vector<uint8_t> pixels = Read(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const bool inside = x >= 2 && x < 6 && y >= 1 && y < 3;
            const uint8_t* p = &pixels[(y * 8 + x) * 4];
            for (int c = 0; c < 4; ++c)
            {
                const uint8_t want = inside ? uint8_t(((((y - 1) * 4 + (x - 2)) * 4) + c) * 7) : uint8_t(c == 2 || c == 3 ? 255 : 0);
                EXPECT_EQ(p[c], want) << x << "," << y << " channel " << c;
            }
        }
    device->SetRenderTargets(MakeRenderTargetSetup(device->GetBackBufferColorSurface(), device->GetBackBufferDepthSurface()));
    device->DestroyRenderSurface(&surface);
    device->FreeTextureID(texture);
}
} // namespace
