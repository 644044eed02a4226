#include <cstdarg>
#include "Runtime/Graphics/Texture/GfxDeviceQueries.h"
#include "Runtime/Logging/LogHooks.h"
#include "Runtime/Graphics/Texture/SoftwareDecompression.h"
#include <cstring>
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/TextureClasses/LowerResBlitTexture.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/Graphics/TextureClasses/Tests/TextureTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
std::string Sampling(int dim, int filter, int u, int v, int w, int aniso, int mips, int cs = 0, int shadow = 2)
{
    return "{dim " + std::to_string(dim) + " filter " + std::to_string(filter) + " wrap " + std::to_string(u) + "/" + std::to_string(v) + "/" +
           std::to_string(w) + " aniso " + std::to_string(aniso) + " bias 0 mips " + std::to_string(mips) + " cs " + std::to_string(cs) + " shadow " +
           std::to_string(shadow) + "}";
}

// Restores the process-wide anisotropy and texture limit after a test changes them.
struct ScopedTextureGlobals
{
    ~ScopedTextureGlobals()
    {
        SetAnisotropicFilteringMode(1, true);
        SetMasterTextureLimit(0, false);
    }
};
} // namespace

using TextureSamplingTest = TextureDeviceTest;

TEST_F(TextureSamplingTest, SettingsReachTheDeviceAfterTheClampsAndLimits)
{
    ScopedTextureGlobals restore;
    struct Case
    {
        const char* what;
        int anisoMode;
        GLTextureSettings settings;
        bool hasMips, npot;
        int npotLevel;
        bool mirrorOnce;
        std::string expected;
    } cases[] = {
        {"forced anisotropy raises 1 to the minimum", 2, {kTexFilterBilinear, 1, 0, 0, 0, 0}, false, false, 2, true, Sampling(2, 1, 0, 0, 0, 9, 0)},
        {"aniso 0 switches it off", 2, {kTexFilterBilinear, 0, 0, 0, 0, 0}, false, false, 2, true, Sampling(2, 1, 0, 0, 0, 1, 0)},
        {"point filtering samples without", 2, {kTexFilterNearest, 8, 0, 0, 0, 0}, false, false, 2, true, Sampling(2, 0, 0, 0, 0, 1, 0)},
        {"per texture keeps the level", 1, {kTexFilterBilinear, 8, 0, 0, 0, 0}, true, false, 2, true, Sampling(2, 1, 0, 0, 0, 8, 1)},
        {"disabled caps at 1", 0, {kTexFilterBilinear, 8, 0, 0, 0, 0}, true, false, 2, true, Sampling(2, 1, 0, 0, 0, 1, 1)},
        {"trilinear without mips is bilinear", 1, {kTexFilterTrilinear, 1, 0, 0, 0, 0}, false, false, 2, true, Sampling(2, 1, 0, 0, 0, 1, 0)},
        {"trilinear with mips stays", 1, {kTexFilterTrilinear, 1, 0, 0, 0, 0}, true, false, 2, true, Sampling(2, 2, 0, 0, 0, 1, 1)},
        {"npot on restricted support clamps", 1, {kTexFilterBilinear, 1, 0, 0, 2, 3}, false, true, 1, true, Sampling(2, 1, 1, 1, 1, 1, 0)},
        {"npot on full support keeps wraps", 1, {kTexFilterBilinear, 1, 0, 0, 2, 3}, false, true, 2, true, Sampling(2, 1, 0, 2, 3, 1, 0)},
        {"wraps are clamped into 0..3", 1, {kTexFilterBilinear, 1, 0, -4, 9, 1}, false, false, 2, true, Sampling(2, 1, 0, 3, 1, 1, 0)},
        {"mirror once without support is mirror", 1, {kTexFilterBilinear, 1, 0, 3, 0, 3}, false, false, 2, false, Sampling(2, 1, 2, 0, 2, 1, 0)},
    };
    for (const Case& c : cases)
    {
        SetAnisotropicFilteringMode(c.anisoMode, true);
        device.Caps().npotSupport = c.npotLevel;
        device.Caps().supportsTextureWrapMirrorOnce = c.mirrorOnce;
        device.ClearLog();
        ScopedLogCapture log;
        ApplyTextureSettings(c.settings, TextureID{42}, 2, c.hasMips, 0, 2, c.npot);
        EXPECT_EQ(device.Table({"SetTextureParams"}), (std::vector<std::string>{"SetTextureParams(tex42, 2, " + c.expected + ")"})) << c.what;
        EXPECT_EQ(log.Count("Using mirror once texture wrap mode which is not supported"), c.mirrorOnce ? 0 : 1) << c.what;
    }
}

TEST_F(TextureSamplingTest, SettersReapplyOnlyOnChange)
{
    SampledTestTexture texture;
    texture.SetFilterMode(kTexFilterBilinear);
    EXPECT_EQ(device.Count("SetTextureParams"), 0) << "the default filter again";
    texture.SetFilterMode(kTexFilterNearest);
    EXPECT_EQ(device.Count("SetTextureParams"), 1);

    texture.GetSettingsForWriting().m_WrapU = kTexWrapClamp;
    texture.SetWrapMode(kTexWrapClamp);
    EXPECT_EQ(device.Count("SetTextureParams"), 2) << "V and W were still repeat";
    texture.SetWrapMode(kTexWrapClamp);
    texture.SetAnisoLevel(1);
    texture.SetLightmapFormat(0);
    texture.SetStoredColorSpace(0);
    EXPECT_EQ(device.Count("SetTextureParams"), 2);
    texture.SetAnisoLevel(4);
    texture.SetStoredColorSpaceNoApply(1);
    EXPECT_EQ(device.Count("SetTextureParams"), 3);
    EXPECT_EQ(texture.GetSettings().m_WrapW, kTexWrapClamp);
}

TEST_F(TextureSamplingTest, BaseApplySettingsPassesTheTextureShape)
{
    device.Caps().npotSupport = 1;
    SampledTestTexture square(64, 64), wide(100, 64);
    square.SetMipCount(7);
    square.GetSettingsForWriting().m_WrapU = kTexWrapMirror;
    wide.GetSettingsForWriting().m_WrapU = kTexWrapMirror;
    square.ApplySettings();
    wide.ApplySettings();
    const std::string squareID = "tex" + std::to_string(square.GetTextureID().m_ID), wideID = "tex" + std::to_string(wide.GetTextureID().m_ID);
    EXPECT_EQ(device.Table({"SetTextureParams"}), (std::vector<std::string>{"SetTextureParams(" + squareID + ", 2, " + Sampling(2, 1, 2, 0, 0, 1, 1) + ")",
                                                                            "SetTextureParams(" + wideID + ", 2, " + Sampling(2, 1, 1, 1, 1, 1, 0) + ")"}));
}

TEST(TextureAnisotropy, UserLimitsAreReportedButKept)
{
    ScopedTextureGlobals restore;
    ScopedLogCapture log;
    SetUserAniso(0, 17);
    EXPECT_EQ(log.Count("gUserMinAniso < 1"), 1);
    EXPECT_EQ(log.Count("gUserMaxAniso > 16"), 1);
    EXPECT_EQ(GetUserMinAniso(), 0);
    EXPECT_EQ(GetUserMaxAniso(), 17);

    SetAnisotropicFilteringMode(2, false);
    EXPECT_EQ(GetUserMinAniso(), 9);
    EXPECT_EQ(GetUserMaxAniso(), 16);
    SetUserAniso(3, 4);
    SetAnisotropicFilteringMode(2, false);
    EXPECT_EQ(GetUserMinAniso(), 3) << "an unchanged mode without force does nothing";
    SetAnisotropicFilteringMode(0, false);
    EXPECT_EQ(GetUserMaxAniso(), 1);
}

TEST(TextureRegistry, KeepsTheFirstEntryOfAnID)
{
    SampledTestTexture a, b;
    const TextureID id{777777};
    EXPECT_EQ(FindTextureByID(id), nullptr);
    RegisterTexture(id, &a);
    RegisterTexture(id, &b);
    EXPECT_EQ(FindTextureByID(id), &a);
    UnregisterTexture(id);
    EXPECT_EQ(FindTextureByID(id), nullptr);
}

TEST(TextureUseCount, TheLastReleaseDestroys)
{
    LowerResBlitTexture* blit = CreateObjectFromCode<LowerResBlitTexture>(kInitAfterLoadInstantiate, kMemTexture);
    const int32_t instanceID = blit->GetInstanceID();
    blit->Retain();
    blit->Retain();
    blit->Release();
    ASSERT_EQ(Object::IDToPointer(instanceID), blit);
    EXPECT_EQ(blit->GetUseCount(), 1);
    blit->Release();
    EXPECT_EQ(Object::IDToPointer(instanceID), nullptr);
}

TEST_F(TextureSamplingTest, InfoRecordOfATexture)
{
    SampledTestTexture texture(100, 60);
    TextureInfo info;
    FillTextureInfo(info, &texture, true);
    EXPECT_EQ(info.textureID, texture.GetTextureID());
    EXPECT_EQ(info.dimension, 2);
    EXPECT_EQ(info.width, 100);
    EXPECT_EQ(info.height, 60);
    EXPECT_EQ(info.texelSize.x, 1.0f);
    FillTextureInfo(info, nullptr, true);
    EXPECT_EQ(info.textureID.m_ID, 0);
}

TEST(TextureAwaitUpload, WithoutHandleReportsMissingData)
{
    SampledTestTexture texture;
    ScopedLogCapture log;
    EXPECT_FALSE(texture.AwaitAsyncUpload());
    EXPECT_EQ(log.Count("No texture data available. Please mark the texture readable or don't instantiate it."), 1);
    EXPECT_EQ(FindTextureByID(texture.GetTextureID()), &texture) << "registered while it waits";
    EXPECT_FALSE(texture.QueueAsyncUpload(0, true)) << "no side file";
}

// ---- serialized sampling settings ----

namespace
{
struct LegacySettings
{
    int32_t m_FilterMode = 2, m_Aniso = 3;
    float m_MipBias = 0.5f;
    int32_t m_WrapMode = 1;
    static const char* GetTypeString() { return "GLTextureSettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(m_FilterMode);
        TRANSFER(m_Aniso);
        TRANSFER(m_MipBias);
        TRANSFER(m_WrapMode);
    }
};
} // namespace

TEST(GLTextureSettingsTransfer, SixWordsInTableOrder)
{
    const uint32_t words[6] = {2, 4, 0x3F000000 /* 0.5f */, 1, 2, 3};
    GLTextureSettings settings;
    ASSERT_EQ(ReadDirectBytes(settings, words, sizeof(words)), sizeof(words));
    EXPECT_EQ(settings.m_FilterMode, 2);
    EXPECT_EQ(settings.m_Aniso, 4);
    EXPECT_EQ(settings.m_MipBias, 0.5f);
    EXPECT_EQ(settings.m_WrapU, 1);
    EXPECT_EQ(settings.m_WrapV, 2);
    EXPECT_EQ(settings.m_WrapW, 3);
    dynamic_array<uint8_t> written = WriteDirectBytes(settings);
    ASSERT_EQ(written.size(), sizeof(words));
    EXPECT_EQ(std::memcmp(written.data(), words, sizeof(words)), 0);
}

TEST(GLTextureSettingsTransfer, VersionOneWrapModeGoesToAllThreeAxes)
{
    LegacySettings old;
    TypeTree tree;
    BuildTypeTree(old, tree);
    dynamic_array<uint8_t> bytes = WriteDirectBytes(old);
    GLTextureSettings settings;
    ReadConverting(settings, tree, bytes.data(), bytes.size());
    EXPECT_EQ(settings.m_FilterMode, 2);
    EXPECT_EQ(settings.m_Aniso, 3);
    EXPECT_EQ(settings.m_WrapU, 1);
    EXPECT_EQ(settings.m_WrapV, 1);
    EXPECT_EQ(settings.m_WrapW, 1);
}

TEST(GLTextureSettingsTransfer, ConsistencyClampsFilterAndWraps)
{
    GLTextureSettings s{7, 1, 0, -1, 4, 2};
    s.CheckConsistency();
    EXPECT_EQ(s.m_FilterMode, 2);
    EXPECT_EQ(s.m_WrapU, 0);
    EXPECT_EQ(s.m_WrapV, 3);
    EXPECT_EQ(s.m_WrapW, 2);
}

// ---- 2D uploads ----

TEST_F(TextureSamplingTest, UploadLeavesOutTopMipsByTheSkipRules)
{
    device.Caps().maxTextureSize = 4096;
    const int32_t rgba = GetGraphicsFormat(kTexFormatRGBA32, false);
    const int32_t rgbaSRGB = GetGraphicsFormat(kTexFormatRGBA32, true);
    std::vector<uint8_t> chain(256 * 256 * 4 * 4 / 3 + 16);
    struct Case
    {
        int skip;
        int colorSpace;
        std::string expected;
    } cases[] = {
        {0, 0, "{dim 2 256x256 fmt " + std::to_string(rgba) + " mips 9 size " + std::to_string(chain.size()) + " flags 1 usage 3}"},
        {2, 1, "{dim 2 64x64 fmt " + std::to_string(rgbaSRGB) + " mips 7 size " + std::to_string(chain.size() - 4 * (65536 + 16384)) + " flags 1 usage 3}"},
        // 256 >> 7 is 2 texels: the skip falls back to level 5, the first of 8 x 8.
        {7, 0, "{dim 2 8x8 fmt " + std::to_string(rgba) + " mips 4 size " + std::to_string(chain.size() - 4 * (65536 + 16384 + 4096 + 1024 + 256)) + " flags 1 usage 3}"},
    };
    for (const Case& c : cases)
    {
        device.ClearLog();
        TextureUploadRequest request;
        request.textureID = TextureID{9};
        request.data = chain.data();
        request.dataSize = chain.size();
        request.width = request.height = 256;
        request.mipCount = 9;
        request.format = kTexFormatRGBA32;
        request.uploadFlags = kUploadTextureDefault;
        request.usage = 3;
        request.colorSpace = c.colorSpace;
        request.mipsToSkip = c.skip;
        EXPECT_TRUE(UploadTexture2DData(request));
        EXPECT_EQ(device.Table({"UploadTexture2D"}), (std::vector<std::string>{"UploadTexture2D(tex9, " + c.expected + ")"})) << c.skip;
    }
}

TEST_F(TextureSamplingTest, UploadTooLargeForTheDeviceSendsTheFallbackPixel)
{
    device.Caps().maxTextureSize = 64;
    device.KeepUploadBytes(true);
    std::vector<uint8_t> image(128 * 128 * 4, 7);
    TextureUploadRequest request;
    request.textureID = TextureID{9};
    request.data = image.data();
    request.dataSize = image.size();
    request.width = request.height = 128;
    request.format = kTexFormatRGBA32;
    EXPECT_TRUE(UploadTexture2DData(request));
    EXPECT_EQ(device.Table({"UploadTexture2D"}),
              (std::vector<std::string>{"UploadTexture2D(tex9, {dim 2 1x1 fmt " + std::to_string(GetGraphicsFormat(kTexFormatARGB32, false)) +
                                        " mips 1 size 4 flags 0 usage 0})"}));
    EXPECT_EQ(device.UploadedBytes(TextureID{9}), (std::vector<uint8_t>{255, 128, 128, 255}));
}

std::vector<std::string> s_ConsoleLines;
bool RecordConsoleLine(int, const char* format, va_list args)
{
    char buffer[256];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    s_ConsoleLines.push_back(buffer);
    return false;
}

TEST_F(TextureSamplingTest, AFormatTheDeviceCannotSampleIsDecodedOrFilledAndWarnedAbout)
{
    static constexpr GfxDeviceQueries kUnsupported = {nullptr, [](GraphicsFormat, FormatUsage, int) { return false; }};
    ScopedSlotInstall<const GfxDeviceQueries> unsupported(gGfxDeviceQueries, &kUnsupported);
    ScopedSlotInstall<ConsoleOutputHook> console(gConsoleOutputHook, &RecordConsoleLine);
    device.KeepUploadBytes(true);
    struct Case
    {
        TextureFormat format;
        int32_t width, mips;
        uint32_t sourceBytes;
        std::vector<uint8_t> texel; // every texel of the upload
        const char* warning;
    };
    const Case cases[] = {
        // No decoder: the fallback colour, every level.
        {kTexFormatDXT1, 8, 2, 32 + 8, {128, 128, 255, 255}, "WARNING: DXT texture format is not supported, decompressing texture\n"},
        // An all-zero ETC block: base colour 0, table 0, index 0, so each channel is 0 + 2.
        {kTexFormatETC_RGB4, 4, 1, 8, {2, 2, 2, 255}, "WARNING: ETC texture format is not supported, decompressing texture\n"},
    };
    for (const Case& c : cases)
    {
        device.ClearLog();
        s_ConsoleLines.clear();
        const std::vector<uint8_t> source(c.sourceBytes, 0);
        TextureUploadRequest request;
        request.textureID = TextureID{9};
        request.data = source.data();
        request.dataSize = source.size();
        request.width = request.height = c.width;
        request.mipCount = c.mips;
        request.format = c.format;
        EXPECT_TRUE(UploadTexture2DData(request));
        EXPECT_EQ(s_ConsoleLines, std::vector<std::string>{c.warning});
        const GfxTextureUpload& upload = device.LastUpload();
        EXPECT_EQ(upload.format, GetGraphicsFormat(kTexFormatRGBA32, false)) << c.format;
        EXPECT_EQ(upload.mipCount, c.mips);
        const std::vector<uint8_t> bytes = device.UploadedBytes(TextureID{9});
        size_t texels = 0;
        for (int32_t m = 0; m < c.mips; ++m)
            texels += size_t(c.width >> m) * size_t(c.width >> m);
        ASSERT_EQ(bytes.size(), texels * 4) << c.format;
        for (size_t i = 0; i < bytes.size(); ++i)
            ASSERT_EQ(bytes[i], c.texel[i % 4]) << c.format << " byte " << i;
    }
}

TEST_F(TextureSamplingTest, CrunchUploadWithoutDataOrWithDamagedDataFails)
{
    ScopedLogCapture log;
    TextureUploadRequest request;
    request.textureID = TextureID{9};
    request.width = request.height = 16;
    request.format = kTexFormatDXT1Crunched;
    EXPECT_FALSE(UploadTexture2DData(request));
    const uint8_t junk[32] = {1, 2, 3};
    request.data = junk;
    request.dataSize = sizeof(junk);
    EXPECT_FALSE(UploadTexture2DData(request));
    EXPECT_EQ(log.Count("Failed to decompress Crunch texture data (size 16x16 format 28 mips 1)"), 1);
    EXPECT_EQ(device.Count("UploadTexture2D"), 0);
}

// ---- the texture resource table and the lowered-resolution blit texture ----

TEST(TextureResourceTable, PagesAreSharedWithinAThousandAndTwentyFourIds)
{
    ClearTextureResourceTable();
    int a = 0, b = 0;
    UpdateResource(TextureID{0}, &a);
    UpdateResource(TextureID{1023}, &b);
    EXPECT_EQ(GetTextureResourcePageCount(), 1);
    UpdateResource(TextureID{1024}, &a);
    EXPECT_EQ(GetTextureResourcePageCount(), 2);
    UpdateResource(TextureID{1048575}, &b);
    EXPECT_EQ(GetTextureResourcePageCount(), 3);
    EXPECT_EQ(LookupResource(TextureID{1048575}), &b);
    EXPECT_EQ(LookupResource(TextureID{1023}), &b);
    {
        ScopedLogCapture log;
        EXPECT_EQ(LookupResource(TextureID{1048576}), nullptr);
        EXPECT_EQ(log.Count("Resource ID out of range in GetResource: 1048576 (max is 1048575)"), 1);
    }
    UpdateResource(TextureID{5000}, nullptr);
    EXPECT_EQ(GetTextureResourcePageCount(), 4) << "clearing an entry of a missing page allocates it like any store";
    ClearTextureResourceTable();
    EXPECT_EQ(GetTextureResourcePageCount(), 0);
}

TEST(TextureResourceTable, WritersFromTwoThreadsBothLand)
{
    ClearTextureResourceTable();
    static int records[2048];
    std::thread other([] {
        for (int i = 0; i < 1024; ++i)
            UpdateResource(TextureID{i * 2 + 1}, &records[i * 2 + 1]);
    });
    for (int i = 0; i < 1024; ++i)
        UpdateResource(TextureID{i * 2}, &records[i * 2]);
    other.join();
    for (int i = 0; i < 2048; ++i)
        ASSERT_EQ(LookupResource(TextureID{i}), &records[i]) << i;
    ClearTextureResourceTable();
}

TEST(LowerResBlitTexture, TheScreenManagersTextureIsMadeOnceAndHidden)
{
    EXPECT_EQ(GetLowerResBlitTexture(), nullptr) << "no screen manager";
    struct Screen : ScreenManager
    {
        int32_t GetWidth() override { return 4; }
        int32_t GetHeight() override { return 4; }
    } screen;
    ScopedSlotInstall<ScreenManager> installed(gScreenManagerInstance, &screen);
    LowerResBlitTexture* blit = GetLowerResBlitTexture();
    ASSERT_NE(blit, nullptr);
    EXPECT_EQ(blit->GetHideFlags(), 61u);
    EXPECT_EQ(GetLowerResBlitTexture(), blit);
    DeleteObjectInternal(blit);
}

TEST(LowerResBlitTexture, DestructionClearsItsEntryBeforeTheIdIsFreed)
{
    LowerResBlitTexture* blit = CreateObjectFromCode<LowerResBlitTexture>(kInitAfterLoadInstantiate, kMemTexture);
    blit->SetSize(320, 240);
    EXPECT_EQ(blit->GetDataWidth(), 320);
    EXPECT_EQ(blit->GetGPUHeight(), 240);
    EXPECT_EQ(blit->GetDimension(), 2);
    const TextureID id = blit->GetTextureID();
    int surface = 0;
    UpdateResource(id, &surface);
    DeleteObjectInternal(blit);
    EXPECT_EQ(LookupResource(id), nullptr);
}
