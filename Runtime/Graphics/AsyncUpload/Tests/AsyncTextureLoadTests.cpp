#include <cstring>
#include <fstream>
#include <optional>
#include "Runtime/GfxDevice/opengles/FunctionTableGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GfxDeviceOnMesaTest.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Graphics/AsyncUpload/AsyncTextureLoad.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/Tests/CrunchTestFile.h"
#include "Runtime/Graphics/TextureClasses/ArrayTextures.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Graphics/TextureClasses/Texture3D.h"
#include "Runtime/Graphics/TextureClasses/TextureImageDecode.h"
#include "Runtime/Graphics/TextureClasses/Tests/TextureTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/HandLaidBytes.h"
#include "Tests/Fixtures/TemporaryFolder.h"

namespace
{
// The file system and read thread the player runs, a texture of the current device, and its
// side files.
struct StreamedTextureScene
{
    TemporaryFolder folder{"async-texture"};
    Texture2D* texture = nullptr;
    std::vector<std::string> sideFiles;

    void Start()
    {
        CreateFileSystem();
        ExecuteRuntimeInitializations();
        if (GetAsyncReadManager() == nullptr)
            AsyncReadManager::Create();
        texture = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
    }
    void Stop()
    {
        if (texture != nullptr)
            DeleteObjectInternal(texture);
        // The read thread's open files belong to the file system going next.
        for (const std::string& path : sideFiles)
            GetAsyncReadManager()->CloseCachedFile(path.c_str());
        DestroyFileSystem();
    }
    std::string SideFile(const std::vector<uint8_t>& bytes)
    {
        const std::string path = (folder.Path() / "sharedassets0.assets.resS").string();
        sideFiles.push_back(path);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    // A non-readable streamed texture record, its pixels at `offset` in `path`.
    void LoadStreamed(uint32_t width, uint32_t height, TextureFormat format, uint32_t imageSize, const std::string& path, uint32_t offset, uint32_t mips = 1)
    {
        HandLaidBytes b;
        b.Text("bricks").U32(4).U8(0).Align();
        b.U32(width).U32(height).U32(imageSize).U32(format).U32(mips);
        b.U8(0).U8(0).Align().U32(0).Align();
        b.U32(1).U32(2);
        b.U32(1).U32(1).U32(0).U32(0).U32(0).U32(0);
        b.U32(0).U32(0);
        b.U32(0); // no pixels in the file itself
        b.U32(offset).U32(imageSize).Text(path.c_str());
        ASSERT_EQ(ReadDirectBytes(*texture, b.data.data(), b.data.size()), b.data.size());
        texture->InitAfterLoadOnLoadingThread();
        texture->InitAfterLoad(0);
    }
    static std::vector<uint8_t> Ramp(size_t size, int seed)
    {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i)
            bytes[i] = uint8_t(seed + i * 7);
        return bytes;
    }
};

// The scene on the recording device.
class AsyncTextureLoadTest : public TextureDeviceTest, protected StreamedTextureScene
{
protected:
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        device.KeepUploadBytes(true);
        device.Caps().maxTextureSize = 4096;
        Start();
    }
    void TearDown() override
    {
        Stop();
        TextureDeviceTest::TearDown();
    }
    std::string Main() const { return "tex" + std::to_string(texture->GetTextureID().m_ID); }
};
} // namespace

TEST_F(AsyncTextureLoadTest, StreamedPixelsReachTheDeviceFromTheSideFile)
{
    std::vector<uint8_t> file = Ramp(100, 1);
    const std::vector<uint8_t> pixels = Ramp(64, 9);
    file.insert(file.end(), pixels.begin(), pixels.end());
    LoadStreamed(4, 4, kTexFormatRGBA32, 64, SideFile(file), 100);
    EXPECT_EQ(device.UploadedBytes(texture->GetTextureID()), pixels);
    EXPECT_EQ(device.Table({"UploadTexture2D", "SetTextureName"}),
              (std::vector<std::string>{"UploadTexture2D(" + Main() + ", {dim 2 4x4 fmt " + std::to_string(GetGraphicsFormat(kTexFormatRGBA32, false)) +
                                            " mips 1 size 64 flags 1 usage 0})",
                                        "SetTextureName(" + Main() + ", \"bricks\")"}));
    EXPECT_TRUE(texture->IsAsyncUploadDone());
    EXPECT_EQ(texture->GetImageData(), nullptr);
}

TEST_F(AsyncTextureLoadTest, MissingAndTruncatedSideFilesAreReportedWithoutUpload)
{
    struct Case
    {
        const char* what;
        bool exists;
        size_t fileSize;
    } cases[] = {{"missing", false, 0}, {"truncated", true, 40}};
    for (const Case& c : cases)
    {
        const std::string path = c.exists ? SideFile(Ramp(c.fileSize, 3)) : (folder.Path() / "absent.resS").string();
        sideFiles.push_back(path);
        ScopedLogCapture log;
        device.ClearLog();
        LoadStreamed(4, 4, kTexFormatRGBA32, 64, path, 0);
        EXPECT_EQ(log.Count("async texture load: failed to load bricks from " + path), 1) << c.what;
        EXPECT_EQ(device.Count("UploadTexture2D"), 0) << c.what;
        EXPECT_TRUE(texture->IsAsyncUploadDone()) << c.what << ": waiters do not hang";
    }
}

// A record whose sizes do not hold their chain is refused with its line and never sizes a read
// of its side file from them: 76 mips of a 4 x 4 texture; 184 of a 4 x 0 one of no format.
TEST_F(AsyncTextureLoadTest, ARecordWithDamagedSizesReadsNothingFromItsSideFile)
{
    const struct
    {
        uint32_t width, height;
        TextureFormat format;
        uint32_t imageSize, mips;
    } cases[] = {{4, 4, kTexFormatRGBA32, 64, 76}, {4, 0, TextureFormat(255), 0, 184}};
    const std::string path = SideFile(Ramp(64, 1));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mips);
        ScopedLogCapture log;
        device.ClearLog();
        LoadStreamed(c.width, c.height, c.format, c.imageSize, path, 0, c.mips);
        EXPECT_EQ(log.Count("Texture 'bricks' has damaged pixel data"), 1);
        EXPECT_TRUE(texture->GetAsyncUploadHandle().IsNull());
        EXPECT_EQ(log.Count("async texture load"), 0);
        EXPECT_EQ(device.Count("UploadTexture2D"), 0);
    }
}

TEST_F(AsyncTextureLoadTest, NonPowerOfTwoLoadsFillTheConvertedAndPaddedImages)
{
    device.Caps().npotSupport = 0;
    const std::vector<uint8_t> pixels = Ramp(3 * 2 * 4, 5);
    LoadStreamed(3, 2, kTexFormatRGBA32, 24, SideFile(pixels), 0);
    ASSERT_TRUE(texture->HasUnscaledTexture());
    const TextureID second = texture->GetUnscaledTextureID();
    EXPECT_EQ(device.UploadedBytes(texture->GetTextureID()).size(), 32u) << "the 4 x 2 converted copy";
    std::vector<uint8_t> padded;
    for (int y = 0; y < 2; ++y)
    {
        padded.insert(padded.end(), pixels.begin() + y * 12, pixels.begin() + y * 12 + 12);
        padded.insert(padded.end(), 4, 0);
    }
    const std::vector<uint8_t>& uploaded = device.UploadedBytes(second);
    ASSERT_EQ(uploaded.size(), padded.size());
    for (int y = 0; y < 2; ++y)
        EXPECT_TRUE(std::equal(padded.begin() + y * 16, padded.begin() + y * 16 + 12, uploaded.begin() + y * 16)) << "row " << y;
    EXPECT_EQ(texture->GetGPUWidth(), 4);
}

// On a device without non-power-of-two sides the images are made from the stored chain: 64
// crunched bytes of a 1028 x 16384 texture are no chain of its blocks, and nothing is read past
// them.
TEST_F(AsyncTextureLoadTest, ConvertingBytesThatAreNoChainUploadsNothing)
{
    device.Caps().npotSupport = 0;
    ScopedLogCapture log;
    LoadStreamed(1028, 16384, kTexFormatETC2_RGBA8Crunched, 64, SideFile(Ramp(164, 2)), 100);
    EXPECT_EQ(log.Count("AsyncResourceUpload failed."), 1);
    EXPECT_EQ(device.Count("UploadTexture2D"), 0);
}

TEST_F(AsyncTextureLoadTest, DecrunchedLevelsReachTheDeviceInTheirUnpackedFormat)
{
    const std::vector<uint8_t> file = crunchtest::MakeFile(10, 3, 1, 16, 16, 8);
    ScopedLogCapture log;
    LoadStreamed(16, 16, kTexFormatETC_RGB4Crunched, uint32_t(file.size()), SideFile(file), 0, 3);
    EXPECT_EQ(log.Count("DoDeCruncherJob failed."), 0);
    EXPECT_EQ(device.Table({"UploadTexture2D"}),
              (std::vector<std::string>{"UploadTexture2D(" + Main() + ", {dim 2 16x16 fmt " + std::to_string(GetGraphicsFormat(kTexFormatETC_RGB4, false)) +
                                        " mips 3 size 184 flags 1 usage 0})"}));
    // The three stored levels lead the chain: 16 x 16, 8 x 8 and 4 x 4 blocks.
    std::vector<uint8_t> stored = crunchtest::Fill(128, 0, 0);
    for (const std::vector<uint8_t>& level : {crunchtest::Fill(32, 1, 0), crunchtest::Fill(8, 2, 0)})
        stored.insert(stored.end(), level.begin(), level.end());
    const std::vector<uint8_t>& uploaded = device.UploadedBytes(texture->GetTextureID());
    ASSERT_EQ(uploaded.size(), 184u);
    EXPECT_EQ(std::vector<uint8_t>(uploaded.begin(), uploaded.begin() + 168), stored);
}

TEST_F(AsyncTextureLoadTest, FailedDecrunchingUploadsNothing)
{
    ScopedLogCapture log;
    LoadStreamed(16, 16, kTexFormatDXT1Crunched, 64, SideFile(Ramp(64, 2)), 0);
    EXPECT_EQ(log.Count("DoDeCruncherJob failed."), 1);
    EXPECT_EQ(log.Count("AsyncResourceUpload failed."), 1);
    EXPECT_EQ(device.Count("UploadTexture2D"), 0);
}

// The pool is made once per process with 32 records: CTest runs this case in a process of its own.
TEST_F(AsyncTextureLoadTest, ThirtyThreeLoadsAllocateOneRequestThatStaysPooled)
{
    const std::string path = SideFile(Ramp(64, 4));
    std::vector<Texture2D*> textures;
    const int32_t before = AsyncTextureLoad::GetAllocatedRequestCount();
    auto queueAll = [&] {
        for (Texture2D* t : textures)
            t->QueueStreamingUpload(0);
    };
    for (int i = 0; i < 33; ++i)
    {
        Texture2D* t = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
        ASSERT_TRUE(t->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
        t->GetStreamDataForWriting().path = path.c_str();
        t->GetStreamDataForWriting().size = 64;
        textures.push_back(t);
    }
    queueAll();
    EXPECT_EQ(AsyncTextureLoad::GetAllocatedRequestCount(), before + 1);
    for (Texture2D* t : textures)
        GetGfxDevice().WaitForAsyncUpload(t->GetAsyncUploadHandle().command, t->GetAsyncUploadHandle().generation, AsyncUploadSettings{16, true});
    queueAll();
    EXPECT_EQ(AsyncTextureLoad::GetAllocatedRequestCount(), before + 1) << "the 33rd went back to the pool";
    for (Texture2D* t : textures)
        DeleteObjectInternal(t);
    EXPECT_EQ(device.Count("UploadTexture2D"), 66);
}

TEST_F(AsyncTextureLoadTest, ReadSizesBeyondThirtyTwoBitsFailAsAFailedRead)
{
    AsyncTextureLoadRequest request;
    request.format = kTexFormatRGBAFloat;
    request.imageSize = TextureChainSize(16384, 16384, kTexFormatRGBAFloat, 15);
    const AsyncTextureReadSizes sizes = ComputeReadSizes(request);
    EXPECT_GT(sizes.total, 0xFFFFFFFFull);
    EXPECT_EQ(sizes.total, sizes.readSize + 16) << "the read plus one float pixel";

    // A stored record cannot ask for such a read: sizes past 32 bits are refused as damaged.
    ScopedLogCapture log;
    LoadStreamed(16384, 16384, kTexFormatRGBAFloat, 0, SideFile(Ramp(16, 1)), 0, 15);
    EXPECT_EQ(log.Count("Texture 'bricks' has damaged pixel data"), 1);
    EXPECT_EQ(log.Count("async texture load"), 0);
    EXPECT_EQ(device.Count("UploadTexture2D"), 0);
}

// Arrays and volumes stream from their side file only when their stored shape is sound: a mip
// count beyond the chain is refused with the record and no load is queued for it.
TEST_F(AsyncTextureLoadTest, ADamagedArrayOrVolumeReadsNothingFromItsSideFile)
{
    const std::string path = SideFile(Ramp(4096, 3));
    // 4 x 4 RGBA32, two elements (a cube array's two cubemaps hold twelve faces), no pixels in
    // the record itself.
    auto lay = [&](const char* kind, uint32_t mips) {
        HandLaidBytes b;
        b.Text("layers").U32(4).U8(0).Align();
        if (std::strcmp(kind, "cube array") == 0)
            b.U32(4).U32(2);
        else
            b.U32(4).U32(4).U32(2);
        b.U32(kTexFormatRGBA32).U32(mips);
        if (std::strcmp(kind, "volume") == 0)
            b.Align().U32(0).U32(1).U32(1).U32(0).U32(0).U32(0).U32(0).U8(0).Align();
        else // the data size, 64 bytes an element
            b.U32(std::strcmp(kind, "cube array") == 0 ? 768 : 128).U32(1).U32(1).U32(0).U32(0).U32(0).U32(0).U32(0).U8(0).Align();
        b.U32(0); // no pixels in the record
        b.U32(0).U32(4096).Text(path.c_str());
        return b.data;
    };
    // Read as its own class: the stored form is each class's own transfer.
    auto check = [&](auto* loaded, const char* kind, uint32_t mips) {
        SCOPED_TRACE(std::string(kind) + ", " + std::to_string(mips) + " mips");
        ScopedLogCapture log;
        const std::vector<uint8_t> bytes = lay(kind, mips);
        EXPECT_EQ(ReadDirectBytes(*loaded, bytes.data(), bytes.size()), bytes.size());
        loaded->InitAfterLoadOnLoadingThread();
        EXPECT_EQ(log.Count("has damaged pixel data"), mips == 1 ? 0 : 1);
        EXPECT_EQ(loaded->GetAsyncUploadHandle().IsNull(), mips != 1) << "a sound record streams, a damaged one does not";
        DeleteObjectInternal(loaded);
    };
    for (const uint32_t mips : {1u, 40u})
    {
        check(CreateObjectFromCode<Texture2DArray>(kInitAfterLoadInstantiate, kMemTexture), "2D array", mips);
        check(CreateObjectFromCode<CubemapArray>(kInitAfterLoadInstantiate, kMemTexture), "cube array", mips);
        check(CreateObjectFromCode<Texture3D>(kInitAfterLoadInstantiate, kMemTexture), "volume", mips);
    }
}

TEST_F(AsyncTextureLoadTest, ATextureDestroyedInFlightWaitsForItsUpload)
{
    const std::vector<uint8_t> pixels = Ramp(64, 6);
    const std::string path = SideFile(pixels);
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
    texture->GetStreamDataForWriting().path = path.c_str();
    texture->InitAfterLoadOnLoadingThread();
    const TextureID id = texture->GetTextureID();
    const AsyncUploadHandle handle = texture->GetAsyncUploadHandle();
    ASSERT_FALSE(handle.IsNull());
    DeleteObjectInternal(texture);
    texture = nullptr;
    EXPECT_TRUE(AsyncUploadManager::IsUploadDone(handle.command, handle.generation));
    const std::vector<std::string> calls = device.Table({"UploadTexture2D", "DeleteTexture"});
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "DeleteTexture(tex" + std::to_string(id.m_ID) + ")") << "the upload came first, then the texture went";
}

// ---- On the OpenGL ES device over the host's GL ----

namespace
{
class StreamedTextureOnGLESTest : public GfxDeviceGLESOnMesaTest, protected StreamedTextureScene
{
protected:
    StreamedTextureOnGLESTest() : GfxDeviceGLESOnMesaTest(16, 16) {}

    void SetUp() override
    {
        GfxDeviceGLESOnMesaTest::SetUp();
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device);
        Start();
    }
    void TearDown() override
    {
        Stop();
        SetGfxDevice(nullptr);
        GfxDeviceGLESOnMesaTest::TearDown();
    }
    // Mip `level` of the texture as the GL holds it, rows bottom first, through a framebuffer of
    // our own; the device's binding is put back.
    std::vector<uint8_t> ReadBack(TextureID texture, int32_t level, int32_t width, int32_t height)
    {
        const GLuint name = GLuint(reinterpret_cast<uintptr_t>(device->GetNativeTexturePointer(texture)));
        EXPECT_NE(name, 0u);
        GLint previous = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, level);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE)) << "level " << level;
        std::vector<uint8_t> pixels(size_t(width) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
        glDeleteFramebuffers(1, &framebuffer);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return pixels;
    }
};

// A texel of the source image: distinct per level, position and channel.
uint8_t SourceTexel(int32_t level, int32_t x, int32_t y, int32_t channel) { return uint8_t(level * 61 + y * 29 + x * 11 + channel * 67 + 3); }
} // namespace

TEST_F(StreamedTextureOnGLESTest, EveryLevelOfAStreamedTextureReadsBackAsItsSourcePixels)
{
    // An 8 x 4 RGBA32 image with its full chain of four levels, stored level after level behind
    // 100 bytes of other data in the side file.
    const int32_t width = 8, height = 4, levels = 4;
    std::vector<uint8_t> file = Ramp(100, 1);
    for (int32_t level = 0; level < levels; ++level)
        for (int32_t y = 0; y < std::max(height >> level, 1); ++y)
            for (int32_t x = 0; x < std::max(width >> level, 1); ++x)
                for (int32_t c = 0; c < 4; ++c)
                    file.push_back(SourceTexel(level, x, y, c));
    const uint32_t imageSize = uint32_t(file.size() - 100);
    ASSERT_EQ(imageSize, (32u + 8u + 2u + 1u) * 4u);
    LoadStreamed(width, height, kTexFormatRGBA32, imageSize, SideFile(file), 100, levels);
    ASSERT_TRUE(texture->IsAsyncUploadDone());
    EXPECT_EQ(texture->GetImageData(), nullptr) << "not readable: no CPU copy";

    for (int32_t level = 0; level < levels; ++level)
    {
        const int32_t w = std::max(width >> level, 1), h = std::max(height >> level, 1);
        const std::vector<uint8_t> pixels = ReadBack(texture->GetTextureID(), level, w, h);
        int wrong = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                for (int32_t c = 0; c < 4; ++c)
                    if (pixels[(size_t(y) * w + x) * 4 + c] != SourceTexel(level, x, y, c) && wrong++ < 4)
                        ADD_FAILURE() << "level " << level << " texel " << x << "," << y << " channel " << c << ": " << int(pixels[(size_t(y) * w + x) * 4 + c])
                                      << " instead of " << int(SourceTexel(level, x, y, c));
        EXPECT_EQ(wrong, 0) << "level " << level;
    }
}

namespace
{
void CountingJob(void* userData) { static_cast<AsyncTextureLoadRequest*>(userData)->fileOffset += 1; }
} // namespace

TEST(TextureLoadJobs, WithoutWorkersAJobRunsBeforeSchedulingReturns)
{
    if (GetJobQueueThreadCount() != 0)
        GTEST_SKIP() << "the job queue has workers here";
    AsyncTextureLoadRequest request;
    JobFence fence;
    ScheduleTextureLoadJob(fence, &CountingJob, &request);
    EXPECT_EQ(request.fileOffset, 1u);
}

TEST(TextureLoadJobs, AFaceShorterThanItsKeptChainFailsTheTrim)
{
    // A 32 x 32 RGBA32 cube map of 6 levels keeping the 16 x 16 chain: 5460 bytes a face,
    // 1364 kept. Faces of 1000 bytes are shorter than the chain they keep.
    auto cube = [](std::vector<uint8_t>& bytes, uint64_t faceBytes) {
        AsyncTextureLoadRequest request;
        request.data = bytes.data();
        request.format = kTexFormatRGBA32;
        request.width = request.height = 32;
        request.imageSize = 6 * faceBytes;
        request.mipsToSkip = 1;
        request.Pack(6, 1, 4, 0, 1, 0, 0, 0);
        return request;
    };
    std::vector<uint8_t> shortFaces(6 * 1000 + 6 * 1364 + 4);
    AsyncTextureLoadRequest failing = cube(shortFaces, 1000);
    TrimCubemapMipsJob(&failing);
    EXPECT_TRUE(failing.preparationFailed);
    EXPECT_EQ(failing.width, 32) << "nothing moved";

    std::vector<uint8_t> full(6 * 5460 + 6 * 1364 + 4);
    for (int face = 0; face < 6; ++face)
        full[face * 5460 + (5460 - 1364)] = uint8_t(10 + face);
    AsyncTextureLoadRequest whole = cube(full, 5460);
    TrimCubemapMipsJob(&whole);
    EXPECT_FALSE(whole.preparationFailed);
    EXPECT_EQ(whole.width, 16);
    EXPECT_EQ(whole.GetMipCount(), 5);
    EXPECT_EQ(whole.faceSize, 1364u);
    EXPECT_EQ(whole.imageSize, 6u * 1364);
    EXPECT_EQ(whole.data, full.data() + 6 * 5460);
    EXPECT_EQ(whole.data[1364], 11) << "face 1's kept chain follows face 0's";
}

// A 16 x 16 ETC texture of 3 crunched levels under a quality limit of one: the decrunch starts
// at the 8 x 8 level, so each face keeps its 8 x 8, 4 x 4, 2 x 2 and 1 x 1 blocks (32 + 3 x 8
// bytes), and a cube map is not trimmed a second time.
TEST(TextureLoadJobs, TheDecrunchDropsTheLimitedLevelsOnceFor2DAndCubeMaps)
{
    for (const int faces : {1, 6})
    {
        SCOPED_TRACE(faces);
        std::vector<uint8_t> file = crunchtest::MakeFile(10, 3, faces, 16, 16, 8);
        AsyncTextureLoadRequest request;
        request.data = file.data();
        request.imageSize = file.size();
        request.format = kTexFormatETC_RGB4Crunched;
        request.width = request.height = request.dataWidth = request.dataHeight = 16;
        request.mipsToSkip = 1;
        request.Pack(3, 1, faces == 1 ? 2 : 4, 0, 1, 0, 0, 0);
        DoDeCruncherJob(&request);
        ASSERT_FALSE(request.preparationFailed);
        ASSERT_NE(request.decompressedData, nullptr);
        EXPECT_EQ(request.format, kTexFormatETC_RGB4);
        EXPECT_EQ(request.imageSize, uint64_t(faces) * 56);
        EXPECT_EQ(request.faceSize, faces == 6 ? 56u : 0u);
        EXPECT_EQ(request.width, 8);
        EXPECT_EQ(request.height, 8);
        EXPECT_EQ(request.dataWidth, 8);
        EXPECT_EQ(request.dataHeight, 8);
        EXPECT_EQ(request.GetMipCount(), 2);
        EXPECT_EQ(request.data, file.data()) << "the stored bytes stay where they are";
        const uint8_t* decrunched = static_cast<const uint8_t*>(request.decompressedData);
        for (int face = 0; face < faces; ++face)
        {
            const uint8_t* chain = decrunched + face * 56;
            EXPECT_EQ(std::vector<uint8_t>(chain, chain + 32), crunchtest::Fill(32, 1, face)) << face;
            EXPECT_EQ(std::vector<uint8_t>(chain + 32, chain + 40), crunchtest::Fill(8, 2, face)) << face;
        }
        MemFree(request.decompressedData, kMemTempJobAlloc);
    }
}

TEST(TextureLoadJobs, HDRBlocksDecodeToHalfsOnlyWhereTheDeviceSamplesThem)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps saved = caps;
    const GraphicsFormat half = GetGraphicsFormat(kTexFormatRGBAHalf, false);
    caps.formatUsage[half] |= 1u << kUsageSample;
    EXPECT_EQ(DecodedFormatFor(kTexFormatBC6H), kTexFormatRGBAHalf);
    EXPECT_EQ(DecodedFormatFor(kTexFormatBC7), kTexFormatRGBA32);
    EXPECT_EQ(DecodedFormatFor(kTexFormatETC2_RGBA8), kTexFormatRGBA32);
    caps.formatUsage[half] &= ~(1u << kUsageSample);
    EXPECT_EQ(DecodedFormatFor(kTexFormatBC6H), kTexFormatRGBA32);
    caps = saved;
}

TEST(TextureLoadJobs, DecodingRefusesMissingSlicesAndBytes)
{
    std::vector<uint8_t> pixels(4 * 4 * 4, 0x7F);
    Image out(4, 4, kTexFormatRGBA32);
    ImageReference destination = out;
    TextureImageSource source;
    source.data = pixels.data();
    source.size = pixels.size();
    source.width = source.height = 4;
    source.format = kTexFormatRGBA32;
    EXPECT_TRUE(DecodeTextureImage(source, destination, 0, false, 0));
    EXPECT_EQ(out.GetImageData()[5], 0x7F);
    source.sliceCount = 0;
    EXPECT_FALSE(DecodeTextureImage(source, destination, 0, false, 0));
    source.sliceCount = 2; // two slices claimed, one stored
    EXPECT_FALSE(DecodeTextureImage(source, destination, 0, false, 1));

    // A conversion job over no images fails the load instead of uploading unconverted bytes.
    AsyncTextureLoadRequest request;
    request.width = request.height = 4;
    request.imageCount = 0;
    ConvertTextureImagesJob(&request);
    EXPECT_TRUE(request.preparationFailed);
}

namespace
{
// Uploads of hand-made requests, one per device capability case.
class AsyncTextureUploadTest : public TextureDeviceTest
{
protected:
    TextureID id = CreateTextureID();
    std::vector<uint8_t> pixels = std::vector<uint8_t>(4096, 0x42);
    void TearDown() override
    {
        FreeTextureID(id);
        TextureDeviceTest::TearDown();
    }
    // The request goes back to the pool, or is freed without one, as every upload's does.
    void Upload(int32_t dimension, int32_t width, int32_t height, const char* name = "")
    {
        AsyncTextureLoadRequest* r = VX_NEW(AsyncTextureLoadRequest, kMemGfxDevice);
        r->textureID = id;
        r->format = kTexFormatRGBA32;
        r->width = width, r->height = height, r->depth = 1;
        r->imageSize = r->faceSize = r->elementSize = uint64_t(width) * height * 4;
        r->cubeCount = 1;
        r->data = pixels.data();
        r->textureName = name;
        r->Pack(1, 1, dimension, 0, kTexFilterBilinear, kTexWrapRepeat, kTexWrapRepeat, kTexWrapRepeat);
        AsyncUploadData data;
        data.userData = r;
        AsyncTextureLoad::Upload(device, data);
    }
};
} // namespace

TEST_F(AsyncTextureUploadTest, TheSamplingSettingsFollowTheDevice)
{
    // Not a power of two on a device with restricted support: clamped. Not filterable: point.
    device.Caps().npotSupport = 1;
    device.SetFormatSupported(GetGraphicsFormat(kTexFormatRGBA32, false), kUsageLinear, false);
    Upload(2, 3, 4);
    const std::vector<std::string> rows = device.Table({"SetTextureParams"});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].find("filter 0 wrap 1/1/1"), std::string::npos) << rows[0];
    EXPECT_EQ(device.Count("SetTextureName"), 0) << "an empty name is not passed on";
    Upload(2, 4, 4, "bricks");
    EXPECT_EQ(device.Count("SetTextureName"), 1);
}

TEST_F(AsyncTextureUploadTest, KindsTheDeviceLacksUploadNothingAndFailNothing)
{
    device.Caps().has3DTextures = false;
    device.Caps().textureArraySupport = 0;
    ScopedLogCapture log;
    for (int32_t dimension : {3, 5, 6})
        Upload(dimension, 4, 4);
    EXPECT_EQ(device.Count("UploadTexture3D") + device.Count("UploadTexture2DArray") + device.Count("UploadTextureCubeArray"), 0);
    EXPECT_EQ(device.Count("SetTextureParams"), 0);
    EXPECT_EQ(log.Count("AsyncResourceUpload failed."), 0);
    // A cube replaces the device texture: deleted first, then uploaded.
    device.ClearLog();
    Upload(4, 4, 4);
    EXPECT_EQ(device.Table({"DeleteTexture", "UploadTextureCube"}).size(), 2u);
    EXPECT_EQ(device.Table({"DeleteTexture", "UploadTextureCube"})[0].rfind("DeleteTexture(", 0), 0u);
}
