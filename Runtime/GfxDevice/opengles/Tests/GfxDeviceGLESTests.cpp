#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "Host/GL/PngFrameSink.h"
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DetectCapabilitiesGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/PluginTextureUpdate.h"
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/GfxDevice/opengles/HostMainContextGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDriverTest.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceOnMesaTest.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Interfaces/IVRDeviceShim.h"
#include "Runtime/GfxDevice/MainContextGLES.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
TEST(GfxDeviceGLESCreationTest, TheDeviceKindAndTheShellsAPIChooseTheContextLevel)
{
    const struct
    {
        int32_t kind, shellAPI, level;
    } cases[] = {
        {8, 3, kGLContextLevelES20},
        {11, 3, kGLContextLevelES30},
        {11, 2, kGLContextLevelES20},
        {11, 5, kGLContextLevelES31AEP},
        {11, 0, kGLContextLevelES31AEP},
        {11, 6, kGLContextLevelES31AEP},
        {17, 3, kGLContextLevelGL45},
        {16, 3, 0},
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

TEST_F(GfxDeviceGLESTest, TheDeviceKindFollowsTheSettledLevelAndTheBiasStartsAtZero)
{
    for (const auto& [level, kind] : {std::pair{kGLContextLevelES20, kGfxRendererOpenGLES20}, std::pair{kGLContextLevelES31, kGfxRendererOpenGLES3x},
                                      std::pair{kGLContextLevelGL45, kGfxRendererOpenGLCore}})
    {
        Start(level);
        EXPECT_EQ(device->GetRenderer(), kind) << level;
    }
    device->SetGlobalDepthBias(2.0f, 3.0f);
    Start(kGLContextLevelES30);
    float bias = -1, slope = -1;
    device->GetGlobalDepthBias(&bias, &slope);
    EXPECT_EQ(bias, 0.0f);
    EXPECT_EQ(slope, 0.0f);
}

int32_t gDeviceEventRenderer = 0;
std::vector<int32_t> gDeviceEvents;
void RecordDeviceEvent(int32_t type)
{
    gDeviceEvents.push_back(type);
    auto* graphics = reinterpret_cast<PluginGraphicsInterface*>(GetPluginInterfaceRegistry()->GetPluginInterface(kPluginGraphicsInterfaceGUID));
    gDeviceEventRenderer = graphics->GetRenderer();
}

TEST_F(GfxDeviceGLESTest, PluginsHearTheDeviceStartAndStop)
{
    ExecuteRuntimeInitializations();
    ASSERT_NE(GetPluginInterfaceRegistry(), nullptr);
    auto* graphics = reinterpret_cast<PluginGraphicsInterface*>(GetPluginInterfaceRegistry()->GetPluginInterface(kPluginGraphicsInterfaceGUID));
    gDeviceEvents.clear();
    graphics->RegisterDeviceEventCallback(&RecordDeviceEvent);
    Start(kGLContextLevelES30);
    EXPECT_EQ(gDeviceEvents, (std::vector<int32_t>{0}));
    EXPECT_EQ(gDeviceEventRenderer, kGfxRendererOpenGLES3x);
    device.reset();
    EXPECT_EQ(gDeviceEvents, (std::vector<int32_t>{0, 1}));
    graphics->UnregisterDeviceEventCallback(&RecordDeviceEvent);
}

TEST_F(GfxDeviceGLESTest, APluginEventSeesTheTargetsAndItsErrorsCarryTheirLine)
{
    Start(kGLContextLevelES30);
    device->BeginFrame();
    ASSERT_TRUE(device->GetFramebufferManager()->AreLoadActionsPending());
    driver.pendingErrors = {GL_INVALID_ENUM};
    device->BeginPluginEvent();
    EXPECT_FALSE(device->GetFramebufferManager()->AreLoadActionsPending()) << "the plug-in draws into the targets the engine set";
    EXPECT_EQ(Logged("OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_ENUM", LogType_Assert), 1);
    bool placed = false;
    for (const CapturedLine& line : console)
        placed |= line.text.find("Runtime/GfxDevice/opengles/GfxDeviceGLES") != std::string::npos && line.text.find("Line: 340") != std::string::npos;
    EXPECT_TRUE(placed) << ::testing::PrintToString(console.size()) << (console.empty() ? "" : console.back().text);
}

TEST_F(GfxDeviceGLESTest, NamesLabelBuffersAndRenderbuffersWithTheirKinds)
{
    Start(kGLContextLevelES30);
    GetGraphicsCapsGLES().hasDebugLabels = true;
    GfxBuffer* buffer = MakeDynamicBuffer(kBufferVertex);
    const uint8_t bytes[64] = {};
    device->UpdateBuffer(buffer, bytes, 0);
    const GLuint name = static_cast<BufferGLES*>(buffer)->GetData()->GetName();
    ASSERT_NE(name, 0u);
    driver.calls.clear();
    device->SetBufferName(buffer, "vertices");
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"glLabelObjectEXT(" + std::to_string(GL_BUFFER_OBJECT_EXT) + ", " + std::to_string(name) + ", 0, ptr)"}));
    EXPECT_EQ(device->GetNativeBufferPointer(buffer), reinterpret_cast<void*>(uintptr_t(name)));
    EXPECT_EQ(device->GetNativeBufferPointer(nullptr), nullptr);
    device->DeleteBuffer(buffer);

    RenderSurfaceGLES surface{};
    surface.renderbuffer = 77;
    driver.calls.clear();
    device->SetRenderSurfaceName(&surface, "depth");
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"glLabelObjectEXT(" + std::to_string(GL_RENDERBUFFER) + ", 77, 0, ptr)"}));
}

TEST_F(GfxDeviceGLESTest, AFrameEndAdvancesTheBufferPoolAndLeavesAnActiveRenderTextureAlone)
{
    Start(kGLContextLevelES30);
    GetGraphicsCapsGLES().hasFramebufferDiscard = true;
    const uint32_t frame = GetDataBufferManager().GetCurrentFrame();
    RenderSurfaceGLES colour{};
    colour.renderbuffer = 21, colour.width = 16, colour.height = 8, colour.depth = 1, colour.samples = 1, colour.dimension = 2;
    colour.format = kFormatR8G8B8A8_UNorm;
    device->GetFramebufferManager()->RequestTarget(MakeRenderTargetSetup(&colour, nullptr));
    device->GetFramebufferManager()->ApplyTargets();
    driver.calls.clear();
    device->EndFrame();
    EXPECT_EQ(GetDataBufferManager().GetCurrentFrame(), frame + 1);
    EXPECT_EQ(driver.CountCalls("glInvalidateFramebuffer"), 0) << "only the back buffer's depth is dropped at frame end";
    device->GetFramebufferManager()->ActivateBackBuffer(); // the surface goes with this test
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
    MakeTexture(311, 42, GraphicsFormat(49));         // R32 float: 4 bytes as RGBA8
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
    device->RegisterNativeTexture(TextureID{320}, reinterpret_cast<void*>(uintptr_t(55)), kTexDim2D);
    device->RegisterNativeTexture(TextureID{321}, reinterpret_cast<void*>(uintptr_t(56)), kTexDimCube);
    // Each takes the target of its own kind.
    EXPECT_EQ(static_cast<TextureRecordGLES*>(LookupResource(TextureID{320}))->target, GLenum(GL_TEXTURE_2D));
    EXPECT_EQ(static_cast<TextureRecordGLES*>(LookupResource(TextureID{321}))->target, GLenum(GL_TEXTURE_CUBE_MAP));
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

TEST_F(GfxDeviceGLESTest, AnAliasKeepsTheGLTextureUntilTheLastSurfaceGoes)
{
    Start(kGLContextLevelES30);
    const TextureID texture = device->CreateTextureID();
    RenderSurfaceBase* surface = device->CreateRenderColorSurface(texture, 8, 8, 1, 1, 2, kRTFormatARGB32, 0);
    const uint32_t name = device->GetOrCreateTextureRecord(texture)->name;
    ASSERT_NE(name, 0u);
    RenderSurfaceBase* first = device->AliasRenderSurface(TextureID{401}, surface);
    RenderSurfaceBase* second = device->AliasRenderSurface(TextureID{402}, surface);
    EXPECT_EQ(static_cast<TextureRecordGLES*>(LookupResource(TextureID{402}))->name, name);
    driver.calls.clear();
    device->DestroyRenderSurface(&surface);
    device->DestroyRenderSurface(&first);
    EXPECT_EQ(driver.CountCalls("glDeleteTextures"), 0);
    EXPECT_EQ(LookupResource(texture), nullptr);
    EXPECT_EQ(LookupResource(TextureID{401}), nullptr);
    device->DestroyRenderSurface(&second);
    EXPECT_EQ(driver.CountCalls("glDeleteTextures"), 1);
    EXPECT_EQ(LookupResource(TextureID{402}), nullptr);
    device->FreeTextureID(texture);
}

TEST_F(GfxDeviceGLESTest, ADepthSurfaceGetsAStencilRenderbufferOnlyWithoutPackedDepthStencil)
{
    Start(kGLContextLevelES30);
    for (bool packed : {false, true})
    {
        GetGraphicsCaps().gles.hasPackedDepthStencil = packed;
        RenderSurfaceBase* depth = device->CreateRenderDepthSurface(TextureID{}, 8, 8, 1, 1, 2, 92, 0);
        const auto* gles = static_cast<RenderSurfaceGLES*>(depth);
        EXPECT_NE(gles->renderbuffer, 0u) << packed;
        EXPECT_EQ(gles->stencilRenderbuffer != 0, !packed) << packed;
        device->DestroyRenderSurface(&depth);
    }
    // The legacy ES 2 Adreno parts take no stencil attachment at all.
    GetGraphicsCaps().gles.hasPackedDepthStencil = false;
    GetGraphicsCaps().gles.isLegacyAdrenoES2 = true;
    RenderSurfaceBase* depth = device->CreateRenderDepthSurface(TextureID{}, 8, 8, 1, 1, 2, 92, 0);
    EXPECT_EQ(static_cast<RenderSurfaceGLES*>(depth)->stencilRenderbuffer, 0u);
    device->DestroyRenderSurface(&depth);
}

TEST_F(GfxDeviceGLESTest, SurfaceStorageClampsSamplesComparesShadowMapsAndCountsCubeFaces)
{
    Start(kGLContextLevelES30);
    GetGraphicsCaps().gles.maxSamples = 4;
    RenderSurfaceBase* many = device->CreateRenderColorSurface(TextureID{}, 8, 8, 16, 1, 2, kRTFormatARGB32, 0);
    EXPECT_EQ(many->samples, 4);
    device->DestroyRenderSurface(&many);

    const TextureID shadowId = device->CreateTextureID();
    driver.calls.clear();
    RenderSurfaceBase* shadow = device->CreateRenderDepthSurface(shadowId, 8, 8, 1, 1, 2, 92, 0x8);
    EXPECT_TRUE(driver.Called(GLCall("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE})));
    EXPECT_TRUE(driver.Called(GLCall("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL})));
    device->DestroyRenderSurface(&shadow);

    const TextureID cubeId = device->CreateTextureID();
    RenderSurfaceBase* cube = device->CreateRenderColorSurface(cubeId, 8, 8, 1, 1, 4, kRTFormatARGB32, 0);
    EXPECT_EQ(device->GetOrCreateTextureRecord(cubeId)->depth, 6u);
    device->DestroyRenderSurface(&cube);
}

TEST_F(GfxDeviceGLESTest, AnExternalGLTextureWithoutASurfaceGetsAnIdOfItsOwn)
{
    Start(kGLContextLevelES30);
    const TextureID texture = device->RegisterExternalTexture(nullptr, 77);
    ASSERT_NE(texture.m_ID, 0);
    const TextureRecordGLES* record = device->GetOrCreateTextureRecord(texture);
    EXPECT_EQ(record->name, 77u);
    EXPECT_EQ(record->target, GLenum(GL_TEXTURE_2D));
    EXPECT_EQ(device->RegisterExternalTexture(nullptr, 0).m_ID, 0) << "nothing to wrap";
    device->UnregisterNativeTexture(texture);
}

TEST_F(GfxDeviceGLESTest, AGrabOfTheBackBufferCopiesTheFramebuffer)
{
    Start(kGLContextLevelES30);
    const TextureID texture = device->CreateTextureID();
    RenderSurfaceBase* target = device->CreateRenderColorSurface(texture, 16, 8, 1, 1, 2, kRTFormatARGB32, 0);
    device->SetRenderTargets(MakeRenderTargetSetup(device->GetBackBufferColorSurface(), device->GetBackBufferDepthSurface()));
    driver.calls.clear();
    device->GrabIntoRenderTexture(target, nullptr, 2, 3, 16, 8);
    EXPECT_TRUE(driver.Called(GLCall("glCopyTexSubImage2D", {GL_TEXTURE_2D, 0, 0, 0, 2, 3, 16, 8}))) << ::testing::PrintToString(driver.calls);
    driver.calls.clear();
    device->GrabIntoRenderTexture(device->GetBackBufferColorSurface(), nullptr, 0, 0, 16, 8);
    EXPECT_TRUE(driver.calls.empty());
    device->DestroyRenderSurface(&target);
    device->FreeTextureID(texture);
}

TEST_F(GfxDeviceGLESTest, AGrabOfAMultisampledBackBufferCopiesItsResolvedPixels)
{
    Start(kGLContextLevelES30);
    GetGraphicsCapsGLES().maxSamples = 4;
    GetGraphicsCapsGLES().hasBlitFramebuffer = true;
    // The display's back buffer as a multisampled surface of 32 x 16.
    RenderSurfaceBase* back = device->GetBackBufferColorSurface();
    const RenderSurfaceBase saved = *back;
    back->isColor = 1, back->isBackBuffer = 1, back->samples = 4, back->width = 32, back->height = 16;
    device->SetBackBufferColorDepthSurface(back, nullptr);
    const TextureID texture = device->CreateTextureID();
    RenderSurfaceBase* target = device->CreateRenderColorSurface(texture, 16, 8, 1, 1, 2, kRTFormatARGB32, 0);
    device->SetRenderTargets(MakeRenderTargetSetup(back, nullptr));
    driver.calls.clear();
    device->GrabIntoRenderTexture(target, nullptr, 2, 3, 16, 8);
    // The whole back buffer is resolved first, then the region is copied from the resolved pixels.
    const std::string resolve = GLCall("glBlitFramebuffer", {0, 0, 32, 16, 0, 0, 32, 16, GL_COLOR_BUFFER_BIT, GL_NEAREST});
    const std::string copy = GLCall("glCopyTexSubImage2D", {GL_TEXTURE_2D, 0, 0, 0, 2, 3, 16, 8});
    const auto at = [&](const std::string& call) { return std::find(driver.calls.begin(), driver.calls.end(), call) - driver.calls.begin(); };
    ASSERT_TRUE(driver.Called(resolve)) << ::testing::PrintToString(driver.calls);
    ASSERT_TRUE(driver.Called(copy)) << ::testing::PrintToString(driver.calls);
    EXPECT_LT(at(resolve), at(copy));
    device->DestroyRenderSurface(&target);
    device->FreeTextureID(texture);
    *back = saved;
}

TEST_F(GfxDeviceGLESTest, ASurfaceGetsATextureIdOnlyWhenLayeredAndMultisampled)
{
    Start(kGLContextLevelES30);
    GetGraphicsCaps().gles.maxSamples = 4;
    const struct
    {
        int32_t id, samples, depth;
        bool made;
    } cases[] = {{0, 4, 2, true}, {0, 1, 2, false}, {0, 4, 1, false}, {77, 4, 2, false}};
    for (const auto& c : cases)
    {
        RenderSurfaceBase* surface = device->AllocRenderSurface(true);
        surface->textureID = TextureID{c.id}, surface->samples = uint8_t(c.samples), surface->depth = uint16_t(c.depth);
        device->AllocateSurfaceTextureID(surface);
        EXPECT_EQ(surface->textureID.m_ID != c.id, c.made) << c.id << " " << c.samples << " " << c.depth;
        if (c.made)
            device->FreeTextureID(surface->textureID);
        device->DeallocRenderSurface(surface);
    }
}

TEST_F(GfxDeviceGLESTest, ARandomWriteBufferIsKnownByItsIdUntilDeletedAndTakesItsCounterSlotAndViewAlong)
{
    Start(kGLContextLevelES31);
    GfxBufferDesc desc;
    desc.size = 64, desc.target = 0x10, desc.computeBufferId = 9;
    GfxBuffer* buffer = device->CreateBuffer(desc);
    EXPECT_EQ(device->GetComputeBuffer(9), nullptr);
    device->UpdateBuffer(buffer, nullptr, 0);
    auto* own = static_cast<BufferGLES*>(buffer);
    ASSERT_EQ(device->GetComputeBuffer(9), own);
    ASSERT_NE(own->GetComputeRecord(), nullptr);
    own->GetComputeRecord()->counterSlot = 3;
    device->CounterBinding(3) = own;
    device->RegisterNativeTexture(TextureID{330}, reinterpret_cast<void*>(uintptr_t(61)), kTexDim2D);
    own->GetComputeRecord()->textureBufferView = TextureID{330};
    driver.calls.clear();
    device->DeleteBuffer(buffer);
    EXPECT_EQ(device->GetComputeBuffer(9), nullptr);
    EXPECT_EQ(device->CounterBinding(3), nullptr);
    EXPECT_EQ(LookupResource(TextureID{330}), nullptr);
    EXPECT_EQ(driver.CountCalls("glDeleteTextures"), 1);

    desc.target = kBufferVertex;
    GfxBuffer* plain = device->CreateBuffer(desc);
    device->UpdateBuffer(plain, nullptr, 0);
    EXPECT_EQ(static_cast<BufferGLES*>(plain)->GetComputeRecord(), nullptr);
    EXPECT_EQ(device->GetComputeBuffer(9), nullptr);
    device->DeleteBuffer(plain);
}

TEST_F(GfxDeviceGLESTest, DeletingTheBoundIndexBufferMarksTheDeviceStateDirty)
{
    Start(kGLContextLevelES30);
    GLWrapperGLES& gl = device->GetGL();
    GLuint bound = gl.CreateBuffer(0, 16, nullptr, GL_STATIC_DRAW);
    GLuint other = gl.CreateBuffer(1, 16, nullptr, GL_STATIC_DRAW);
    gl.BindElementArrayBuffer(bound);
    device->GetDeviceState().dirty = false;
    gl.DeleteBuffer(other);
    EXPECT_FALSE(device->GetDeviceState().dirty);
    gl.DeleteBuffer(bound);
    EXPECT_TRUE(device->GetDeviceState().dirty);
}

// An XR device that makes and releases eye textures itself, under GL name 900.
struct EyeTextureDevice : IVRDeviceShim
{
    int made = 0, released = 0;
    bool AllowPauseChange(int32_t, int32_t) override { return true; }
    void SetPaused(bool) override {}
    bool PresentFrame() override { return false; }
    bool LoadsFirstScene() override { return false; }
    void LoadFirstScene() override {}
    bool CreateEyeTextureStorage(RenderSurfaceBase*, uint32_t& glName) override
    {
        ++made;
        glName = 900;
        return true;
    }
    bool DestroyEyeTexture(RenderSurfaceBase*) override { return ++released, true; }
};

TEST_F(GfxDeviceGLESTest, AnEyeTextureTakesTheXRDevicesStorageAndIsReleasedByIt)
{
    Start(kGLContextLevelES30);
    EyeTextureDevice xr;
    ScopedSlotInstall<IVRDeviceShim> install(gIVRDevice, &xr);
    const TextureID texture = device->CreateTextureID();
    driver.calls.clear();
    RenderSurfaceBase* eye = device->CreateRenderColorSurface(texture, 8, 8, 1, 1, 2, kRTFormatARGB32, 0x400);
    EXPECT_EQ(xr.made, 1);
    EXPECT_EQ(static_cast<TextureRecordGLES*>(LookupResource(texture))->name, 900u);
    EXPECT_EQ(driver.CountCalls("glDeleteTextures"), 1); // the name the device had made
    EXPECT_EQ(driver.CountCalls("glTexStorage2D") + driver.CountCalls("glTexImage2D"), 0);
    driver.calls.clear();
    device->DestroyRenderSurface(&eye);
    EXPECT_EQ(xr.released, 1);
    EXPECT_EQ(driver.CountCalls("glDeleteTextures"), 0);
    EXPECT_EQ(LookupResource(texture), nullptr);
    device->FreeTextureID(texture);
}

class GfxDeviceGLESShellTest : public GfxDeviceGLESTest
{
protected:
    ScriptedMainContext shell;
    std::optional<ScopedSlotInstall<IMainContextGLES>> install;
    void SetUp() override
    {
        GfxDeviceGLESTest::SetUp();
        install.emplace(gMainContextGLES, &shell);
    }
    void TearDown() override
    {
        GfxDeviceGLESTest::TearDown();
        install.reset();
    }
};

TEST_F(GfxDeviceGLESShellTest, TheDeviceStartsOnTheShellsContextAndGivesItsSurfaceBack)
{
    Start(kGLContextLevelES20);
    EXPECT_EQ(shell.asked, (std::vector<std::string>{"setup 2", "current"}));
    EXPECT_EQ(device->GetBackBufferColorSurface()->width, 32);
    EXPECT_EQ(device->GetBackBufferColorSurface()->height, 16);
    shell.asked.clear();
    device->PresentFrame(0);
    device->ReleaseThreadOwnership();
    EXPECT_EQ(driver.CountCalls("glFlush"), 1);
    device->AcquireThreadOwnership();
    device.reset();
    EXPECT_EQ(shell.asked, (std::vector<std::string>{"present", "clear", "current", "current", "release"}));
}

TEST_F(GfxDeviceGLESShellTest, AnInvalidContextIsNotFlushedWhenOwnershipIsReleased)
{
    Start(kGLContextLevelES30);
    shell.valid = false;
    device->ReleaseThreadOwnership();
    EXPECT_EQ(driver.CountCalls("glFlush"), 0);
    EXPECT_EQ(shell.asked.back(), "clear");
}

TEST_F(GfxDeviceGLESShellTest, ALostContextForgetsThePooledBuffersAndAFailedQueryIsReported)
{
    Start(kGLContextLevelES30);
    GetDataBufferManager().Acquire(256, 1, false)->Release();
    ASSERT_EQ(GetDataBufferManager().GetFreeCount(1), 1u);
    shell.queryAnswers = false;
    EXPECT_FALSE(device->HandleInvalidState());
    EXPECT_EQ(GetDataBufferManager().GetFreeCount(1), 1u);
    shell.queryAnswers = true;
    EXPECT_TRUE(device->HandleInvalidState());
    EXPECT_EQ(GetDataBufferManager().GetFreeCount(1), 1u);
    shell.lost = true;
    driver.calls.clear();
    EXPECT_TRUE(device->HandleInvalidState());
    EXPECT_EQ(GetDataBufferManager().GetFreeCount(1), 0u);
    EXPECT_EQ(driver.CountCalls("glDeleteBuffers"), 0);
}

TEST_F(GfxDeviceGLESTest, TheFrontFaceTurnsWhenOddNegativeScaleAndUserBackfaceModeDiffer)
{
    Start(kGLContextLevelES30);
    const struct
    {
        bool user;
        bool odd;
        const char* call; // null: no call
    } steps[] = {
        {true, false, "glFrontFace(2305)"},
        {true, true, "glFrontFace(2304)"},
        {false, true, "glFrontFace(2305)"},
        {false, true, nullptr},
        {false, false, "glFrontFace(2304)"},
    };
    bool user = false, odd = false;
    for (const auto& step : steps)
    {
        driver.calls.clear();
        if (step.user != user)
            device->SetUserBackfaceMode(user = step.user);
        else
            device->SetOddNegativeScale(odd = step.odd);
        if (step.call == nullptr)
            EXPECT_TRUE(driver.calls.empty()) << ::testing::PrintToString(driver.calls);
        else
            EXPECT_EQ(driver.calls, std::vector<std::string>{step.call}) << step.user << step.odd;
    }
}

TEST_F(GfxDeviceGLESTest, SRGBWriteIsReportedOnlyWhereFramebufferSRGBCanBeSwitched)
{
    Start(kGLContextLevelES30);
    GraphicsCaps& caps = GetGraphicsCaps();
    device->SetSRGBWrite(true);
    const struct
    {
        bool textures, control, reported;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const auto& c : cases)
    {
        caps.hasSRGBTextures = c.textures, caps.gles.srgbWriteControl = c.control;
        EXPECT_EQ(device->GetSRGBWrite(), c.reported) << c.textures << c.control;
    }
    caps.hasSRGBTextures = caps.gles.srgbWriteControl = true;
    device->SetSRGBWrite(false);
    EXPECT_FALSE(device->GetSRGBWrite());
}

TEST_F(GfxDeviceGLESTest, ANewBackBufferIsCopiedIntoTheDevicesOwnRecords)
{
    Start(kGLContextLevelES30);
    RenderSurfaceBase* colour = device->AllocRenderSurface(true);
    RenderSurfaceBase* depth = device->AllocRenderSurface(false);
    colour->width = depth->width = 20;
    colour->height = depth->height = 10;
    device->SetBackBufferColorDepthSurface(colour, depth);
    RenderSurfaceBase* back = device->GetBackBufferColorSurface();
    EXPECT_NE(back, colour);
    EXPECT_EQ(back->width, 20);
    EXPECT_EQ(back->isBackBuffer, 1);
    EXPECT_EQ(device->GetBackBufferDepthSurface()->height, 10);
    device->DeallocRenderSurface(colour);
    device->DeallocRenderSurface(depth);
    device->BeginFrame();
    EXPECT_EQ(device->GetActiveRenderColorSurface(0), back);
    EXPECT_EQ(device->GetActiveRenderDepthSurface(), device->GetBackBufferDepthSurface());
}

TEST_F(GfxDeviceGLESTest, SparseTilesAreCommittedBelowThePackedTailAndUploadedClippedToTheirLevel)
{
    // The EXT entry fills the commitment slot, which the driver records under its ARB name.
    driver.extensions.push_back("GL_EXT_sparse_texture");
    driver.alsoExported["glTexPageCommitmentEXT"] = "glTexPageCommitmentARB";
    Start(kGLContextLevelES31);
    const TextureID texture{340};
    EXPECT_EQ(device->CreateSparseTexture(texture, 64, 32, kFormatR8G8B8A8_UNorm, 3).tileWidth, 1); // no page size: refused
    driver.integers[0x9195] = 32, driver.integers[0x9196] = 16, driver.integers[0x91AA] = 2;
    const GfxSparseTextureInfo tiles = device->CreateSparseTexture(texture, 64, 32, kFormatR8G8B8A8_UNorm, 3);
    EXPECT_EQ(tiles.tileWidth, 32);
    EXPECT_EQ(tiles.tileHeight, 16);
    const std::vector<uint8_t> tile(32 * 16 * 4, 7);
    auto uploads = [&] {
        std::vector<std::string> found;
        for (const std::string& call : driver.calls)
            if (call.rfind("glTexPageCommitmentARB(", 0) == 0 || call.rfind("glTexSubImage2D(", 0) == 0)
                found.push_back(call.substr(0, call.find(", ptr")));
        return found;
    };
    driver.calls.clear();
    device->UploadSparseTextureTile(texture, 1, 1, 0, tile.data(), int32_t(tile.size()));
    EXPECT_EQ(uploads(), (std::vector<std::string>{GLCall("glTexPageCommitmentARB", {GL_TEXTURE_2D, 0, 32, 16, 0, 32, 16, 1, 1}),
                                                   "glTexSubImage2D(3553, 0, 32, 16, 32, 16, 6408, 5121"}));
    driver.calls.clear();
    device->UploadSparseTextureTile(texture, 1, 1, 0, nullptr, 0);
    EXPECT_EQ(uploads(), (std::vector<std::string>{GLCall("glTexPageCommitmentARB", {GL_TEXTURE_2D, 0, 32, 16, 0, 32, 16, 1, 0})}));
    driver.calls.clear();
    device->UploadSparseTextureTile(texture, 0, 0, 2, tile.data(), int32_t(tile.size())); // the packed tail: 16 × 8
    EXPECT_EQ(uploads(), (std::vector<std::string>{"glTexSubImage2D(3553, 2, 0, 0, 16, 8, 6408, 5121"}));
    driver.calls.clear();
    device->UploadSparseTextureTile(texture, 0, 0, 0, tile.data(), 100); // fewer bytes than the tile holds
    EXPECT_EQ(uploads(), (std::vector<std::string>{GLCall("glTexPageCommitmentARB", {GL_TEXTURE_2D, 0, 0, 0, 0, 32, 16, 1, 1})}));
    device->DeleteTexture(texture);
    driver.calls.clear();
    device->UploadSparseTextureTile(texture, 0, 0, 0, tile.data(), int32_t(tile.size()));
    EXPECT_TRUE(uploads().empty());
}

namespace
{
std::vector<std::vector<uint8_t>> s_UpdateRecords;
std::vector<int32_t> s_UpdateEvents;
uint8_t s_UpdatePixels[4 * 2 * 4];
// Records what it is shown and hands over pixels when an update begins.
void CaptureUpdate(int32_t eventId, void* record)
{
    s_UpdateEvents.push_back(eventId);
    auto* bytes = static_cast<uint8_t*>(record);
    s_UpdateRecords.emplace_back(bytes, bytes + 40);
    if (eventId == 7 || eventId == 9)
    {
        void* source = s_UpdatePixels;
        std::memcpy(bytes, &source, sizeof(source));
    }
}
} // namespace

// The parameters laid out by hand: the layout flag, then from byte 8 the plug-in's record.
TEST_F(GfxDeviceGLESTest, APluginTextureUpdateHandsTheTexturesDescriptionInEitherLayoutAndUploadsWhatItReturns)
{
    Start(kGLContextLevelES30);
    TextureRecordGLES* record = MakeTexture(350, 91, kFormatR8G8B8A8_UNorm);
    record->width = 4, record->height = 2;
    const uint8_t format = uint8_t(kFormatR8G8B8A8_UNorm);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> parameters; // 48 bytes
        std::vector<int32_t> events;
        std::vector<uint8_t> seen; // the record's 40 bytes at the first event
    } cases[] = {
        {"first layout: user data at 8, 32-bit id at 12",
         {0, 0, 0, 0, 0, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xD4, 0xC3, 0xB2, 0xA1, 94, 1, 0, 0},
         {7, 8},
         {0, 0, 0, 0, 0, 0, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1, 94, 1, 0, 0, format, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"second layout: 64-bit id at 8, user data at 16",
         {1, 0, 0, 0, 0, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 94, 1, 0, 0, 0, 0, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1},
         {9, 10},
         {0, 0, 0, 0, 0, 0, 0, 0, 94, 1, 0, 0, 0, 0, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1, format, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.parameters.resize(kPluginTextureUpdateSize);
        s_UpdateEvents.clear();
        s_UpdateRecords.clear();
        driver.calls.clear();
        alignas(8) uint8_t parameters[kPluginTextureUpdateSize];
        std::memcpy(parameters, c.parameters.data(), sizeof(parameters));
        device->IssuePluginCustomTextureUpdate(&CaptureUpdate, parameters);
        EXPECT_EQ(s_UpdateEvents, c.events);
        ASSERT_EQ(s_UpdateRecords.size(), 2u);
        EXPECT_EQ(s_UpdateRecords[0], c.seen);
        EXPECT_EQ(driver.CountCalls("glTexSubImage2D"), 1);
    }

    // No record, or an id past the table (a 64-bit one beyond 32 bits included): no events.
    s_UpdateEvents.clear();
    for (const uint64_t id : {uint64_t(351), uint64_t(0x100000), uint64_t(0x100000000) + 350})
    {
        alignas(8) uint8_t parameters[kPluginTextureUpdateSize] = {1};
        std::memcpy(parameters + 16, &id, 8);
        device->IssuePluginCustomTextureUpdate(&CaptureUpdate, parameters);
    }
    EXPECT_TRUE(s_UpdateEvents.empty());
    EXPECT_EQ(Logged("Resource ID out of range in GetResource: 1048576 (max is 1048575)", LogType_Error), 1);
    EXPECT_EQ(Logged("Resource ID out of range in GetResource: 4294967295 (max is 1048575)", LogType_Error), 1);
    device->UnregisterNativeTexture(TextureID{350});
}

TEST_F(GfxDeviceGLESTest, AnUploadStopsWhereTheCallersDataEnds)
{
    Start(kGLContextLevelES30);
    const std::vector<uint8_t> texels(4 * 4 * 4 + 2 * 2 * 4 - 1); // one byte short of two levels
    GfxTextureUpload upload;
    upload.data = texels.data(), upload.size = texels.size(), upload.width = upload.height = 4, upload.mipCount = 3;
    upload.format = kFormatR8G8B8A8_UNorm;
    driver.calls.clear();
    device->UploadTexture2D(TextureID{360}, upload);
    EXPECT_EQ(driver.CountCalls("glTexImage2D") + driver.CountCalls("glTexSubImage2D"), 1);
    EXPECT_EQ(Logged("Texture upload: the data of 79 bytes ends before level 1 of face 0", LogType_Error), 1);
    device->DeleteTexture(TextureID{360});
}

// ---- On the host's GL ----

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
// The texel at (x, y) of a texture, read through a framebuffer of the test's own.
std::vector<uint8_t> ReadTexture(GLWrapperGLES& gl, const TextureRecordGLES& record, int32_t width, int32_t height)
{
    GLuint framebuffer = 0;
    gl.glGenFramebuffers(1, &framebuffer);
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, record.name, 0);
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.glDeleteFramebuffers(1, &framebuffer);
    return pixels;
}

TEST_F(GfxDeviceGLESOnMesaTest, ATextureInAFormatThatCannotBeSampledIsConvertedToItsSubstitute)
{
    GetGraphicsCaps().formatUsage[7] &= ~1u; // RGB8 cannot be sampled: RGBA8 stands in
    const uint8_t texel[3] = {10, 20, 30};
    GfxTextureUpload upload;
    upload.data = texel, upload.size = 3, upload.width = upload.height = 1, upload.format = 7;
    const TextureID texture = device->CreateTextureID();
    device->UploadTexture2D(texture, upload);
    const auto* record = static_cast<TextureRecordGLES*>(LookupResource(texture));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->format, uint32_t(kFormatR8G8B8A8_UNorm));
    EXPECT_EQ(ReadTexture(gles().GetGL(), *record, 1, 1), (std::vector<uint8_t>{10, 20, 30, 255}));
    device->DeleteTexture(texture);
    device->FreeTextureID(texture);
}

TEST_F(GfxDeviceGLESOnMesaTest, CopyTextureCopiesEveryTexelBetweenEqualBlockSizes)
{
    GetGraphicsCaps().copyTextureSupport = 1;
    std::vector<uint8_t> texels(4 * 2 * 4);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint8_t(200 - i * 3);
    GfxTextureUpload upload;
    upload.data = texels.data(), upload.size = texels.size(), upload.width = 4, upload.height = 2, upload.format = kFormatR8G8B8A8_UNorm;
    const TextureID source = device->CreateTextureID(), destination = device->CreateTextureID();
    device->UploadTexture2D(source, upload);
    RenderSurfaceBase* surface = device->CreateRenderColorSurface(destination, 4, 2, 1, 1, 2, kRTFormatARGB32, 0);
    device->CopyTexture(source, destination);
    EXPECT_EQ(ReadTexture(gles().GetGL(), *static_cast<TextureRecordGLES*>(LookupResource(destination)), 4, 2), texels);
    EXPECT_EQ(gles().GetGL().glGetError(), GLenum(GL_NO_ERROR));
    device->DestroyRenderSurface(&surface);
    device->DeleteTexture(source);
    device->FreeTextureID(source);
    device->FreeTextureID(destination);
}

TEST_F(GfxDeviceGLESOnMesaTest, ARGB565SurfaceReadsBackIntoAnRGBA32Image)
{
    // Channel values a 5-6-5 surface holds exactly: 16/31, 32/63, 8/31.
    const float r = 16.0f / 31, g = 32.0f / 63, b = 8.0f / 31;
    RenderSurfaceBase* surface = device->CreateRenderColorSurface(TextureID{}, 4, 4, 1, 1, 2, 4, 0);
    ASSERT_EQ(GetColorComponentCount(static_cast<RenderSurfaceGLES*>(surface)->format), 3u);
    device->SetRenderTargets(MakeRenderTargetSetup(surface, nullptr));
    device->Clear(1, ColorRGBAf(r, g, b, 1), 1.0f, 0);
    const uint8_t expected[4] = {ToByte(r), ToByte(g), ToByte(b), 255};
    ExpectEverywhere(Read(4, 4), expected);
    device->SetRenderTargets(MakeRenderTargetSetup(device->GetBackBufferColorSurface(), device->GetBackBufferDepthSurface()));
    device->DestroyRenderSurface(&surface);
}
} // namespace
