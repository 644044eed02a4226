#include <cstring>
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/metal/MetalCommandContext.h"
#include "Runtime/GfxDevice/metal/MetalPixelFormats.h"
#include "Runtime/GfxDevice/metal/MetalRenderSurfaces.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Tests/Fixtures/NullServices.h"

using namespace host::metal;

namespace
{
constexpr int32_t kARGB32 = 0;
constexpr int32_t kD16 = 90, kD24S8 = 92;

class MetalRenderPassesTest : public MetalDeviceTest
{
protected:
    RenderSurfaceBase* Color(int32_t width, int32_t height, int32_t samples = 1, uint32_t dimension = 2, uint32_t flags = 0, int32_t depth = 1)
    {
        RenderSurfaceBase* s = metal->CreateRenderColorSurface(CreateTextureID(), width, height, samples, depth, dimension, kARGB32, flags);
        surfaces.push_back(s);
        return s;
    }
    RenderSurfaceBase* Depth(int32_t width, int32_t height, int32_t format, int32_t samples = 1, uint32_t dimension = 2)
    {
        RenderSurfaceBase* s = metal->CreateRenderDepthSurface(CreateTextureID(), width, height, samples, 1, dimension, format, 0);
        surfaces.push_back(s);
        return s;
    }
    static RenderTargetSetup Setup(RenderSurfaceBase* color, RenderSurfaceBase* depth, int32_t face = -1)
    {
        RenderTargetSetup setup{};
        setup.color[0] = color;
        setup.colorCount = color != nullptr ? 1 : 0;
        setup.depth = depth;
        setup.cubemapFace = face;
        return setup;
    }
    // The recorded commands of what was committed, after the GPU ran them.
    std::vector<RecordedCommand> Run()
    {
        Ref<CommandBuffer> buffer = metal->GetContext().currentCommandBuffer;
        metal->FlushCommandsAndWait(WaitCompleted);
        return buffer ? buffer->RecordedCommands() : std::vector<RecordedCommand>{};
    }
    static const RecordedCommand* Find(const std::vector<RecordedCommand>& commands, const std::string& name)
    {
        for (const RecordedCommand& c : commands)
            if (c.name == name)
                return &c;
        return nullptr;
    }
    static Texture* TextureOf(RenderSurfaceBase* s) { return AsMetal(s)->texture.Get(); }
    void TearDown() override
    {
        if (metal != nullptr)
            for (RenderSurfaceBase*& s : surfaces)
                metal->DestroyRenderSurface(&s);
        MetalDeviceTest::TearDown();
    }
    std::vector<RenderSurfaceBase*> surfaces;
};

TEST_F(MetalRenderPassesTest, SurfacesGetTheirTextures)
{
    ASSERT_TRUE(MakeDevice());
    // 8 samples become the 4 the device has, with a single-sample resolve texture.
    RenderSurfaceBase* msaa = Color(8, 8, 8);
    MetalRenderSurface* m = AsMetal(msaa);
    ASSERT_TRUE(m->texture && m->resolveTexture);
    EXPECT_EQ(m->texture->textureType(), kTextureType2DMultisample);
    EXPECT_EQ(m->texture->sampleCount(), 4u);
    EXPECT_EQ(m->resolveTexture->textureType(), kTextureType2D);
    EXPECT_EQ(m->resolveTexture->sampleCount(), 1u);
    EXPECT_EQ(metal->GetTextureForId(msaa->textureID), m->texture.Get());
    EXPECT_EQ(metal->FindTextureEntry(msaa->textureID)->resolvedTexture.Get(), m->resolveTexture.Get());
    metal->SetRenderSurfaceName(msaa, "Target");
    EXPECT_EQ(m->texture->label(), "Target MSAA");
    EXPECT_EQ(m->resolveTexture->label(), "Target MSAA resolved");

    // Depth code 2 gives a separate 253 stencil texture, 1 depth only, none neither.
    MetalDepthSurface* both = AsMetalDepth(Depth(8, 8, kD24S8));
    ASSERT_TRUE(both->texture && both->stencilTexture);
    EXPECT_EQ(both->texture->pixelFormat(), 252u);
    EXPECT_EQ(both->stencilTexture->pixelFormat(), 253u);
    EXPECT_EQ(GetSurfaceStencilPixelFormat(both), 253u);
    MetalDepthSurface* depthOnly = AsMetalDepth(Depth(8, 8, kD16));
    EXPECT_TRUE(depthOnly->texture && !depthOnly->stencilTexture);
    EXPECT_FALSE(AsMetalDepth(Depth(8, 8, 0))->texture);
    // A 3D depth surface is made 2D.
    EXPECT_EQ(AsMetalDepth(Depth(8, 8, kD16, 1, 3))->texture->textureType(), kTextureType2D);

    // Memoryless multisampled colour: memoryless main texture, private resolve texture.
    ASSERT_TRUE(GetGraphicsCaps().hasMemorylessRenderTextures);
    MetalRenderSurface* memoryless = AsMetal(Color(8, 8, 4, 2, kSurfaceCreateMemoryless));
    EXPECT_EQ(memoryless->texture->storageMode(), kStorageModeMemoryless);
    EXPECT_EQ(memoryless->resolveTexture->storageMode(), kStorageModePrivate);
}

TEST_F(MetalRenderPassesTest, RescaledSurfacesKeepTheirFormatAndStencil)
{
    ASSERT_TRUE(MakeDevice());
    ASSERT_TRUE(GetGraphicsCaps().supportsDynamicResolution);
    RenderSurfaceBase* color = Color(1000, 500, 1, 2, kSurfaceCreateDynamicScale);
    metal->ScaleRenderSurface(color, 0.75f, 0.5f);
    Texture* scaled = TextureOf(color);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(color->scaledWidth, 750);
    EXPECT_EQ(color->scaledHeight, 250);
    EXPECT_EQ(scaled->width(), 750u);
    EXPECT_EQ(scaled->height(), 250u);
    EXPECT_EQ(scaled->pixelFormat(), RenderTextureFormatToMetal(kARGB32, false));
    EXPECT_EQ(metal->GetTextureForId(color->textureID), scaled);
    const Ref<Texture> held(scaled); // keeps the address from being reused by a new texture
    metal->ScaleRenderSurface(color, 0.75f, 0.5f);
    EXPECT_EQ(TextureOf(color), scaled); // same size: nothing remade
    // Sizes round up: 1001 x 501 at a half is 501 x 251.
    RenderSurfaceBase* odd = Color(1001, 501, 1, 2, kSurfaceCreateDynamicScale);
    metal->ScaleRenderSurface(odd, 0.5f, 0.5f);
    EXPECT_EQ(odd->scaledWidth, 501);
    EXPECT_EQ(odd->scaledHeight, 251);
    ASSERT_NE(TextureOf(odd), nullptr);
    EXPECT_EQ(TextureOf(odd)->width(), 501u);
    EXPECT_EQ(TextureOf(odd)->height(), 251u);

    // A depth surface with stencil keeps it (its recorded format alone says only "depth").
    RenderSurfaceBase* depth = metal->CreateRenderDepthSurface(CreateTextureID(), 1000, 500, 1, 1, 2, kD24S8, kSurfaceCreateDynamicScale);
    surfaces.push_back(depth);
    metal->ScaleRenderSurface(depth, 0.5f, 0.5f);
    MetalDepthSurface* d = AsMetalDepth(depth);
    ASSERT_TRUE(d->texture && d->stencilTexture);
    EXPECT_EQ(d->texture->width(), 500u);
    EXPECT_EQ(d->stencilTexture->width(), 500u);
    EXPECT_EQ(d->stencilTexture->pixelFormat(), 253u);
}

TEST_F(MetalRenderPassesTest, OutgoingMultisampledTargetsLoseTheirUsageUnlessKeptInPlace)
{
    ASSERT_TRUE(MakeDevice());
    RenderSurfaceBase* a = Color(4, 4, 4);
    RenderSurfaceBase* b = Color(4, 4, 4);
    RenderSurfaceBase* current[2] = {a, b};
    AsMetal(a)->usageFlags = AsMetal(b)->usageFlags = kMetalUsageKeepMultisampled;
    RenderSurfaceBase* next[2] = {a, nullptr};
    ResetOutgoingSurfaceUsage(current, 2, nullptr, next, 2, nullptr, false);
    EXPECT_EQ(AsMetal(a)->usageFlags, kMetalUsageKeepMultisampled);
    EXPECT_EQ(AsMetal(b)->usageFlags, 0u);
    RenderSurfaceBase* moved[2] = {b, a};
    ResetOutgoingSurfaceUsage(current, 2, nullptr, moved, 2, nullptr, false);
    EXPECT_EQ(AsMetal(a)->usageFlags, 0u);
}

TEST_F(MetalRenderPassesTest, PreparingAnActiveTargetDropsTheKeepMultisampledFlagWithoutStoreAndResolve)
{
    ASSERT_TRUE(MakeDevice());
    RenderSurfaceBase* active = Color(4, 4, 4);
    RenderSurfaceBase* idle = Color(4, 4, 4);
    metal->SetRenderTargets(Setup(active, nullptr));
    for (bool storeAndResolve : {false, true})
    {
        GetGraphicsCaps().metal.hasStoreAndMultisampleResolve = storeAndResolve;
        metal->PrepareSurfaceForUse(active, kMetalUsageKeepMultisampled | 1);
        metal->PrepareSurfaceForUse(idle, kMetalUsageKeepMultisampled);
        EXPECT_EQ(AsMetal(active)->usageFlags, storeAndResolve ? kMetalUsageKeepMultisampled | 1 : 1u) << storeAndResolve;
        EXPECT_EQ(AsMetal(idle)->usageFlags, kMetalUsageKeepMultisampled) << storeAndResolve;
    }
    metal->PrepareSurfaceForUse(idle, 0);
    EXPECT_EQ(AsMetal(idle)->usageFlags, 0u);
}

TEST_F(MetalRenderPassesTest, ATargetSwitchInStereoModeMarksTheStateDirty)
{
    // The device's own switch, without the base's bookkeeping around it.
    ASSERT_TRUE(MakeDevice());
    RenderSurfaceBase* a = Color(4, 4);
    RenderSurfaceBase* b = Color(4, 4);
    metal->SetRenderTargetsImpl(Setup(a, nullptr));
    metal->ClearStateDirty();
    metal->SetRenderTargetsImpl(Setup(b, nullptr));
    EXPECT_FALSE(metal->IsStateDirty()) << "no stereo mode";
    metal->SetSinglePassStereo(2);
    metal->ClearStateDirty();
    metal->SetRenderTargetsImpl(Setup(b, nullptr));
    EXPECT_FALSE(metal->IsStateDirty()) << "the same targets";
    metal->SetRenderTargetsImpl(Setup(a, nullptr));
    EXPECT_TRUE(metal->IsStateDirty());
    EXPECT_EQ(metal->GetSinglePassStereo(), 2);
    metal->SetSinglePassStereo(0);
}

TEST_F(MetalRenderPassesTest, ClearsWithoutAPassGoThroughLoadActions)
{
    ASSERT_TRUE(MakeDevice());
    RenderSurfaceBase* color = Color(4, 2);
    RenderSurfaceBase* depth = Depth(4, 2, kD24S8);
    metal->SetRenderTargets(Setup(color, depth));
    metal->Clear(7, ColorRGBAf(1, 0.5f, 0, 1), 0.25f, 5);
    ASSERT_TRUE(metal->GetContext().renderEncoderOpen);
    const RenderPassDescriptor& pass = *metal->GetContext().renderPassDescriptor;
    EXPECT_EQ(pass.colorAttachments[0].loadAction, kLoadActionClear);
    EXPECT_EQ(pass.depthAttachment.loadAction, kLoadActionClear);
    Run();
    // BGRA8 with 0.5 as 128; depth stored reversed; the stencil holds the value.
    const uint8_t* pixel = TextureOf(color)->Image(0, 0);
    EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), (std::vector<uint8_t>{0, 128, 255, 255}));
    float stored = 0;
    std::memcpy(&stored, TextureOf(depth)->Image(0, 0) + 4 * 7, 4);
    EXPECT_EQ(stored, 0.75f);
    EXPECT_EQ(AsMetalDepth(depth)->stencilTexture->Image(0, 0)[7], 5);
}

TEST_F(MetalRenderPassesTest, AClearInsideAPassDrawsAQuadAndRestoresTheState)
{
    ASSERT_TRUE(MakeDevice());
    RenderSurfaceBase* color = Color(4, 4);
    metal->SetRenderTargets(Setup(color, Depth(4, 4, kD24S8)));
    metal->EnsureRenderPass();
    GfxDepthState lessEqual;
    lessEqual.depthFunc = 4;
    lessEqual.depthWrite = 1;
    const DeviceDepthState* depthState = metal->CreateDepthState(lessEqual);
    const DeviceRasterState* rasterState = metal->CreateRasterState(GfxRasterState{2, 0, 0, 1});
    metal->SetDepthState(depthState);
    metal->SetRasterState(rasterState);
    metal->SetStencilState(metal->CreateStencilState(GfxStencilState{}), 3);
    const MetalStencilState* stencilState = metal->GetCurrentStencilState();
    metal->ClearStateDirtyFlags();
    EXPECT_FALSE(metal->IsPipelineStateDirty());
    // Either state alone needs setting again.
    metal->SetRasterState(metal->CreateRasterState(GfxRasterState{1, 0, 0, 1}));
    EXPECT_TRUE(metal->IsPipelineStateDirty());
    metal->SetRasterState(rasterState);
    metal->ClearStateDirtyFlags();

    metal->Clear(7, ColorRGBAf(0, 1, 0, 1), 0.25f, 5);
    EXPECT_EQ(metal->GetCurrentDepthState(), depthState);
    EXPECT_EQ(metal->GetCurrentRasterState(), rasterState);
    EXPECT_EQ(metal->GetCurrentStencilState(), stencilState);
    EXPECT_EQ(metal->GetStencilRef(), 3);
    EXPECT_TRUE(metal->IsPipelineStateDirty());

    const std::vector<RecordedCommand> commands = Run();
    const RecordedCommand* draw = Find(commands, "drawPrimitives");
    ASSERT_NE(draw, nullptr);
    // The stencil is written by replace with the value as reference, the depth at the given one.
    auto* ds = static_cast<DepthStencilState*>(draw->state.depthStencilState.Get());
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(ds->depthCompareFunction(), kCompareFunctionAlways);
    EXPECT_TRUE(ds->isDepthWriteEnabled());
    EXPECT_EQ(ds->frontFace().pass, kStencilOperationReplace);
    EXPECT_EQ(draw->state.values.at("stencilReferenceValue"), 5);
    // Drawn by the clear programs: their globals at buffer 0, the quad's vertices after them.
    auto* pipeline = static_cast<RenderPipelineState*>(draw->state.pipelineState.Get());
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(pipeline->vertexFunctionName(), "mtlClearVertexShader");
    EXPECT_EQ(pipeline->fragmentFunctionName(), "mtlClearFragmentShader");
    EXPECT_EQ(metal->GetClearShader().vertexProgram->label, "Hidden/InternalClearMetal");
    const auto& globals = draw->state.buffers[0].at(0);
    float matrices[32];
    std::memcpy(matrices, static_cast<uint8_t*>(static_cast<Buffer*>(globals.object.Get())->contents()) + globals.offset, sizeof(matrices));
    // The unit square's corner (1, 1) lands on clip (1, 1); z passes unchanged.
    const float corner[4] = {1, 1, 0.75f, 1};
    float clip[4] = {};
    for (int row = 0; row < 4; ++row)
        for (int k = 0; k < 4; ++k)
            clip[row] += matrices[16 + k * 4 + row] * corner[k];
    EXPECT_EQ(std::vector<float>(clip, clip + 4), (std::vector<float>{1, 1, 0.75f, 1}));
    const auto& quad = draw->state.buffers[0].at(1);
    float first[7];
    std::memcpy(first, static_cast<uint8_t*>(static_cast<Buffer*>(quad.object.Get())->contents()) + quad.offset, sizeof(first));
    EXPECT_EQ(first[2], 0.75f);
    EXPECT_EQ(first[4], 1.0f);
    EXPECT_EQ(metal->GetInstalledProgram(0), nullptr) << "the programs installed before are back";
    // The pass did not clear through its load action (the quad does, when drawn).
    EXPECT_NE(Find(commands, "beginRenderPass"), nullptr);
}

TEST_F(MetalRenderPassesTest, ReadbackFlipsRowsConvertsAndRefusesRectanglesOutside)
{
    ASSERT_TRUE(MakeDevice());
    RenderSurfaceBase* color = Color(2, 2);
    metal->SetRenderTargets(Setup(color, nullptr));
    metal->Clear(1, ColorRGBAf(0.2f, 0.4f, 0.6f, 1), 1.0f, 0);
    std::vector<uint8_t> rgba(2 * 2 * 4, 0);
    GfxImage image(ImageReference(2, 2, 8, kTexFormatRGBA32, rgba.data()));
    ASSERT_TRUE(metal->ReadbackImage(image, 0, 0, 2, 2, 0, 0));
    for (size_t i = 0; i < rgba.size(); i += 4)
        EXPECT_EQ(std::vector<uint8_t>(rgba.begin() + long(i), rgba.begin() + long(i) + 4), (std::vector<uint8_t>{51, 102, 153, 255})) << i;
    EXPECT_EQ(metal->GetContext().colorLoadActions[0], kGfxLoadActionLoad) << "drawing goes on over what was read";

    // The texture's top row (BGRA red, written into its GPU-only storage) is the image's last row.
    const uint8_t red[8] = {0, 0, 255, 255, 0, 0, 255, 255};
    std::memcpy(TextureOf(color)->Image(0, 0), red, sizeof(red));
    ASSERT_TRUE(metal->ReadbackImage(image, 0, 0, 2, 2, 0, 0));
    EXPECT_EQ(std::vector<uint8_t>(rgba.begin(), rgba.begin() + 4), (std::vector<uint8_t>{51, 102, 153, 255}));
    EXPECT_EQ(std::vector<uint8_t>(rgba.begin() + 8, rgba.begin() + 12), (std::vector<uint8_t>{255, 0, 0, 255}));
    // Row 1 alone, into the image's first row.
    ASSERT_TRUE(metal->ReadbackImage(image, 0, 1, 2, 1, 0, 0));
    EXPECT_EQ(std::vector<uint8_t>(rgba.begin(), rgba.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255}));

    struct Case
    {
        int32_t x, y, width, height, destX, destY;
    };
    const Case refused[] = {{1, 0, 2, 1, 0, 0}, {-1, 0, 1, 1, 0, 0}, {0, 0, 1, 1, 2, 0}, {0, 0, 1, 1, -1, 0}};
    for (const Case& c : refused)
        EXPECT_FALSE(metal->ReadbackImage(image, c.x, c.y, c.width, c.height, c.destX, c.destY)) << c.x << " " << c.destX;
    const std::vector<std::string> errors = ErrorTexts();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "Reading pixels out of bounds of the current active render texture"), long(std::size(refused)));
}

TEST_F(MetalRenderPassesTest, AGrabCopiesTheTargetRectangleFromTheTopIntoTheRenderTexture)
{
    ASSERT_TRUE(MakeDevice());
    RenderSurfaceBase* color = Color(4, 4);
    RenderSurfaceBase* grabbed = Color(2, 2);
    metal->SetRenderTargets(Setup(color, nullptr));
    metal->Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    Ref<CommandBuffer> buffer = metal->GetContext().currentCommandBuffer;
    metal->GrabIntoRenderTexture(grabbed, nullptr, 1, 0, 2, 2);
    metal->GrabIntoRenderTexture(grabbed, nullptr, 3, 0, 2, 2); // one column past the target
    metal->FlushCommandsAndWait(WaitCompleted);
    const std::vector<RecordedCommand> commands = buffer->RecordedCommands();
    const std::vector<const RecordedCommand*> copies = AllCommands(commands, "copyFromTexture");
    ASSERT_EQ(copies.size(), 1u);
    // Engine rows count from the bottom: rows 0-1 are the texture's rows 2-3.
    EXPECT_EQ(copies[0]->args[2], 1);
    EXPECT_EQ(copies[0]->args[3], 2);
    const uint8_t* pixel = TextureOf(grabbed)->Image(0, 0);
    EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), (std::vector<uint8_t>{0, 0, 255, 255})) << "BGRA red";
    EXPECT_EQ(metal->GetContext().colorLoadActions[0], kGfxLoadActionLoad);
    EXPECT_FALSE(metal->GetContext().renderEncoderOpen);
}

// Stands in for the mesh side's memoryless-depth switch.
struct DepthNeedRecorder final : NullGfxMeshServices
{
    bool forced = false;
    int calls = 0;
    bool FramebufferDepthNeeded() override { return ++calls, forced; }
};

TEST_F(MetalRenderPassesTest, AGrabOverMemorylessDepthCopiesNothingAndTurnsAutomaticMemorylessOff)
{
    ASSERT_TRUE(MakeDevice());
    const char warning[] = "Metal: Cannot grab pixels into RenderTexture if current render target is framebuffer with memoryless depth, because "
                           "this would require depth store (In PlayerSettings change Memoryless Depth to 'Unused' or 'Automatic')";
    RenderSurfaceBase* color = Color(4, 4);
    RenderSurfaceBase* grabbed = Color(2, 2);
    RenderSurfaceBase* depth = metal->CreateRenderDepthSurface(CreateTextureID(), 4, 4, 1, 1, 2, kD24S8, kSurfaceCreateMemoryless);
    surfaces.push_back(depth);
    ASSERT_NE(AsMetal(depth)->flags & kMetalSurfaceMemoryless, 0u);
    DepthNeedRecorder recorder;
    ScopedSlotInstall<IGfxMeshServices> install(gGfxMeshServices, &recorder);
    for (const bool forced : {false, true})
    {
        recorder.forced = forced;
        metal->SetRenderTargets(Setup(color, depth));
        metal->Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        metal->GrabIntoRenderTexture(grabbed, nullptr, 0, 0, 2, 2);
        EXPECT_TRUE(AllCommands(Run(), "copyFromTexture").empty()) << forced;
        const long warned = std::count_if(writes.begin(), writes.end(),
                                          [&](const CapturedWrite& w) { return w.type == LogType_Warning && w.text.rfind(warning, 0) == 0; });
        EXPECT_EQ(warned, forced ? 1 : 0);
    }
    EXPECT_EQ(recorder.calls, 2);
    // A depth surface with memory leaves the switch alone.
    metal->SetRenderTargets(Setup(color, Depth(4, 4, kD24S8)));
    metal->GrabIntoRenderTexture(grabbed, nullptr, 0, 0, 2, 2);
    EXPECT_EQ(AllCommands(Run(), "copyFromTexture").size(), 1u);
    EXPECT_EQ(recorder.calls, 2);
}

TEST(MetalStoreActions, FollowTheResolveAndTheDevice)
{
    struct Case
    {
        uint8_t engine;
        uint32_t usage, storage;
        bool resolve, storeAndResolve;
        uint32_t expected;
    };
    const Case cases[] = {
        {kGfxStoreActionStore, 0, kStorageModePrivate, true, true, kStoreActionStoreAndMultisampleResolve},
        {kGfxStoreActionStore, 0, kStorageModePrivate, true, false, kStoreActionMultisampleResolve},
        {kGfxStoreActionStore, 0, kStorageModeMemoryless, true, true, kStoreActionMultisampleResolve},
        {kGfxStoreActionDontCare, 0, kStorageModePrivate, true, true, kStoreActionMultisampleResolve},
        {kGfxStoreActionResolve, 0, kStorageModePrivate, true, true, kStoreActionMultisampleResolve},
        {kGfxStoreActionResolve, 0, kStorageModePrivate, false, true, kStoreActionStore},
        {kGfxStoreActionDontCare, 0, kStorageModePrivate, false, true, kStoreActionDontCare},
        // Kept multisampled without store-and-resolve: treated as store.
        {kGfxStoreActionDontCare, kMetalUsageKeepMultisampled, kStorageModePrivate, false, false, kStoreActionStore},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().metal.hasStoreAndMultisampleResolve = c.storeAndResolve;
        EXPECT_EQ(GetMetalStoreAction(c.engine, c.usage, c.storage, c.resolve, false), c.expected) << int(c.engine) << " " << c.storage << " " << c.resolve;
    }
    GetGraphicsCaps() = GraphicsCaps();
}

TEST_F(MetalRenderPassesTest, PassActionsFromTheSetup)
{
    ASSERT_TRUE(MakeDevice());
    GetGraphicsCaps().metal.hasDeferredStoreAction = false;
    GetGraphicsCaps().metal.hasStoreAndMultisampleResolve = true;
    RenderSurfaceBase* msaa = Color(4, 4, 4);
    RenderSurfaceBase* depth = Depth(4, 4, kD16, 4);
    RenderTargetSetup setup = Setup(msaa, depth);
    setup.colorLoadAction[0] = kGfxLoadActionLoad;
    setup.depthLoadAction = kGfxLoadActionDontCare;
    setup.depthStoreAction = kGfxStoreActionDontCare;
    metal->SetRenderTargets(setup);
    metal->EnsureRenderPass();
    const RenderPassDescriptor& pass = *metal->GetContext().renderPassDescriptor;
    EXPECT_EQ(pass.colorAttachments[0].loadAction, kLoadActionLoad);
    EXPECT_EQ(pass.colorAttachments[0].storeAction, kStoreActionStoreAndMultisampleResolve);
    EXPECT_EQ(pass.colorAttachments[0].resolveTexture.Get(), AsMetal(msaa)->resolveTexture.Get());
    EXPECT_TRUE(metal->GetContext().attachmentResolve[0]);
    EXPECT_EQ(pass.depthAttachment.loadAction, kLoadActionDontCare);
    EXPECT_EQ(pass.depthAttachment.storeAction, kStoreActionDontCare);

    // The same targets with new actions keep the pass open.
    setup.colorStoreAction[0] = kGfxStoreActionDontCare;
    metal->SetRenderTargets(setup);
    EXPECT_TRUE(metal->GetContext().renderEncoderOpen);
    EXPECT_EQ(metal->GetContext().colorStoreActions[0], kGfxStoreActionDontCare);
    // Other targets end it.
    RenderSurfaceBase* other = metal->CreateRenderColorSurface(CreateTextureID(), 4, 4, 1, 1, 2, kARGB32, 0);
    metal->SetRenderTargets(Setup(other, nullptr));
    EXPECT_FALSE(metal->GetContext().renderEncoderOpen);
    // Destroying the active target leaves the back buffer as the target, not a dangling record.
    metal->EnsureRenderPass();
    metal->DestroyRenderSurface(&other);
    EXPECT_FALSE(metal->GetContext().renderEncoderOpen);
    EXPECT_EQ(metal->GetActiveRenderColorSurface(0), metal->GetBackBufferColorSurface());
}

// With deferred store actions the pass starts with "unknown" and the encoder's end picks the
// action from the targets' store actions as they are then, so a discard during the pass counts.
TEST_F(MetalRenderPassesTest, DeferredStoreActionsAreChosenWhenTheEncoderEnds)
{
    ASSERT_TRUE(MakeDevice());
    GetGraphicsCaps().metal.hasDeferredStoreAction = true;
    GetGraphicsCaps().metal.hasStoreAndMultisampleResolve = true;
    RenderSurfaceBase* msaa = Color(4, 4, 4);
    RenderSurfaceBase* depth = Depth(4, 4, kD24S8);
    struct Case
    {
        bool discardDuringPass;
        int64_t color, depth, stencil;
    };
    for (const Case c : {Case{false, kStoreActionStoreAndMultisampleResolve, kStoreActionStore, kStoreActionStore},
                         Case{true, kStoreActionMultisampleResolve, kStoreActionDontCare, kStoreActionDontCare}})
    {
        metal->SetRenderTargets(Setup(msaa, depth));
        metal->EnsureRenderPass();
        const RenderPassDescriptor& pass = *metal->GetContext().renderPassDescriptor;
        EXPECT_EQ(pass.colorAttachments[0].storeAction, kStoreActionUnknown);
        EXPECT_EQ(pass.depthAttachment.storeAction, kStoreActionUnknown);
        ASSERT_TRUE(pass.stencilAttachment.texture);
        EXPECT_EQ(pass.stencilAttachment.storeAction, kStoreActionUnknown);
        if (c.discardDuringPass)
        {
            metal->DiscardContents(msaa);
            metal->DiscardContents(depth);
        }
        const std::vector<RecordedCommand> commands = Run();
        const RecordedCommand* color = Find(commands, "setColorStoreAction");
        const RecordedCommand* depthAction = Find(commands, "setDepthStoreAction");
        const RecordedCommand* stencilAction = Find(commands, "setStencilStoreAction");
        ASSERT_TRUE(color != nullptr && depthAction != nullptr && stencilAction != nullptr) << c.discardDuringPass;
        EXPECT_EQ(color->args, (std::vector<int64_t>{c.color, 0})) << c.discardDuringPass;
        EXPECT_EQ(depthAction->args, std::vector<int64_t>{c.depth}) << c.discardDuringPass;
        EXPECT_EQ(stencilAction->args, std::vector<int64_t>{c.stencil}) << c.discardDuringPass;
    }
}

TEST_F(MetalRenderPassesTest, CubeFaceSevenRendersToSliceFive)
{
    ASSERT_TRUE(MakeDevice());
    metal->SetRenderTargets(Setup(Color(4, 4, 1, 4), nullptr, 7));
    metal->EnsureRenderPass();
    EXPECT_EQ(metal->GetContext().renderPassDescriptor->colorAttachments[0].slice, 5u);
    RenderPassAttachmentDescriptor a;
    RenderSurfaceBase volume{};
    volume.dimension = 3;
    SetAttachmentLevelAndSlice(a, volume, 9, -1, 2, TextureOf(Color(4, 4, 1, 2, kSurfaceCreateMipmap)));
    EXPECT_EQ(a.depthPlane, 2u);
    EXPECT_EQ(a.level, 2u); // 4x4 has three levels
}

TEST_F(MetalRenderPassesTest, PassFormatIdsAndSubPassRemaps)
{
    ASSERT_TRUE(MakeDevice());
    RenderSurfaceBase* color = Color(4, 4);
    metal->SetRenderTargets(Setup(color, Depth(4, 4, kD24S8)));
    metal->EnsureRenderPass();
    const uint16_t first = metal->GetCurrentRenderPassFormatId();
    metal->SetRenderTargets(Setup(Color(4, 4), nullptr));
    metal->EnsureRenderPass();
    const uint16_t second = metal->GetCurrentRenderPassFormatId();
    EXPECT_NE(first, second);
    metal->SetRenderTargets(Setup(color, Depth(4, 4, kD24S8)));
    metal->EnsureRenderPass();
    EXPECT_EQ(metal->GetCurrentRenderPassFormatId(), first);

    // Depth at index 1: colour outputs 2 and 3 become 1 and 2; an input of the depth is 6.
    EXPECT_EQ(MetalSubPassRemapWord({2, 3}, 1, false), 0x12234567u);
    EXPECT_EQ(MetalSubPassRemapWord({1, 3}, 1, true), 0x62234567u);
    EXPECT_EQ(MetalSubPassRemapWord({5}, -1, false), 0x51234567u);
}

TEST_F(MetalRenderPassesTest, AFitBlitLetterboxesIntoAPortraitTarget)
{
    ASSERT_TRUE(MakeDevice());
    TextureDescriptor d;
    d.pixelFormat = 80;
    d.width = 1920;
    d.height = 1080;
    Ref<Texture> source = Ref<Texture>::Adopt(Gpu().newTextureWithDescriptor(d));
    d.width = 1080;
    d.height = 1920;
    Ref<Texture> target = Ref<Texture>::Adopt(Gpu().newTextureWithDescriptor(d));
    std::memset(target->Image(0, 0), 0x7F, target->ImageBytes(0));
    MetalFinalBlit blit;
    metal->BlitTextureToTarget(blit, source.Get(), 0, 0, target.Get(), 0, 0, true);
    const std::vector<RecordedCommand> commands = Run();
    const RecordedCommand* draw = Find(commands, "drawIndexedPrimitives");
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->state.values.at("viewport.x"), 0);
    EXPECT_EQ(draw->state.values.at("viewport.y"), 656);
    EXPECT_EQ(draw->state.values.at("viewport.width"), 1080);
    EXPECT_EQ(draw->state.values.at("viewport.height"), 607);
    EXPECT_EQ(draw->state.pipelineState->label(), "Final Blit");
    EXPECT_EQ(draw->state.textures[1].at(0).object.Get(), source.Get());
    // The whole target was cleared to opaque black first: the bars stay so.
    const uint8_t* top = target->Image(0, 0);
    const uint8_t* bottom = top + target->ImageBytes(0) - 4;
    EXPECT_EQ(std::vector<uint8_t>(top, top + 4), (std::vector<uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(bottom, bottom + 4), (std::vector<uint8_t>{0, 0, 0, 255}));
    EXPECT_EQ(AspectFitRect(0, 10, 100, 100).width, 0);
}

TEST_F(MetalRenderPassesTest, TheBackBufferTakesTheDrawableAtItsFirstPass)
{
    ASSERT_TRUE(MakeDevice());
    TextureDescriptor d;
    d.pixelFormat = 80;
    d.width = 16;
    d.height = 8;
    Ref<Texture> proxy = Ref<Texture>::Adopt(Gpu().newTextureWithDescriptor(d));
    display.drawable = Ref<Texture>::Adopt(Gpu().newTextureWithDescriptor(d));
    display.color.texture = proxy;
    int32_t shellSurface = 0;
    display.color.pendingDrawable = &shellSurface;
    metal->SetBackBufferColorDepthSurface(&display.color, &display.depth);
    metal->SetRenderTargets(Setup(metal->GetBackBufferColorSurface(), nullptr));
    metal->Clear(1, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    EXPECT_EQ(display.acquires, 1);
    EXPECT_EQ(metal->GetContext().renderPassDescriptor->colorAttachments[0].texture.Get(), display.drawable.Get());
    Run();
    const uint8_t* pixel = display.drawable->Image(0, 0);
    EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
    // Taken once: the next pass of the frame renders into it without asking again.
    metal->Clear(1, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    EXPECT_EQ(display.acquires, 1);
    Run();
}
} // namespace
