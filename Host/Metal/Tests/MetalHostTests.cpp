#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include "Host/Metal/MetalCommands.h"

using namespace host::metal;

namespace
{
struct MetalHost : ::testing::Test
{
    Ref<Device> device = Device::Create(DeviceProfile{});
    Ref<CommandQueue> queue = Ref<CommandQueue>::Adopt(device->newCommandQueue());

    Ref<CommandBuffer> NewBuffer() { return Ref<CommandBuffer>::Adopt(queue->commandBuffer()); }
    Ref<Buffer> NewShared(uint64_t length) { return Ref<Buffer>::Adopt(device->newBufferWithLength(length, 0)); }
    Ref<Texture> NewTexture(uint32_t format, uint32_t width, uint32_t height, uint32_t samples = 1, uint32_t levels = 1)
    {
        TextureDescriptor d;
        d.pixelFormat = format;
        d.width = width;
        d.height = height;
        d.sampleCount = samples;
        d.mipmapLevelCount = levels;
        d.textureType = samples > 1 ? kTextureType2DMultisample : kTextureType2D;
        d.storageMode = kStorageModeShared;
        return Ref<Texture>::Adopt(device->newTextureWithDescriptor(d));
    }
    void Blit(CommandBuffer& buffer, const std::function<void(BlitCommandEncoder&)>& record)
    {
        Ref<BlitCommandEncoder> blit = Ref<BlitCommandEncoder>::Adopt(buffer.blitCommandEncoder());
        record(*blit);
        blit->endEncoding();
    }
};

TEST(MetalHostObjects, AutoreleasePoolReleasesAtScopeEndAndRefsCount)
{
    struct Counted : Object
    {
        explicit Counted(int* alive) : alive(alive) { ++*alive; }
        ~Counted() override { --*alive; }
        int* alive;
    };
    int alive = 0;
    {
        AutoreleasePool outer;
        Ref<Object> kept(new Counted(&alive)); // a reference of our own plus the creation one
        Autorelease(kept.Get());
        {
            AutoreleasePool inner;
            Autorelease(new Counted(&alive));
            EXPECT_EQ(alive, 2);
        }
        EXPECT_EQ(alive, 1);
        EXPECT_EQ(kept->RetainCount(), 2);
    }
    EXPECT_EQ(alive, 0);
}

TEST(MetalHostObjects, DescriptorClassesAnswerPropertiesAndProfilesTakeThemAway)
{
    ResetClasses();
    ClassInfo* heap = ClassNamed("MTLHeapDescriptor");
    ASSERT_NE(heap, nullptr);
    EXPECT_TRUE(heap->HasProperty("storageMode"));
    EXPECT_TRUE(heap->RespondsToSelector("setSize:"));
    EXPECT_EQ(ClassNamed("MTLNoSuchDescriptor"), nullptr);

    DeviceProfile old;
    old.missingProperties = {"MTLHeapDescriptor.size"};
    old.missingProtocolMethods = {"MTLTexture.newTextureViewWithPixelFormat:textureType:levels:slices:"};
    Ref<Device> device = Device::Create(old);
    heap = ClassNamed("MTLHeapDescriptor");
    EXPECT_FALSE(heap->HasProperty("size"));
    EXPECT_FALSE(heap->RespondsToSelector("setSize:"));
    EXPECT_TRUE(heap->AddMethod("setSize:", "v24@0:8Q16"));
    EXPECT_TRUE(heap->RespondsToSelector("setSize:"));
    EXPECT_FALSE(heap->AddMethod("setSize:", "v24@0:8Q16"));
    EXPECT_FALSE(ProtocolDeclaresMethod("MTLTexture", "newTextureViewWithPixelFormat:textureType:levels:slices:"));
    EXPECT_TRUE(ProtocolDeclaresMethod("MTLFunction", "setLabel:"));
    ResetClasses();
}

TEST_F(MetalHost, PrivateBuffersHaveNoContentsAndHeapsRunFull)
{
    Ref<Buffer> shared = NewShared(64);
    EXPECT_NE(shared->contents(), nullptr);
    Ref<Buffer> hidden = Ref<Buffer>::Adopt(device->newBufferWithLength(64, kResourceStorageModePrivate));
    EXPECT_EQ(hidden->contents(), nullptr);
    EXPECT_EQ(Ref<Buffer>::Adopt(device->newBufferWithLength(0, 0)).Get(), nullptr);

    HeapDescriptor hd;
    hd.size = 1024;
    Ref<Heap> heap = Ref<Heap>::Adopt(device->newHeapWithDescriptor(hd));
    ASSERT_TRUE(heap);
    Ref<Buffer> a = Ref<Buffer>::Adopt(heap->newBufferWithLength(768, kResourceStorageModePrivate));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->heap(), heap.Get());
    EXPECT_EQ(a->contents(), nullptr);
    EXPECT_EQ(heap->newBufferWithLength(512, kResourceStorageModePrivate), nullptr);
    a.Reset();
    EXPECT_EQ(heap->usedSize(), 0u);

    DeviceProfile noHeaps;
    noHeaps.heaps = false;
    EXPECT_EQ(Device::Create(noHeaps)->newHeapWithDescriptor(hd), nullptr);
}

TEST_F(MetalHost, TextureStorageCoversLevelsSlicesAndSamplesAndViewsShareIt)
{
    TextureDescriptor d;
    d.textureType = kTextureTypeCube;
    d.pixelFormat = 70;
    d.width = d.height = 8;
    d.mipmapLevelCount = 4;
    d.storageMode = kStorageModeShared;
    Ref<Texture> cube = Ref<Texture>::Adopt(device->newTextureWithDescriptor(d));
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->SliceCount(), 6u);
    EXPECT_NE(cube->Image(3, 5), nullptr);
    EXPECT_EQ(cube->Image(4, 0), nullptr);
    EXPECT_EQ(cube->Image(0, 6), nullptr);
    EXPECT_EQ(cube->ImageBytes(1), 4u * 4u * 4u);

    Ref<Texture> view = Ref<Texture>::Adopt(cube->newTextureViewWithPixelFormat(71, kTextureType2D, 1, 1, 2, 1));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->width(), 4u);
    const uint8_t pixel[4] = {1, 2, 3, 4};
    ASSERT_TRUE(view->replaceRegion(3, 3, 1, 1, 0, 0, pixel, 4));
    EXPECT_EQ(std::memcmp(cube->Image(1, 2) + (3 * 4 + 3) * 4, pixel, 4), 0);
    // A 16-bit format cannot view 32-bit texels; levels past the parent's are refused.
    EXPECT_EQ(cube->newTextureViewWithPixelFormat(25, kTextureType2D, 0, 1, 0, 1), nullptr);
    EXPECT_EQ(cube->newTextureViewWithPixelFormat(70, kTextureType2D, 3, 2, 0, 1), nullptr);

    Ref<Texture> msaa = NewTexture(70, 2, 2, 4);
    ASSERT_TRUE(msaa);
    EXPECT_NE(msaa->Image(0, 0, 3), nullptr);
    EXPECT_EQ(msaa->Image(0, 0, 4), nullptr);
    EXPECT_FALSE(NewTexture(70, 2, 2, 8)); // the profile has no 8-sample support
}

TEST_F(MetalHost, BuffersRunInEnqueueOrderWithStatusTimesAndHandlersOnTheWorker)
{
    double now = 10.0;
    device->SetClock([&now] { return now += 0.5; });
    Ref<Buffer> data = NewShared(4);
    Ref<Buffer> source = NewShared(4);
    std::memcpy(source->contents(), "\x01\x02\x03\x04", 4);

    Ref<CommandBuffer> first = NewBuffer();
    Ref<CommandBuffer> second = NewBuffer();
    first->enqueue();
    // The second writes 9s, the first the source's bytes: the first must run first although
    // it is committed last.
    Blit(*second, [&](BlitCommandEncoder& b) { b.fillBuffer(data.Get(), 0, 4, 9); });
    Blit(*first, [&](BlitCommandEncoder& b) { b.copyFromBuffer(source.Get(), 0, data.Get(), 0, 4); });
    std::vector<int> order;
    std::atomic<bool> onWorker{true};
    const std::thread::id test = std::this_thread::get_id();
    first->addCompletedHandler([&](CommandBuffer&) { order.push_back(1); onWorker = onWorker && std::this_thread::get_id() != test; });
    second->addCompletedHandler([&](CommandBuffer&) { order.push_back(2); });
    device->Worker().Hold();
    second->commit();
    first->commit();
    EXPECT_EQ(first->status(), kStatusCommitted);
    device->Worker().Release();
    second->waitUntilCompleted();
    EXPECT_EQ(first->status(), kStatusCompleted);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(onWorker);
    EXPECT_EQ(static_cast<uint8_t*>(data->contents())[0], 9);
    EXPECT_GT(first->GPUEndTime(), first->GPUStartTime());
    EXPECT_GE(first->GPUStartTime(), 10.5);
}

TEST_F(MetalHost, RefusedWorkTouchesNothingAndEndsInError)
{
    Ref<Buffer> small = NewShared(8);
    Ref<Buffer> large = NewShared(16);
    std::memset(small->contents(), 7, 8);
    struct Case
    {
        const char* what;
        std::function<void(CommandBuffer&)> record;
        const char* error;
    };
    const Case cases[] = {
        {"copy past the end", [&](CommandBuffer& b) { Blit(b, [&](BlitCommandEncoder& e) { e.fillBuffer(small.Get(), 0, 8, 1); e.copyFromBuffer(large.Get(), 0, small.Get(), 0, 16); }); },
         "copyFromBuffer: the range lies outside a buffer"},
        {"two open encoders", [&](CommandBuffer& b) {
             Ref<BlitCommandEncoder> open = Ref<BlitCommandEncoder>::Adopt(b.blitCommandEncoder());
             open->fillBuffer(small.Get(), 0, 8, 1);
             Ref<ComputeCommandEncoder> second = Ref<ComputeCommandEncoder>::Adopt(b.computeCommandEncoder());
             second->endEncoding();
             open->endEncoding();
         },
         "computeCommandEncoder while another encoder is open"},
        {"index past the limit", [&](CommandBuffer& b) {
             Ref<BlitCommandEncoder> blit = Ref<BlitCommandEncoder>::Adopt(b.blitCommandEncoder());
             blit->fillBuffer(small.Get(), 0, 8, 1);
             blit->endEncoding();
             Ref<ComputeCommandEncoder> c = Ref<ComputeCommandEncoder>::Adopt(b.computeCommandEncoder());
             c->setBuffer(small.Get(), 0, 31);
             c->endEncoding();
         },
         "setBuffer: index 31 is past the limit of 31"},
        {"too many threads", [&](CommandBuffer& b) {
             Blit(b, [&](BlitCommandEncoder& e) { e.fillBuffer(small.Get(), 0, 8, 1); });
             Ref<ComputeCommandEncoder> c = Ref<ComputeCommandEncoder>::Adopt(b.computeCommandEncoder());
             c->dispatchThreadgroups({1, 1, 1}, {32, 32, 1});
             c->endEncoding();
         },
         "dispatchThreadgroups: 1024 threads per threadgroup, the limit is 512"},
        {"commit with an open encoder", [&](CommandBuffer& b) { Ref<BlitCommandEncoder> open = Ref<BlitCommandEncoder>::Adopt(b.blitCommandEncoder()); open->fillBuffer(small.Get(), 0, 8, 1); }, "commit while an encoder is open"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Ref<CommandBuffer> buffer = NewBuffer();
        c.record(*buffer);
        buffer->commit();
        buffer->waitUntilCompleted();
        EXPECT_EQ(buffer->status(), kStatusError);
        EXPECT_EQ(buffer->error(), c.error);
        EXPECT_EQ(static_cast<uint8_t*>(small->contents())[0], 7) << "the fill before the refusal must not run either";
    }
}

TEST_F(MetalHost, FailNextBufferEndsOnlyThatOneInError)
{
    device->Worker().FailNextBuffer("GPU hang");
    Ref<CommandBuffer> failed = NewBuffer();
    Ref<CommandBuffer> fine = NewBuffer();
    failed->commit();
    fine->commit();
    fine->waitUntilCompleted();
    failed->waitUntilCompleted();
    EXPECT_EQ(failed->status(), kStatusError);
    EXPECT_EQ(failed->error(), "GPU hang");
    EXPECT_EQ(fine->status(), kStatusCompleted);
}

TEST_F(MetalHost, RenderPassLoadAndStoreActions)
{
    Ref<Texture> cleared = NewTexture(80, 2, 1);
    Ref<Texture> dontCare = NewTexture(70, 1, 1);
    Ref<Texture> msaa = NewTexture(70, 1, 1, 4);
    Ref<Texture> resolved = NewTexture(70, 1, 1);
    Ref<Texture> depth = NewTexture(252, 1, 1);
    // Four samples of one pixel, the resolve is their mean per channel (rounded).
    const uint8_t samples[4][4] = {{0, 10, 255, 1}, {100, 10, 255, 2}, {200, 10, 0, 2}, {50, 11, 0, 2}};
    for (uint32_t s = 0; s < 4; ++s)
        std::memcpy(msaa->Image(0, 0, s), samples[s], 4);

    RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = cleared;
    pass.colorAttachments[0].loadAction = kLoadActionClear;
    pass.colorAttachments[0].storeAction = kStoreActionStore;
    pass.colorAttachments[0].clearColor = {1.0, 0.5, 0.0, 1.0};
    pass.colorAttachments[1].texture = dontCare;
    pass.colorAttachments[1].loadAction = kLoadActionLoad;
    pass.colorAttachments[1].storeAction = kStoreActionUnknown;
    pass.colorAttachments[2].texture = msaa;
    pass.colorAttachments[2].loadAction = kLoadActionLoad;
    pass.colorAttachments[2].storeAction = kStoreActionStoreAndMultisampleResolve;
    pass.colorAttachments[2].resolveTexture = resolved;
    pass.depthAttachment.texture = depth;
    pass.depthAttachment.loadAction = kLoadActionClear;
    pass.depthAttachment.storeAction = kStoreActionStore;
    pass.depthAttachment.clearDepth = 0.25;

    Ref<CommandBuffer> buffer = NewBuffer();
    Ref<Buffer> vertices = NewShared(16);
    Ref<RenderCommandEncoder> render = Ref<RenderCommandEncoder>::Adopt(buffer->renderCommandEncoderWithDescriptor(pass));
    render->setVertexBuffer(vertices.Get(), 4, 0);
    render->drawPrimitives(3, 0, 3, 1);
    render->setColorStoreAction(kStoreActionDontCare, 1);
    render->endEncoding();
    buffer->commit();
    buffer->waitUntilCompleted();
    ASSERT_EQ(buffer->status(), kStatusCompleted) << buffer->error();

    // BGRA order, 0.5 -> 128.
    const uint8_t bgra[8] = {0, 128, 255, 255, 0, 128, 255, 255};
    EXPECT_EQ(std::memcmp(cleared->Image(0, 0), bgra, 8), 0);
    uint32_t marker;
    std::memcpy(&marker, dontCare->Image(0, 0), 4);
    EXPECT_EQ(marker, kDontCareMarker);
    const uint8_t mean[4] = {88, 10, 128, 2}; // (350+2)/4, 41/4 rounded, 510/4 rounded, 7/4 rounded
    EXPECT_EQ(std::memcmp(resolved->Image(0, 0), mean, 4), 0);
    EXPECT_EQ(std::memcmp(msaa->Image(0, 0, 1), samples[1], 4), 0) << "store-and-resolve keeps the samples";
    float d;
    std::memcpy(&d, depth->Image(0, 0), 4);
    EXPECT_EQ(d, 0.25f);

    const auto commands = buffer->RecordedCommands();
    auto draw = std::find_if(commands.begin(), commands.end(), [](const RecordedCommand& c) { return c.name == "drawPrimitives"; });
    ASSERT_NE(draw, commands.end());
    ASSERT_EQ(draw->state.buffers[0].count(0u), 1u);
    EXPECT_EQ(draw->state.buffers[0].at(0).object.Get(), vertices.Get());
    EXPECT_EQ(draw->state.buffers[0].at(0).offset, 4u);
}

TEST_F(MetalHost, BlitsCopyByteExactAndMipsAreBoxFiltered)
{
    Ref<Texture> t = NewTexture(70, 4, 2, 1, 3);
    ASSERT_TRUE(t);
    // Level 0 rows: the 2x2 blocks average to (10,20,30,40) and (2,0,0,255).
    const uint8_t level0[2][16] = {{0, 20, 30, 40, 20, 20, 30, 40, 0, 0, 0, 255, 4, 0, 0, 255}, {10, 20, 30, 40, 20, 20, 30, 40, 2, 0, 0, 255, 2, 0, 0, 255}};
    ASSERT_TRUE(t->replaceRegion(0, 0, 4, 1, 0, 0, level0[0], 16));
    ASSERT_TRUE(t->replaceRegion(0, 1, 4, 1, 0, 0, level0[1], 16));
    Ref<Buffer> readback = NewShared(32);
    Ref<CommandBuffer> buffer = NewBuffer();
    Blit(*buffer, [&](BlitCommandEncoder& b) {
        b.generateMipmapsForTexture(t.Get());
        b.copyFromTextureToBuffer(t.Get(), 0, 1, 0, 0, 2, 1, readback.Get(), 0, 8);
        b.copyFromTextureToBuffer(t.Get(), 0, 0, 1, 1, 2, 1, readback.Get(), 16, 8);
    });
    buffer->commit();
    buffer->waitUntilCompleted();
    ASSERT_EQ(buffer->status(), kStatusCompleted) << buffer->error();
    const uint8_t* bytes = static_cast<const uint8_t*>(readback->contents());
    const uint8_t level1[8] = {13, 20, 30, 40, 2, 0, 0, 255}; // 50/4 rounds to 13, 8/4 = 2
    EXPECT_EQ(std::memcmp(bytes, level1, 8), 0);
    EXPECT_EQ(std::memcmp(bytes + 16, level0[1] + 4, 8), 0);
}

TEST_F(MetalHost, LibrariesReflectVertexInputsAndPatches)
{
    const std::string source = "struct In { float3 pos [[attribute(0)]]; uchar4 c [[attribute(2)]]; float4x4 m [[attribute(5)]]; };\n"
                               "vertex float4 plain(In v [[stage_in]]) { return 0; }\n"
                               "struct CP { half2 uv [[attribute(1)]]; };\n"
                               "struct P { float f [[attribute(3)]]; };\n"
                               "[[patch(quad, 4)]]\nvertex float4 domain(P p [[stage_in]], patch_control_point<CP> cp) { return 0; }\n";
    CompileOptions options;
    options.setFastMathEnabled(false);
    Ref<Library> library = Ref<Library>::Adopt(device->newLibraryWithSource(source, options, nullptr));
    ASSERT_TRUE(library);
    EXPECT_FALSE(library->FastMathEnabled());
    Ref<Function> plain = Ref<Function>::Adopt(library->newFunctionWithName("plain"));
    Ref<Function> domain = Ref<Function>::Adopt(library->newFunctionWithName("domain"));
    ASSERT_TRUE(plain && domain);
    EXPECT_EQ(plain->patchType(), 0u);
    EXPECT_EQ(plain->patchControlPointCount(), -1);
    const std::vector<VertexAttribute> inputs = plain->vertexAttributes();
    ASSERT_EQ(inputs.size(), 3u);
    // MTLDataType: float3 5, uchar4 52, float4x4 15.
    EXPECT_EQ(inputs[0].attributeIndex, 0u);
    EXPECT_EQ(inputs[0].attributeType, 5u);
    EXPECT_EQ(inputs[1].attributeIndex, 2u);
    EXPECT_EQ(inputs[1].attributeType, 52u);
    EXPECT_EQ(inputs[2].attributeType, 15u);
    EXPECT_TRUE(plain->stageInputAttributes().empty());

    EXPECT_EQ(domain->patchType(), 2u);
    EXPECT_EQ(domain->patchControlPointCount(), 4);
    EXPECT_TRUE(domain->vertexAttributes().empty());
    const std::vector<VertexAttribute> stage = domain->stageInputAttributes();
    ASSERT_EQ(stage.size(), 2u);
    EXPECT_TRUE(stage[0].isPatchControlPointData);
    EXPECT_EQ(stage[0].attributeType, 17u); // half2
    EXPECT_TRUE(stage[1].isPatchData);
    EXPECT_EQ(stage[1].attributeIndex, 3u);
}

// Offsets under the language's rules: float3 and float4 on 16, half2 on 4, a float4x4 on 16 and
// 64 long, an array of three floats 12 bytes; the size rounds up to the largest alignment.
TEST_F(MetalHost, LibrariesReflectBufferTextureAndSamplerArguments)
{
    const std::string source = "struct G { float a; float3 b; half2 c; float4x4 m; float d[3]; half e; };\n"
                               "struct In { float4 p [[attribute(0)]]; };\n"
                               "vertex float4 v(In i [[stage_in]], constant G& g [[buffer(2)]], device float* out [[buffer(5)]]) { return 0; }\n"
                               "fragment half4 f(float4 p [[position]], texture2d<half, access::sample> t [[texture(1)]], sampler s [[sampler(3)]],\n"
                               "    texturecube<float> c [[texture(4)]], texture2d_array<uint> a [[texture(6)]]) { return 0; }\n";
    Ref<Library> library = Ref<Library>::Adopt(device->newLibraryWithSource(source, nullptr));
    ASSERT_TRUE(library);
    Ref<Function> v = Ref<Function>::Adopt(library->newFunctionWithName("v"));
    Ref<Function> f = Ref<Function>::Adopt(library->newFunctionWithName("f"));
    ASSERT_TRUE(v && f);
    EXPECT_EQ(v->vertexAttributes().size(), 1u) << "the bracketed indices do not end the parameter list";
    const std::vector<FunctionArgument>& buffers = v->arguments();
    ASSERT_EQ(buffers.size(), 2u);
    EXPECT_EQ(buffers[0].name, "g");
    EXPECT_EQ(buffers[0].index, 2u);
    EXPECT_EQ(buffers[0].structName, "G");
    struct Expected
    {
        const char* name;
        uint32_t offset, dataType, arrayLength;
    };
    // a 0..4, b 16..32, c 32..36, m 48..112, d 112..124, e 124..126; size 128.
    const Expected members[] = {{"a", 0, 3, 0}, {"b", 16, 5, 0}, {"c", 32, 17, 0}, {"m", 48, 15, 0}, {"d", 112, 3, 3}, {"e", 124, 16, 0}};
    ASSERT_EQ(buffers[0].members.size(), std::size(members));
    for (size_t i = 0; i < std::size(members); ++i)
    {
        EXPECT_EQ(buffers[0].members[i].name, members[i].name);
        EXPECT_EQ(buffers[0].members[i].offset, members[i].offset) << members[i].name;
        EXPECT_EQ(buffers[0].members[i].dataType, members[i].dataType) << members[i].name;
        EXPECT_EQ(buffers[0].members[i].arrayLength, members[i].arrayLength) << members[i].name;
    }
    EXPECT_EQ(buffers[0].bufferDataSize, 128u);
    EXPECT_EQ(buffers[1].index, 5u);
    EXPECT_TRUE(buffers[1].members.empty()) << "a pointer to a scalar has no struct";

    const std::vector<FunctionArgument>& bindings = f->arguments();
    ASSERT_EQ(bindings.size(), 4u);
    EXPECT_EQ(bindings[0].type, FunctionArgument::kTexture);
    EXPECT_EQ(bindings[0].index, 1u);
    EXPECT_EQ(bindings[0].textureType, 2u);
    EXPECT_EQ(bindings[0].textureDataType, 16u);
    EXPECT_EQ(bindings[1].type, FunctionArgument::kSampler);
    EXPECT_EQ(bindings[1].name, "s");
    EXPECT_EQ(bindings[1].index, 3u);
    EXPECT_EQ(bindings[2].textureType, 5u);
    EXPECT_EQ(bindings[2].textureDataType, 3u);
    EXPECT_EQ(bindings[3].textureType, 3u);
    EXPECT_EQ(bindings[3].textureDataType, 33u);
}

// Reflection reads what a compile sees: members and parameters of failed groups are absent.
TEST_F(MetalHost, LibrariesReadOnlyTheLiveConditionalSections)
{
    // Comments are no declarations: the words in them name no function or member.
    const std::string body = "// a fragment of text(\n/* float4 hidden; vertex v( */\n#if defined(A) || (B && !defined(C))\n#define WIDE 1\n#endif\n"
                             "struct G {\n  float4 first;\n#ifdef WIDE\n  float4x4 wide;\n#elif defined(C)\n  float2 narrow;\n#else\n  float other;\n#endif\n  float4 last;\n};\n"
                             "fragment half4 f(constant G& g [[buffer(0)]]\n#ifndef WIDE\n  , texture2d<half> t [[texture(0)]]\n#endif\n) { return 0; }\n";
    struct Case
    {
        const char* defines;
        const char* middle; // "" none
        uint32_t lastOffset;
        size_t arguments;
    };
    const Case cases[] = {
        {"#define A\n", "wide", 80, 1},
        {"#define B 1\n", "wide", 80, 1},
        {"#define B 1\n#define C\n", "narrow", 32, 2},
        {"#define B 0\n", "other", 32, 2},
    };
    for (const Case& c : cases)
    {
        Ref<Library> library = Ref<Library>::Adopt(device->newLibraryWithSource(std::string(c.defines) + body, nullptr));
        ASSERT_TRUE(library) << c.defines;
        Ref<Function> f = Ref<Function>::Adopt(library->newFunctionWithName("f"));
        ASSERT_TRUE(f) << c.defines;
        EXPECT_EQ(library->newFunctionWithName("text"), nullptr);
        EXPECT_EQ(library->newFunctionWithName("v"), nullptr);
        ASSERT_EQ(f->arguments().size(), c.arguments) << c.defines;
        const std::vector<StructMember>& members = f->arguments()[0].members;
        ASSERT_EQ(members.size(), 3u) << c.defines;
        EXPECT_EQ(members[1].name, c.middle) << c.defines;
        EXPECT_EQ(members[2].offset, c.lastOffset) << c.defines;
    }
}

TEST_F(MetalHost, LibrariesKnowTheirFunctionsAndPipelinesCheckThem)
{
    std::string error;
    EXPECT_EQ(device->newLibraryWithSource("float helper(float x) { return x; }", &error), nullptr);
    EXPECT_FALSE(error.empty());
    Ref<Library> library = Ref<Library>::Adopt(device->newLibraryWithSource(
        "vertex Out vprog(In in [[stage_in]]) {}\nfragment float4 fshader (Out in) {}\nkernel void computeMain() {}\nfloat vertexish(int) {}", nullptr));
    ASSERT_TRUE(library);
    Ref<Function> vertex = Ref<Function>::Adopt(library->newFunctionWithName("vprog"));
    Ref<Function> fragment = Ref<Function>::Adopt(library->newFunctionWithName("fshader"));
    ASSERT_TRUE(vertex && fragment);
    EXPECT_EQ(vertex->functionType(), 1u);
    EXPECT_EQ(fragment->functionType(), 2u);
    EXPECT_EQ(library->newFunctionWithName("vertexish"), nullptr);

    RenderPipelineDescriptor d;
    d.vertexFunction = fragment; // the wrong kind
    d.colorAttachments[0].pixelFormat = 80;
    std::string description, reason;
    EXPECT_EQ(device->newRenderPipelineStateWithDescriptor(d, &description, &reason), nullptr);
    EXPECT_FALSE(description.empty() || reason.empty());
    d.vertexFunction = vertex;
    d.fragmentFunction = fragment;
    d.pipelineLabel = "Blit";
    Ref<RenderPipelineState> pipeline = Ref<RenderPipelineState>::Adopt(device->newRenderPipelineStateWithDescriptor(d, nullptr, nullptr));
    ASSERT_TRUE(pipeline);
    EXPECT_EQ(pipeline->colorPixelFormat(0), 80u);
    EXPECT_EQ(pipeline->label(), "Blit");

    // The pipeline and viewport a draw was recorded with; a viewport past the depth range is refused.
    Ref<Texture> target = NewTexture(80, 4, 4);
    RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target;
    Ref<CommandBuffer> buffer = NewBuffer();
    Ref<RenderCommandEncoder> encoder = Ref<RenderCommandEncoder>::Adopt(buffer->renderCommandEncoderWithDescriptor(pass));
    encoder->setRenderPipelineState(pipeline.Get());
    encoder->setViewport(1, 2, 3, 1, 0, 1);
    encoder->drawPrimitives(3, 0, 3, 1);
    encoder->setViewport(0, 0, 4, 4, 0, 2);
    encoder->endEncoding();
    const std::vector<RecordedCommand> commands = buffer->RecordedCommands();
    const auto draw = std::find_if(commands.begin(), commands.end(), [](const RecordedCommand& c) { return c.name == "drawPrimitives"; });
    ASSERT_NE(draw, commands.end());
    EXPECT_EQ(draw->state.pipelineState.Get(), pipeline.Get());
    EXPECT_EQ(draw->state.values.at("viewport.y"), 2);
    buffer->commit();
    buffer->waitUntilCompleted();
    EXPECT_EQ(buffer->status(), kStatusError);
}

TEST_F(MetalHost, ALayerHandsOutThreeDrawablesAndPresentsThemAfterTheirBuffer)
{
    Ref<MetalLayer> layer = Ref<MetalLayer>::Adopt(new MetalLayer());
    EXPECT_EQ(layer->nextDrawable(), nullptr); // no device yet
    layer->SetNextDrawableTimeout(std::chrono::milliseconds(0));
    layer->setDevice(device.Get());
    layer->setPixelFormat(80);
    layer->setDrawableSize(4, 2);
    Ref<Drawable> held[3];
    for (Ref<Drawable>& d : held)
    {
        d = Ref<Drawable>::Adopt(layer->nextDrawable());
        ASSERT_TRUE(d);
        EXPECT_EQ(d->texture()->width(), 4u);
    }
    EXPECT_EQ(layer->nextDrawable(), nullptr);
    std::vector<uint64_t> shown;
    std::mutex shownLock;
    layer->SetPresentedHandler([&](Drawable& d) {
        std::lock_guard<std::mutex> l(shownLock);
        shown.push_back(d.drawableID());
    });
    // Presented once its buffer ran; the drawable comes back when the shell lets go too.
    Ref<CommandBuffer> buffer = NewBuffer();
    buffer->presentDrawable(held[1].Get());
    const uint64_t id = held[1]->drawableID();
    held[1].Reset();
    EXPECT_EQ(layer->nextDrawable(), nullptr);
    buffer->commit();
    buffer->waitUntilCompleted();
    EXPECT_EQ(shown, (std::vector<uint64_t>{id}));
    EXPECT_EQ(layer->PresentedCount(), 1u);
    Ref<Drawable> again = Ref<Drawable>::Adopt(layer->nextDrawable());
    ASSERT_TRUE(again);
    EXPECT_NE(again->drawableID(), id);
}

// With all three out, the next drawable is the one the GPU's thread gives back once its buffer
// has presented it: the shell's frame waits for it rather than going without.
TEST_F(MetalHost, NextDrawableWaitsForOneToComeBackFromItsPresentation)
{
    Ref<MetalLayer> layer = Ref<MetalLayer>::Adopt(new MetalLayer());
    layer->setDevice(device.Get());
    layer->setDrawableSize(4, 2);
    layer->setAllowsNextDrawableTimeout(false);
    Ref<Drawable> held[3];
    for (Ref<Drawable>& d : held)
        d = Ref<Drawable>::Adopt(layer->nextDrawable());
    const uint64_t ids[2] = {held[0]->drawableID(), held[1]->drawableID()};
    Ref<Texture> textures[2] = {Ref<Texture>(held[0]->texture()), Ref<Texture>(held[1]->texture())};
    for (int k = 0; k < 2; ++k)
    {
        Ref<CommandBuffer> buffer = NewBuffer();
        buffer->presentDrawable(held[k].Get());
        held[k].Reset();
        buffer->commit();
        // No wait for the buffer: the worker may still be running it.
        Ref<Drawable> next = Ref<Drawable>::Adopt(layer->nextDrawable());
        ASSERT_TRUE(next) << k;
        EXPECT_GT(next->drawableID(), ids[1]) << k;
        EXPECT_EQ(next->texture(), textures[k].Get()) << k;
        held[k] = next;
    }
    EXPECT_EQ(layer->PresentedCount(), 2u);
}
} // namespace
