#include <algorithm>
#include <limits>
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/GfxReadbackRequest.h"
#include <cstring>
#include "Runtime/GfxDevice/metal/MetalCommandContext.h"
#include "Runtime/GfxDevice/metal/MetalTextureEntryPool.h"
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"

using namespace host::metal;

namespace
{
TEST(MetalTextureUploads, LevelsSmallerThanABlockAreDropped)
{
    struct Case
    {
        int32_t dimension, uploadFormat, size, given, expected;
    };
    const Case cases[] = {
        {2, 10, 256, 9, 7}, // 4x4 blocks lose 2x2 and 1x1
        {2, 4, 256, 9, 9},  // plain pixels keep every level
        {4, 33, 256, 9, 5}, // a PVRTC cube loses the four levels below 16x16
        {2, 33, 256, 9, 6}, // as 2D only the three below 8x8
        {2, 10, 4, 3, 1},   // never below one level
        {2, 4, 16, 12, 5},  // never more than the full chain
    };
    for (const Case& c : cases)
        EXPECT_EQ(MetalUploadMipCount(c.dimension, c.uploadFormat, c.size, c.size, 1, c.given), c.expected) << c.dimension << " " << c.uploadFormat << " " << c.given;
}

class MetalTexturesTest : public MetalDeviceTest
{
};

TEST_F(MetalTexturesTest, RGB24IsConvertedToFourBytesAPixel)
{
    ASSERT_TRUE(MakeDevice());
    // Two levels of 2x1 and 1x1: 6 bytes then 3.
    const uint8_t rgb[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (bool sRGB : {false, true})
    {
        const TextureID id = CreateTextureID();
        metal->UploadTextureImage(id, 2, 3, rgb, 0, 2, 1, 1, 2, sRGB, sizeof(rgb));
        Texture* texture = metal->GetTextureForId(id);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->pixelFormat(), sRGB ? 71u : 70u);
        EXPECT_EQ(texture->mipmapLevelCount(), 2u);
        uint8_t top[8] = {}, bottom[4] = {};
        ASSERT_TRUE(texture->getBytes(top, 8, 0, 0, 2, 1, 0, 0));
        ASSERT_TRUE(texture->getBytes(bottom, 4, 0, 0, 1, 1, 1, 0));
        EXPECT_EQ(std::vector<uint8_t>(top, top + 8), (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
        EXPECT_EQ(std::vector<uint8_t>(bottom, bottom + 4), (std::vector<uint8_t>{7, 8, 9, 255}));
        metal->SetTextureName(id, "Tiles");
        EXPECT_EQ(texture->label(), "Tiles");
        if (!sRGB)
        {
            TextureDescriptor d;
            d.textureType = kTextureType2DMultisample;
            d.width = d.height = 4;
            d.sampleCount = 4;
            Ref<Texture> msaa = Ref<Texture>::Adopt(Gpu().newTextureWithDescriptor(d));
            ASSERT_TRUE(msaa);
            const TextureID target = CreateTextureID();
            metal->SetTextureForId(target, msaa.Get());
            metal->SetTextureName(target, "Target");
            EXPECT_EQ(msaa->label(), "Target MSAA");
            metal->DeleteTexture(target);
        }
        metal->DeleteTexture(id);
        EXPECT_EQ(metal->GetTextureForId(id), nullptr);
    }
}

TEST_F(MetalTexturesTest, ReuploadMakesANewTextureAndKeepsTheSamplerSettings)
{
    ASSERT_TRUE(MakeDevice());
    const TextureID id = CreateTextureID();
    const uint8_t pixels[16] = {};
    GfxTextureUpload u;
    u.format = kFormatR8G8B8A8_UNorm;
    u.width = u.height = 2;
    u.data = pixels;
    u.size = sizeof(pixels);
    metal->UploadTexture2D(id, u);
    Texture* first = metal->GetTextureForId(id);
    ASSERT_NE(first, nullptr);
    GfxTextureSettings settings;
    settings.filterMode = 2;
    metal->SetTextureParams(id, 2, &settings);
    metal->UploadTexture2D(id, u);
    EXPECT_NE(metal->GetTextureForId(id), first);
    EXPECT_EQ(metal->FindTextureEntry(id)->sampler.filterMode, 2);
    u.width = 0;
    metal->UploadTexture2D(id, u); // nothing to upload: the texture stays
    EXPECT_NE(metal->GetTextureForId(id), nullptr);
}

TEST_F(MetalTexturesTest, SubDataWritesOneLevelAndRefusesWhatDoesNotFit)
{
    ASSERT_TRUE(MakeDevice());
    const TextureID id = CreateTextureID();
    std::vector<uint8_t> chain(size_t(8 * 8 + 4 * 4 + 2 * 2 + 1) * 4, 0x11);
    metal->UploadTextureImage(id, 2, 4, chain.data(), 0, 8, 8, 1, 4, false, chain.size());
    Texture* texture = metal->GetTextureForId(id);
    ASSERT_NE(texture, nullptr);
    const uint8_t red[4] = {255, 0, 0, 255};
    GfxTextureUpload u;
    u.format = kFormatR8G8B8A8_UNorm;
    u.data = red;
    u.size = sizeof(red);
    u.mip = 2;
    metal->UploadTextureSubData2D(id, u, RectInt{1, 0, 1, 1});
    uint8_t level2[16], level1[64];
    ASSERT_TRUE(texture->getBytes(level2, 8, 0, 0, 2, 2, 2, 0));
    ASSERT_TRUE(texture->getBytes(level1, 16, 0, 0, 4, 4, 1, 0));
    EXPECT_EQ(std::vector<uint8_t>(level2 + 4, level2 + 8), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(level2[0], 0x11);
    EXPECT_TRUE(std::all_of(std::begin(level1), std::end(level1), [](uint8_t v) { return v == 0x11; }));

    // Level 4 does not exist, the region runs off level 2, the data is short of the region, a
    // region whose right and bottom edges lie past the int32 range.
    struct Refused
    {
        int32_t mip;
        RectInt region;
        uint64_t size;
    };
    const int32_t far = std::numeric_limits<int32_t>::max() - 1;
    const Refused refused[] = {{4, {0, 0, 1, 1}, 4}, {2, {1, 1, 2, 1}, 8}, {0, {0, 0, 2, 2}, 4}, {0, {far, 0, 4, 1}, 16}, {0, {0, far, 1, 4}, 16}};
    for (const Refused& r : refused)
    {
        u.mip = r.mip;
        u.size = r.size;
        metal->UploadTextureSubData2D(id, u, r.region);
    }
    const std::vector<std::string> texts = ConsoleTexts();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("Metal: UploadTextureSubData2D", 0) == 0; }), 5);
    ASSERT_TRUE(texture->getBytes(level2, 8, 0, 0, 2, 2, 2, 0));
    EXPECT_EQ(level2[12], 0x11);
}
} // namespace

namespace
{
TEST_F(MetalTexturesTest, AHandedOutTextureIsMirroredAfterTheNextRenderEncoder)
{
    ASSERT_TRUE(MakeDevice());
    const TextureID id = CreateTextureID();
    std::vector<uint8_t> pixels(4 * 4 * 4, 0x20);
    metal->UploadTextureImage(id, 2, 4, pixels.data(), 0, 4, 4, 1, 1, false, pixels.size());
    auto* handed = static_cast<Texture*>(metal->GetNativeTexturePointer(id));
    ASSERT_NE(handed, nullptr);
    EXPECT_EQ(metal->GetNativeTexturePointer(id), handed);

    // Same shape: the outside keeps its texture, which gets the new pixels once an encoder ends.
    std::fill(pixels.begin(), pixels.end(), 0x90);
    metal->UploadTextureImage(id, 2, 4, pixels.data(), 0, 4, 4, 1, 1, false, pixels.size());
    EXPECT_NE(metal->GetTextureForId(id), handed);
    EXPECT_EQ(metal->GetNativeTexturePointer(id), handed);
    EXPECT_EQ(handed->RetainCount(), 1) << "the handed-out table alone keeps it";
    Ref<RenderPassDescriptor> pass = Ref<RenderPassDescriptor>::Adopt(new RenderPassDescriptor());
    BeginRenderEncoder(metal->GetContext(), pass.Get());
    EndRenderEncoder(metal->GetContext());
    metal->FlushCommandsAndWait(WaitCompleted);
    uint8_t texel[4] = {};
    ASSERT_TRUE(handed->getBytes(texel, 4, 3, 3, 1, 1, 0, 0));
    EXPECT_EQ(std::vector<uint8_t>(texel, texel + 4), (std::vector<uint8_t>(4, 0x90)));

    // Another shape detaches it, with the warning; the next request hands out the new one. A
    // reader still holding the table from before keeps finding the id until two frame ends.
    TriggerEndOfFrameCallbacks();
    TriggerEndOfFrameCallbacks();
    const auto* before = metal->GetHandedOutTextures().CurrentTable();
    std::vector<uint8_t> larger(8 * 8 * 4, 0x33);
    metal->UploadTextureImage(id, 2, 4, larger.data(), 0, 8, 8, 1, 1, false, larger.size());
    EXPECT_EQ(metal->GetHandedOutTextures().Find(id), nullptr);
    EXPECT_NE(metal->GetHandedOutTextures().CurrentTable(), before);
    TriggerEndOfFrameCallbacks();
    EXPECT_NE(before->find(id), before->end());
    TriggerEndOfFrameCallbacks(); // frees the table the reader held
    const std::vector<std::string> texts = ConsoleTexts();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("You are reformatting texture, after you got pointer to it", 0) == 0; }), 1);
    EXPECT_EQ(metal->GetNativeTexturePointer(id), metal->GetTextureForId(id));
    EXPECT_NE(metal->GetNativeTexturePointer(id), handed);
}

TEST(MetalTextureEntryPoolTest, BlocksOf255ReuseFreedEntries)
{
    MetalTextureEntryPool pool;
    std::vector<MetalTextureEntry*> taken;
    for (int32_t i = 0; i < 256; ++i)
        taken.push_back(pool.Allocate());
    EXPECT_EQ(pool.BlockCount(), 2);
    EXPECT_EQ(pool.FreeCount(), 254);
    // A freed entry of the first block comes back zeroed before the second block is used up.
    taken[7]->handedOut = 1;
    pool.Free(taken[7]);
    pool.Free(taken[3]);
    MetalTextureEntry* again = pool.Allocate();
    EXPECT_EQ(again == taken[3] || again == taken[7], false) << "the current block (the second) is used while it has room";
    for (int32_t i = 0; i < 253; ++i)
        pool.Allocate();
    EXPECT_EQ(pool.BlockCount(), 2);
    MetalTextureEntry* reused = pool.Allocate();
    EXPECT_TRUE(reused == taken[3] || reused == taken[7]);
    EXPECT_EQ(reused->handedOut, 0);
    EXPECT_FALSE(reused->texture);
    EXPECT_EQ(pool.FreeCount(), 1);
}

TEST_F(MetalTexturesTest, EntriesLiveInTheTextureIdTable)
{
    ASSERT_TRUE(MakeDevice());
    const TextureID id = CreateTextureID();
    TextureDescriptor d;
    d.width = d.height = 4;
    d.mipmapLevelCount = 3;
    Ref<Texture> native = Ref<Texture>::Adopt(Gpu().newTextureWithDescriptor(d));
    metal->RegisterNativeTexture(id, native.Get(), 2); // a 2D texture
    EXPECT_EQ(LookupResource(id), metal->FindTextureEntry(id));
    EXPECT_EQ(metal->GetTextureForId(id), native.Get());
    metal->UnregisterNativeTexture(id);
    EXPECT_EQ(LookupResource(id), nullptr);
    EXPECT_EQ(metal->GetTextureForId(id), nullptr);
    // An id past the table is reported and ignored.
    metal->SetTextureForId(TextureID{1048576}, native.Get());
    EXPECT_EQ(metal->GetTextureForId(TextureID{1048576}), nullptr);
    EXPECT_TRUE(ConsoleStartsWith("Resource ID out of range in GetResource: 1048576 (max is 1048575)"));
}

class MetalTextureCopiesTest : public MetalDeviceTest
{
protected:
    TextureID Make(uint32_t format, uint32_t size, uint32_t levels = 1, uint8_t fill = 0)
    {
        TextureDescriptor d;
        d.pixelFormat = format;
        d.width = d.height = size;
        d.mipmapLevelCount = levels;
        d.storageMode = kStorageModeShared;
        Ref<Texture> t = Ref<Texture>::Adopt(Gpu().newTextureWithDescriptor(d));
        for (uint32_t m = 0; m < levels; ++m)
            std::memset(t->Image(m, 0), fill + m, t->ImageBytes(m));
        const TextureID id = CreateTextureID();
        metal->SetTextureForId(id, t.Get());
        return id;
    }
    std::vector<RecordedCommand> Run()
    {
        Ref<CommandBuffer> buffer = metal->GetContext().currentCommandBuffer;
        metal->FlushCommandsAndWait(WaitCompleted);
        return buffer ? buffer->RecordedCommands() : std::vector<RecordedCommand>{};
    }
};

TEST_F(MetalTextureCopiesTest, CopiesGoByBlitByDrawOrNotAtAll)
{
    ASSERT_TRUE(MakeDevice());
    // The same format: every level by blit, byte-exact.
    const TextureID a = Make(70, 4, 3, 10), b = Make(70, 4, 3, 0);
    metal->CopyTexture(a, b);
    Run();
    Texture* tb = metal->GetTextureForId(b);
    for (uint32_t m = 0; m < 3; ++m)
        EXPECT_EQ(tb->Image(m, 0)[0], 10 + m) << m;

    // A region lands at its place in the destination level only.
    const TextureID c = Make(70, 4, 1, 0);
    GfxTextureRegion r;
    r.sourceX = 1;
    r.width = r.height = 1;
    r.destinationX = 3;
    r.destinationY = 2;
    metal->CopyTextureRegion(a, c, r);
    Run();
    const uint8_t* image = metal->GetTextureForId(c)->Image(0, 0);
    EXPECT_EQ(image[(2 * 4 + 3) * 4], 10);
    EXPECT_EQ(image[(2 * 4 + 2) * 4], 0);
    r.destinationX = 4; // off the destination
    metal->CopyTextureRegion(a, c, r);
    EXPECT_TRUE(ConsoleStartsWith("Metal: CopyTexture region outside the texture; nothing copied"));

    // RGBA8 into BGRA8 (both renderable): drawn with the final blit.
    const TextureID bgra = Make(80, 4);
    metal->CopyTexture(a, bgra);
    const std::vector<RecordedCommand> drawn = Run();
    const auto draw = std::find_if(drawn.begin(), drawn.end(), [](const RecordedCommand& rc) { return rc.name == "drawIndexedPrimitives"; });
    ASSERT_NE(draw, drawn.end());
    EXPECT_EQ(draw->state.pipelineState->label(), "Final Blit");

    // A PVRTC subregion is refused with its message.
    const TextureID pvrtc = Make(164, 8), other = Make(164, 8);
    GfxTextureRegion sub;
    sub.sourceX = 4;
    sub.width = sub.height = 4;
    metal->CopyTextureRegion(pvrtc, other, sub);
    EXPECT_TRUE(ConsoleStartsWith("Metal: CopyTexture cannot be used with a subregion of a texture that has a PVRTC pixel format"));
}

TEST_F(MetalTextureCopiesTest, GenerateMipsBoxFiltersTheLevels)
{
    ASSERT_TRUE(MakeDevice());
    const TextureID id = Make(70, 2, 2, 0);
    uint8_t* top = metal->GetTextureForId(id)->Image(0, 0);
    const uint8_t four[16] = {0, 0, 0, 0, 40, 40, 40, 40, 80, 80, 80, 80, 120, 120, 120, 120};
    std::memcpy(top, four, 16);
    metal->GenerateMips(id);
    Run();
    EXPECT_EQ(metal->GetTextureForId(id)->Image(1, 0)[0], 60);
}
} // namespace

namespace
{
TEST_F(MetalTexturesTest, AsyncReadbackOfABufferRangeAndOfCubeFaces)
{
    ASSERT_TRUE(MakeDevice());
    std::vector<uint8_t> bytes(512);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    GfxBuffer* buffer = MakeComputeBuffer(*metal, 91, bytes.data(), uint32_t(bytes.size()));

    std::vector<uint8_t> out(256, 0);
    GfxReadbackRequest request;
    request.sourceID = 91;
    request.destination = out.data();
    request.x = 64;
    request.width = 256;
    request.height = request.depth = 1;
    GfxAsyncReadbackData* data = metal->CreateAsyncReadbackData();
    metal->RequestAsyncReadbackData(data, &request);
    metal->UpdateAsyncReadbackData(data, true);
    EXPECT_EQ(data->status, 0);
    EXPECT_EQ(out, std::vector<uint8_t>(bytes.begin() + 64, bytes.begin() + 320));

    // Refused requests keep "no result", and waiting on them ends at once.
    struct Refusal
    {
        void* destination;
        uint32_t x, width;
    };
    for (const Refusal& r : {Refusal{nullptr, 0, 16}, Refusal{out.data(), 300, 256}, Refusal{out.data(), 0, 0}})
    {
        request.destination = r.destination;
        request.x = r.x;
        request.width = r.width;
        metal->RequestAsyncReadbackData(data, &request);
        metal->UpdateAsyncReadbackData(data, true);
        EXPECT_EQ(data->status, GfxAsyncReadbackData::kNoResult) << r.x << " " << r.width;
    }
    metal->DeleteAsyncReadbackData(data);
    metal->DeleteBuffer(buffer);

    // A 4x4 cube whose face f holds the byte 10 f; faces 2 to 4 read as RGBA.
    std::vector<uint8_t> faces(6 * 64);
    for (size_t f = 0; f < 6; ++f)
        std::fill(faces.begin() + long(f * 64), faces.begin() + long(f * 64 + 64), uint8_t(10 * f));
    const TextureID cube = CreateTextureID();
    metal->UploadTextureImage(cube, 4, 4, faces.data(), 64, 4, 4, 1, 1, false, faces.size());
    std::vector<uint8_t> pixels(3 * 64, 0);
    GfxReadbackRequest faceRequest;
    faceRequest.sourceID = uint32_t(cube.m_ID);
    faceRequest.destination = pixels.data();
    faceRequest.graphicsFormat = kFormatR8G8B8A8_UNorm;
    faceRequest.kind = 3;
    faceRequest.z = 2;
    faceRequest.width = faceRequest.height = 4;
    faceRequest.depth = 3;
    EnsureCommandBuffer(metal->GetContext());
    Ref<CommandBuffer> recorded = metal->GetContext().currentCommandBuffer;
    ASSERT_TRUE(recorded);
    data = metal->CreateAsyncReadbackData();
    metal->RequestAsyncReadbackData(data, &faceRequest);
    metal->UpdateAsyncReadbackData(data, true);
    EXPECT_EQ(data->status, 0);
    for (size_t s = 0; s < 3; ++s)
        EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + long(s * 64), pixels.begin() + long(s * 64 + 64)), std::vector<uint8_t>(64, uint8_t(10 * (s + 2)))) << s;
    size_t copies = 0;
    for (const RecordedCommand& c : recorded->RecordedCommands())
        copies += c.name == "copyFromTextureToBuffer" ? 1 : 0;
    EXPECT_EQ(copies, 3u);
    faceRequest.z = 4; // faces 4 to 6: one past the last
    metal->RequestAsyncReadbackData(data, &faceRequest);
    EXPECT_EQ(data->status, GfxAsyncReadbackData::kNoResult);
    metal->DeleteAsyncReadbackData(data);
}
} // namespace

namespace
{
// A 4x4x4 RGBA8 volume with two levels; texel (x, y) of plane p at level l holds the byte
// 100 l + 10 p + 4 y + x in every channel.
// A readback whose command buffer fails ends with no result and leaves the destination alone.
TEST_F(MetalTexturesTest, AReadbackOnAFailedCommandBufferHasNoResult)
{
    ASSERT_TRUE(MakeDevice());
    std::vector<uint8_t> bytes(64, 9);
    GfxBuffer* buffer = MakeComputeBuffer(*metal, 92, bytes.data(), uint32_t(bytes.size()));
    const TextureID id = CreateTextureID();
    std::vector<uint8_t> texels(4 * 4 * 4, 7);
    metal->UploadTextureImage(id, 2, 4, texels.data(), 0, 4, 4, 1, 1, false, texels.size());
    metal->FlushCommandsAndWait(WaitCompleted);

    std::vector<uint8_t> out(64, 0);
    GfxReadbackRequest fromBuffer;
    fromBuffer.sourceID = 92;
    fromBuffer.destination = out.data();
    fromBuffer.width = 64;
    fromBuffer.height = fromBuffer.depth = 1;
    GfxReadbackRequest fromTexture;
    fromTexture.sourceID = uint32_t(id.m_ID);
    fromTexture.destination = out.data();
    fromTexture.graphicsFormat = kFormatR8G8B8A8_UNorm;
    fromTexture.kind = 1;
    fromTexture.width = fromTexture.height = 4;
    fromTexture.depth = 1;
    // Both read when nothing fails.
    for (GfxReadbackRequest* request : {&fromBuffer, &fromTexture})
    {
        GfxAsyncReadbackData* data = metal->CreateAsyncReadbackData();
        metal->RequestAsyncReadbackData(data, request);
        metal->UpdateAsyncReadbackData(data, true);
        EXPECT_EQ(data->status, 0) << request->sourceID;
        EXPECT_EQ(out, std::vector<uint8_t>(64, request == &fromBuffer ? 9 : 7)) << request->sourceID;
        metal->DeleteAsyncReadbackData(data);
    }
    std::fill(out.begin(), out.end(), uint8_t(0));
    for (GfxReadbackRequest* request : {&fromBuffer, &fromTexture})
    {
        GfxAsyncReadbackData* data = metal->CreateAsyncReadbackData();
        Gpu().Worker().FailNextBuffer("readback lost");
        metal->RequestAsyncReadbackData(data, request);
        metal->UpdateAsyncReadbackData(data, true);
        Gpu().Worker().Drain();
        EXPECT_EQ(data->status, GfxAsyncReadbackData::kNoResult) << request->sourceID;
        EXPECT_EQ(out, std::vector<uint8_t>(64, 0)) << request->sourceID;
        metal->DeleteAsyncReadbackData(data);
    }
    metal->DeleteBuffer(buffer);
}

TEST_F(MetalTexturesTest, AsyncReadbackOfAVolumeCopiesItsPlanesInOneBox)
{
    ASSERT_TRUE(MakeDevice());
    TextureDescriptor d;
    d.textureType = kTextureType3D;
    d.pixelFormat = 70;
    d.width = d.height = d.depth = 4;
    d.mipmapLevelCount = 2;
    d.storageMode = kStorageModeShared;
    Ref<Texture> volume = Ref<Texture>::Adopt(Gpu().newTextureWithDescriptor(d));
    ASSERT_TRUE(volume);
    const auto texel = [](uint32_t level, uint32_t plane, uint32_t x, uint32_t y) { return uint8_t(100 * level + 10 * plane + 4 * y + x); };
    for (uint32_t level = 0; level < 2; ++level)
        for (uint32_t plane = 0; plane < volume->LevelDepth(level); ++plane)
            for (uint32_t y = 0; y < volume->LevelHeight(level); ++y)
                for (uint32_t x = 0; x < volume->LevelWidth(level); ++x)
                    std::memset(volume->Image(level, plane) + y * volume->RowBytes(level) + x * 4, texel(level, plane, x, y), 4);
    const TextureID id = CreateTextureID();
    metal->SetTextureForId(id, volume.Get());

    struct Case
    {
        uint32_t level, x, y, z, width, height, depth;
        bool accepted;
    };
    const Case cases[] = {
        {0, 1, 1, 1, 2, 3, 3, true},  // planes 1 to 3
        {1, 0, 0, 1, 2, 2, 1, true},  // level 1 has two planes
        {1, 0, 0, 1, 2, 2, 2, false}, // depth checked against half the depth
        {0, 0, 0, 0, 4, 4, 5, false},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> out(size_t(c.width) * c.height * c.depth * 4, 0xEE);
        GfxReadbackRequest request;
        request.sourceID = uint32_t(id.m_ID);
        request.destination = out.data();
        request.graphicsFormat = kFormatR8G8B8A8_UNorm;
        request.kind = 2;
        request.mipIndex = c.level;
        request.x = c.x;
        request.y = c.y;
        request.z = c.z;
        request.width = c.width;
        request.height = c.height;
        request.depth = c.depth;
        EnsureCommandBuffer(metal->GetContext());
        Ref<CommandBuffer> recorded = metal->GetContext().currentCommandBuffer;
        GfxAsyncReadbackData* data = metal->CreateAsyncReadbackData();
        metal->RequestAsyncReadbackData(data, &request);
        metal->UpdateAsyncReadbackData(data, true);
        if (!c.accepted)
        {
            EXPECT_EQ(data->status, GfxAsyncReadbackData::kNoResult) << c.level << " " << c.depth;
            metal->DeleteAsyncReadbackData(data);
            continue;
        }
        EXPECT_EQ(data->status, 0) << c.level << " " << c.z;
        std::vector<uint8_t> expected;
        for (uint32_t p = 0; p < c.depth; ++p)
            for (uint32_t y = 0; y < c.height; ++y)
                for (uint32_t x = 0; x < c.width; ++x)
                    expected.insert(expected.end(), 4, texel(c.level, c.z + p, c.x + x, c.y + y));
        EXPECT_EQ(out, expected) << c.level << " " << c.z;
        const std::vector<RecordedCommand> commands = recorded->RecordedCommands();
        const std::vector<const RecordedCommand*> copies = AllCommands(commands, "copyFromTextureToBuffer");
        ASSERT_EQ(copies.size(), 1u);
        // Origin z and the box's depth, planes one row-set apart.
        EXPECT_EQ(copies[0]->args[8], c.z);
        EXPECT_EQ(copies[0]->args[9], c.depth);
        EXPECT_EQ(copies[0]->args[10], int64_t(c.width) * 4 * c.height);
        metal->DeleteAsyncReadbackData(data);
    }
    metal->DeleteTexture(id);
}
} // namespace
