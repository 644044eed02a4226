#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/CursorState.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"
#include "Runtime/Misc/GfxDeviceCreation.h"
#include "Tests/Fixtures/NoGraphicsRun.h"

namespace
{
// Little-endian stream builder for hand-made stored forms.
struct Bytes
{
    std::vector<uint8_t> data;
    Bytes& u8(uint8_t v)
    {
        data.push_back(v);
        return *this;
    }
    Bytes& i32(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return *this;
    }
    Bytes& f32(float v)
    {
        int32_t bits;
        std::memcpy(&bits, &v, 4);
        return i32(bits);
    }
    Bytes& zeros(size_t n)
    {
        data.insert(data.end(), n, 0);
        return *this;
    }
    Bytes& align()
    {
        while (data.size() % 4 != 0)
            data.push_back(0);
        return *this;
    }
    Bytes& str(const char* text)
    {
        const size_t length = std::strlen(text);
        i32(int32_t(length));
        data.insert(data.end(), text, text + length);
        return align();
    }
    Bytes& bools(std::initializer_list<int> flags)
    {
        for (int f : flags)
            u8(uint8_t(f));
        return *this;
    }
    Bytes& pptr() { return zeros(12); }
};

// The stored form of freshly reset settings, key by key from the table; `baked` is the
// byte after m_MTRendering that only older writers filled.
std::vector<uint8_t> DefaultStoredForm(uint8_t baked = 0)
{
    Bytes b;
    b.zeros(16);                                                          // productGUID
    b.bools({0, 0, 0}).align();                                           // Android flags
    b.i32(4).i32(2).bools({0}).align();                                   // orientation, device, on-demand
    b.i32(60).align();                                                    // accelerometer
    b.str("").str("");                                                    // company, product
    b.pptr().f32(0).f32(0);                                               // cursor, hotspot
    b.f32(35 / 255.0f).f32(31 / 255.0f).f32(32 / 255.0f).f32(1.0f);       // splash background
    b.bools({1, 1}).align().f32(1.0f).i32(1).i32(1).i32(0).align();       // show flags, opacity, animation, style, draw
    b.f32(1).f32(1).f32(1).f32(1);                                        // zooms, aspects
    b.f32(0).f32(0).f32(1).f32(1).f32(0).f32(0).f32(1).f32(1);            // uvs
    b.i32(0).align().pptr().pptr().pptr();                                // logos, backgrounds, VR splash
    b.pptr();                                                             // tracking-loss screen
    b.i32(1024).i32(768).i32(960).i32(600).i32(0).i32(0);                 // sizes, stereo, colour space
    b.bools({1, baked}).align();                                          // MT rendering
    b.i32(6).i32(1).i32(1).i32(1).i32(1).i32(1).i32(1).align();           // stack traces
    b.i32(-1).i32(-1).i32(1);                                             // indicators, dialog
    b.bools({0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0}).align().i32(0).align(); // iOS .. android, blit
    b.bools({1, 1, 0, 0, 0, 0, 0}).align();                               // native resolution .. speakers
    b.i32(0).bools({0, 1, 1, 0, 0, 0, 0}).align();                        // gestures .. app store validation
    b.str("public.app-category.games");
    b.bools({0, 0, 0, 0, 0, 0, 0, 1, 1}).align(); // skinning .. fullscreen switch
    b.i32(0).i32(1).align().i32(0);               // job mode, fullscreen mode, speech
    b.bools({0}).align().bools({0}).align().bools({0}).align().bools({0}).align();
    b.i32(0).i32(0).i32(3).i32(0).i32(1).bools({0}).align().i32(0); // Xbox One
    b.i32(1048576).i32(16384).i32(262144).i32(33554432).i32(16777216).i32(16777216).align();
    b.bools({0}).align();                                    // vulkan
    b.bools({1, 1, 1, 1, 1}).align();                        // aspect ratios
    b.str("1.0").i32(0).align();                             // bundle version, preloaded
    b.i32(0).bools({0}).align();                             // metro input, swapchain
    b.bools({1, 0, 1}).align().bools({0}).align();           // holographic .. remoting
    b.i32(0).align().bools({0}).align();                     // cardboard
    b.i32(0).bools({0, 0, 0}).align().i32(0).i32(1).align(); // daydream
    b.i32(1).bools({1}).align();                             // hololens
    b.bools({1, 1, 0, 0, 0}).align();                        // oculus
    b.bools({0}).align().align();                            // 360 capture
    b.bools({0, 0}).align().bools({0}).align();              // memory, timing, HDR
    b.i32(1).i32(0).align();                                 // colour gamuts
    b.i32(0).i32(0).i32(1).f32(2.1f).align();                // density .. max aspect
    b.str("").i32(0).str("").str("");                        // cloud id, memoryless, names
    b.bools({0, 0, 0, 0});                                   // cloud .. blend shapes
    return b.data;
}

class PlayerSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < LogType_NumLevels; ++i)
            savedStackTraces[i] = GetStackTraceLogType(LogType(i));
        PlayerSettings::InitializeClass();
        settings = CreateObjectFromCode<PlayerSettings>();
    }
    void TearDown() override
    {
        DeleteObjectInternal(settings);
        DestroyGfxDevice();
        for (int i = 0; i < LogType_NumLevels; ++i)
            SetStackTraceLogType(LogType(i), savedStackTraces[i]);
    }
    PlayerSettings* settings = nullptr;
    int32_t savedStackTraces[LogType_NumLevels];
};

TEST_F(PlayerSettingsTest, DefaultsWriteTheHandMadeStoredForm)
{
    const std::vector<uint8_t> expected = DefaultStoredForm();
    dynamic_array<uint8_t> written = WriteDirectBytes(*settings);
    ASSERT_EQ(written.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(written[i], expected[i]) << "at byte " << i;
}

TEST_F(PlayerSettingsTest, DirectReadTakesTheOldMultithreadingByteButTheWriterPadsIt)
{
    settings->defaultScreenWidth = 5;
    settings->companyName = "Brellix";
    settings->m_StackTraceTypes.clear();
    const std::vector<uint8_t> stored = DefaultStoredForm(1);
    EXPECT_EQ(ReadDirectBytes(*settings, stored.data(), stored.size()), stored.size());
    EXPECT_TRUE(settings->mobileMTRenderingBaked);
    EXPECT_EQ(settings->defaultScreenWidth, 1024);
    EXPECT_TRUE(settings->companyName.empty());
    EXPECT_EQ(settings->m_StackTraceTypes.size(), 6u);
    EXPECT_STREQ(settings->macAppStoreCategory.c_str(), "public.app-category.games");
    EXPECT_EQ(settings->GetFullscreenMode(), PlayerSettings::FullScreenMode(1));
    EXPECT_FLOAT_EQ(settings->androidMaxAspectRatio, 2.1f);

    dynamic_array<uint8_t> written = WriteDirectBytes(*settings);
    const std::vector<uint8_t> padded = DefaultStoredForm(0);
    EXPECT_TRUE(written.size() == padded.size() && std::memcmp(written.data(), padded.data(), padded.size()) == 0);
}

TEST_F(PlayerSettingsTest, ChangedValuesSurviveBothReaders)
{
    settings->productGUID.data[1] = 0xABCD;
    settings->productName = "Brellix";
    settings->cursorHotspot = Vector2f(3, 4);
    settings->m_SplashScreen.m_SplashScreenLogos.push_back(SplashScreenLogo{SpritePPtr(), 2.5f});
    settings->m_SplashScreen.m_SplashScreenBackgroundPortraitUvs = Rectf{0.25f, 0.5f, 0.5f, 0.5f};
    settings->m_StackTraceTypes[3] = 2;
    settings->fullscreenMode = PlayerSettings::kWindowed;
    settings->framebufferDepthMemorylessMode = PlayerSettings::kMemorylessAutomatic;
    settings->m_SupportedAspectRatios.ratios[AspectRatios::k5by4] = false;
    settings->vrSettings.daydream.maximumSupportedHeadTracking = 7;
    settings->vrSettings.enable360StereoCapture = true;
    settings->m_ColorGamuts.push_back(4);
    settings->legacyClampBlendShapeWeights = true;
    settings->mobileMTRenderingBaked = true;
    dynamic_array<uint8_t> bytes = WriteDirectBytes(*settings);
    TypeTree tree;
    BuildTypeTree(*settings, tree);

    for (bool converting : {false, true})
    {
        PlayerSettings* read = CreateObjectFromCode<PlayerSettings>();
        if (converting)
            ReadConverting(*read, tree, bytes.data(), bytes.size());
        else
            ReadDirectBytes(*read, bytes.data(), bytes.size());
        SCOPED_TRACE(converting ? "converting" : "direct");
        EXPECT_TRUE(read->productGUID == settings->productGUID);
        EXPECT_STREQ(read->productName.c_str(), "Brellix");
        EXPECT_EQ(read->cursorHotspot.y, 4.0f);
        ASSERT_EQ(read->m_SplashScreen.m_SplashScreenLogos.size(), 1u);
        EXPECT_EQ(read->m_SplashScreen.m_SplashScreenLogos[0].duration, 2.5f);
        EXPECT_TRUE(read->GetSplashScreenSettings().GetBackgroundPortraitUvs() == settings->m_SplashScreen.m_SplashScreenBackgroundPortraitUvs);
        EXPECT_EQ(read->m_StackTraceTypes[3], 2);
        EXPECT_EQ(read->GetFullscreenMode(), PlayerSettings::kWindowed);
        EXPECT_EQ(read->GetFramebufferDepthMemorylessMode(), PlayerSettings::kMemorylessAutomatic);
        EXPECT_FALSE(read->m_SupportedAspectRatios.ratios[AspectRatios::k5by4]);
        EXPECT_TRUE(read->m_SupportedAspectRatios.ratios[AspectRatios::k16by9]);
        EXPECT_EQ(read->vrSettings.daydream.maximumSupportedHeadTracking, 7);
        EXPECT_TRUE(read->vrSettings.enable360StereoCapture);
        EXPECT_EQ(read->GetColorGamuts().size(), 2u);
        EXPECT_TRUE(read->legacyClampBlendShapeWeights);
        EXPECT_FALSE(read->mobileMTRenderingBaked);
        DeleteObjectInternal(read);
    }
}

TypeTreeIterator FindChild(const TypeTreeIterator& parent, const char* name)
{
    for (TypeTreeIterator child = parent.FirstChild(); !child.IsNull(); child = child.NextSibling())
        if (std::strcmp(child.Name(), name) == 0)
            return child;
    return TypeTreeIterator();
}

std::vector<std::string> ChildNames(const TypeTreeIterator& parent)
{
    std::vector<std::string> names;
    for (TypeTreeIterator child = parent.FirstChild(); !child.IsNull(); child = child.NextSibling())
        names.push_back(child.Name());
    return names;
}

TEST_F(PlayerSettingsTest, TypeTreeListsTheKeysWithTheirAlignment)
{
    TypeTree tree;
    BuildTypeTree(*settings, tree);
    EXPECT_EQ(tree.Root().GetNode()->m_Version, 18);
    EXPECT_TRUE(FindChild(tree.Root(), "mobileMTRenderingBaked").IsNull());
    EXPECT_NE(FindChild(tree.Root(), "m_MTRendering").GetNode()->m_MetaFlag & kMetaFlagAlignBytes, 0u);
    EXPECT_EQ(FindChild(tree.Root(), "m_ActiveColorSpace").GetNode()->m_MetaFlag & kMetaFlagAlignBytes, 0u);
    EXPECT_STREQ(FindChild(tree.Root(), "productGUID").Type(), "GUID");
    EXPECT_STREQ(FindChild(tree.Root(), "defaultCursor").Type(), "PPtr<Texture2D>");
    EXPECT_STREQ(FindChild(tree.Root(), "fullscreenMode").Type(), "int");
    EXPECT_FALSE(FindChild(tree.Root(), "Prepare IOS For Recording").IsNull());
    EXPECT_STREQ(FindChild(tree.Root(), "m_SplashScreenBackgroundLandscapeUvs").Type(), "Rectf");
    EXPECT_EQ(ChildNames(FindChild(tree.Root(), "m_SupportedAspectRatios")), (std::vector<std::string>{"4:3", "5:4", "16:10", "16:9", "Others"}));
    const TypeTreeIterator vr = FindChild(tree.Root(), "vrSettings");
    EXPECT_EQ(ChildNames(vr), (std::vector<std::string>{"none", "cardboard", "daydream", "hololens", "oculus", "enable360StereoCapture"}));
    EXPECT_STREQ(FindChild(vr, "daydream").Type(), "Google");
    const TypeTreeIterator logo = FindChild(FindChild(tree.Root(), "m_SplashScreenLogos").FirstChild(), "data");
    EXPECT_STREQ(logo.Type(), "SplashScreenLogo");
    EXPECT_STREQ(FindChild(logo, "logo").Type(), "PPtr<Sprite>");
    EXPECT_EQ(ChildNames(tree.Root()).back(), "legacyClampBlendShapeWeights");
    EXPECT_EQ(ChildNames(tree.Root()).size(), 126u); // the keys, the splash block's 17 in place of its row, no multithreading byte
}

// Stand-ins for objects stored by older writers.
struct StoredSplashColour
{
    int version = 18;
    ColorRGBAf m_SplashScreenBackgroundColor;
    static const char* GetTypeString() { return "PlayerSettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        TRANSFER(m_SplashScreenBackgroundColor);
    }
};

TEST_F(PlayerSettingsTest, OlderDataWithThePreviousSplashBackgroundGetsTheCurrentOne)
{
    const ColorRGBAf previous(34 / 255.0f, 44 / 255.0f, 54 / 255.0f, 1.0f);
    const ColorRGBAf current(35 / 255.0f, 31 / 255.0f, 32 / 255.0f, 1.0f);
    const ColorRGBAf other(0.5f, 0.25f, 0.125f, 1.0f);
    struct Case
    {
        int version;
        ColorRGBAf stored;
        ColorRGBAf expected;
    } cases[] = {{12, previous, current}, {11, previous, current}, {12, other, other}, {13, previous, previous}};
    for (const Case& c : cases)
    {
        StoredSplashColour stored;
        stored.version = c.version;
        stored.m_SplashScreenBackgroundColor = c.stored;
        TypeTree tree;
        BuildTypeTree(stored, tree);
        dynamic_array<uint8_t> bytes = WriteDirectBytes(stored);
        settings->m_SplashScreen.m_SplashScreenBackgroundColor = ColorRGBAf();
        ReadConverting(*settings, tree, bytes.data(), bytes.size());
        EXPECT_TRUE(settings->m_SplashScreen.m_SplashScreenBackgroundColor == c.expected) << "version " << c.version;
    }
}

struct StoredUnderOldNames
{
    core::string iPhoneBundleVersion;
    int32_t defaultWebScreenWidth = 0;
    bool enableHWStatistics = false;
    static const char* GetTypeString() { return "PlayerSettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(iPhoneBundleVersion);
        TRANSFER(defaultWebScreenWidth);
        TRANSFER(enableHWStatistics);
    }
};

TEST_F(PlayerSettingsTest, KeysStoredUnderOlderNamesFillTheCurrentOnes)
{
    StoredUnderOldNames stored;
    stored.iPhoneBundleVersion = "2.3";
    stored.defaultWebScreenWidth = 1280;
    stored.enableHWStatistics = false;
    TypeTree tree;
    BuildTypeTree(stored, tree);
    dynamic_array<uint8_t> bytes = WriteDirectBytes(stored);
    ReadConverting(*settings, tree, bytes.data(), bytes.size());
    EXPECT_STREQ(settings->bundleVersion.c_str(), "2.3");
    EXPECT_EQ(settings->defaultScreenWidthWeb, 1280);
    EXPECT_FALSE(settings->submitAnalytics);
    EXPECT_EQ(settings->defaultScreenHeightWeb, 600); // absent: kept
}

struct StoredRanges
{
    int32_t m_ActiveColorSpace = 0;
    dynamic_array<int32_t> m_StackTraceTypes{kMemTempAlloc};
    int32_t targetPixelDensity = 0;
    uint32_t xboxOnePresentImmediateThreshold = 0;
    static const char* GetTypeString() { return "PlayerSettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_ActiveColorSpace);
        TRANSFER(m_StackTraceTypes);
        TRANSFER(targetPixelDensity);
        TRANSFER(xboxOnePresentImmediateThreshold);
    }
};

TEST_F(PlayerSettingsTest, ConsistencyCheckBringsStoredValuesIntoRange)
{
    struct Case
    {
        int32_t colorSpace;
        std::vector<int32_t> stackTraces;
        int32_t density;
        uint32_t threshold;
        int32_t expectedColorSpace;
        std::vector<int32_t> expectedStackTraces;
        int32_t expectedDensity;
        uint32_t expectedThreshold;
    } cases[] = {
        {-1, {0, 2, 0, 2}, 0, 150, 0, {0, 2, 0, 2, 1, 1}, 30, 100},
        {5, {2, 2, 2, 2, 2, 2, 0, 0}, 5000, 0xFFFFFFFFu, 1, {2, 2, 2, 2, 2, 2}, 1000, 100},
        {1, {0, 0, 0, 0, 0, 0}, 400, 99, 1, {0, 0, 0, 0, 0, 0}, 400, 99},
    };
    for (const Case& c : cases)
    {
        StoredRanges stored;
        stored.m_ActiveColorSpace = c.colorSpace;
        stored.m_StackTraceTypes.assign(c.stackTraces.data(), c.stackTraces.data() + c.stackTraces.size());
        stored.targetPixelDensity = c.density;
        stored.xboxOnePresentImmediateThreshold = c.threshold;
        TypeTree tree;
        BuildTypeTree(stored, tree);
        dynamic_array<uint8_t> bytes = WriteDirectBytes(stored);
        ReadConverting(*settings, tree, bytes.data(), bytes.size());
        settings->CheckConsistency();
        EXPECT_EQ(settings->GetActiveColorSpace(), c.expectedColorSpace);
        EXPECT_EQ(std::vector<int32_t>(settings->m_StackTraceTypes.begin(), settings->m_StackTraceTypes.end()), c.expectedStackTraces);
        EXPECT_EQ(settings->GetTargetPixelDensity(), c.expectedDensity);
        EXPECT_EQ(settings->xboxOnePresentImmediateThreshold, c.expectedThreshold);
    }
}

TEST_F(PlayerSettingsTest, LoadingAppliesTheStackTraceModesThatAreStored)
{
    settings->m_StackTraceTypes.clear();
    for (int32_t mode : {2, 0, 2, 2, 0, 2})
        settings->m_StackTraceTypes.push_back(mode);
    settings->InitAfterLoad(0);
    for (int i = 0; i < LogType_NumLevels; ++i)
        EXPECT_EQ(GetStackTraceLogType(LogType(i)), settings->m_StackTraceTypes[size_t(i)]) << i;

    // A shorter stored array leaves the modes of the missing log types alone.
    for (int32_t& mode : settings->m_StackTraceTypes)
        mode = 1;
    settings->m_StackTraceTypes.resize_initialized(4); // the two dropped entries stay 1 in memory
    settings->InitAfterLoad(0);
    EXPECT_EQ(GetStackTraceLogType(LogType_Error), 1);
    EXPECT_EQ(GetStackTraceLogType(LogType_Log), 1);
    EXPECT_EQ(GetStackTraceLogType(LogType_Exception), 0);
    EXPECT_EQ(GetStackTraceLogType(LogType_Debug), 2);
}

TEST_F(PlayerSettingsTest, AutoRotationIndicesNameTheFourOrientations)
{
    settings->allowedAutorotateToPortrait = true;
    settings->allowedAutorotateToPortraitUpsideDown = false;
    settings->allowedAutorotateToLandscapeRight = true;
    settings->allowedAutorotateToLandscapeLeft = false;
    ScopedLogCapture log;
    const bool expected[] = {true, false, true, false};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(settings->GetAutoRotationAllowed(i), expected[i]) << i;
    EXPECT_EQ(log.Count("orientation out of range"), 0);
    settings->allowedAutorotateToPortrait = true;
    EXPECT_FALSE(settings->GetAutoRotationAllowed(4));
    EXPECT_FALSE(settings->GetAutoRotationAllowed(-1));
    EXPECT_EQ(log.Count("orientation out of range"), 2);
}

TEST_F(PlayerSettingsTest, ColourSpaceQueryFollowsTheManagerInSlotZero)
{
    EXPECT_EQ(GetActiveColorSpace(), -1);
    SetGlobalManager(kPlayerSettingsSlot, settings);
    settings->m_ActiveColorSpace = 1;
    EXPECT_EQ(GetActiveColorSpace(), 1);
    EXPECT_EQ(GetPlayerSettingsPtr(), settings);
    settings->m_ActiveColorSpace = 0;
    EXPECT_EQ(GetActiveColorSpace(), 0);
    SetGlobalManager(kPlayerSettingsSlot, nullptr);
    EXPECT_EQ(GetActiveColorSpace(), -1);
}

// The cursor state is process-wide: each step compares with what the step before left.
TEST_F(PlayerSettingsTest, DefaultCursorIsAppliedOnceTheDeviceExists)
{
    ScopedNoGraphicsRun noGraphics;
    // Producing registers each texture; a second registration would leave its first ID behind.
    Object* texture = Object::Produce(Object::GetTypeStatic(), &TypeRecords::Texture2D, 0, kMemBaseObject, CreationMode::Default);
    ASSERT_NE(texture, nullptr);
    Object* other = Object::Produce(Object::GetTypeStatic(), &TypeRecords::Texture2D, 0, kMemBaseObject, CreationMode::Default);
    ASSERT_NE(other, nullptr);
    auto current = [] { return GetCursorStatePtr() ? GetCursorStatePtr()->current.textureID : 0; };

    settings->cursorHotspot = Vector2f(2, 5);
    struct Case
    {
        int32_t mode;
        bool device;
        bool applied;
    } cases[] = {{1, true, true}, {2, true, true}, {0, true, false}, {4, true, false}, {1, false, false}};
    for (const Case& c : cases)
    {
        // Always the texture the cursor does not show, so an application shows as a change.
        Object* next = current() == texture->GetInstanceID() ? other : texture;
        const int32_t before = current();
        settings->defaultCursor.instanceID = next->GetInstanceID();
        if (c.device)
            InitializeGfxDevice(4);
        else
            DestroyGfxDevice();
        settings->InitAfterLoad(c.mode);
        const int32_t expected = c.applied ? next->GetInstanceID() : before;
        EXPECT_EQ(current(), expected) << "mode " << c.mode << " device " << c.device;
    }
    const CursorState& cursor = *GetCursorStatePtr();
    EXPECT_EQ(cursor.defaultCursor.textureID, cursor.current.textureID);
    EXPECT_EQ(cursor.current.hotspot.y, 5.0f);
    EXPECT_EQ(cursor.current.mode, 0);
    EXPECT_TRUE(cursor.needsUpdate);

    // A reference that names no texture leaves the cursor as it was.
    const int32_t kept = current();
    settings->defaultCursor.instanceID = settings->GetInstanceID();
    InitializeGfxDevice(4);
    settings->InitAfterLoad(1);
    EXPECT_EQ(current(), kept);

    // After the managers are loaded the cursor is applied without asking for the device.
    DestroyGfxDevice();
    Object* post = current() == texture->GetInstanceID() ? other : texture;
    settings->defaultCursor.instanceID = post->GetInstanceID();
    PlayerSettings::PostInitializeClass();
    EXPECT_EQ(current(), kept); // no settings in slot 0 yet
    SetGlobalManager(kPlayerSettingsSlot, settings);
    PlayerSettings::PostInitializeClass();
    EXPECT_EQ(current(), post->GetInstanceID());
    SetGlobalManager(kPlayerSettingsSlot, nullptr);
    DeleteObjectInternal(texture);
    DeleteObjectInternal(other);
}

TEST_F(PlayerSettingsTest, ResetKeepsIdentityAndRestoresTheRest)
{
    settings->companyName = "Brellix Games";
    settings->productGUID.data[0] = 7;
    settings->defaultCursor.instanceID = 42;
    settings->cloudProjectId = "cloud";
    settings->bundleVersion = "9.9";
    settings->targetPixelDensity = 300;
    settings->m_ColorGamuts.push_back(3);
    settings->m_SplashScreen.m_ShowVexalSplashScreen = false;
    settings->preloadedAssets.push_back(PPtr<Object>(12));
    settings->ResetToDefaults();
    EXPECT_STREQ(settings->companyName.c_str(), "Brellix Games");
    EXPECT_EQ(settings->productGUID.data[0], 7u);
    EXPECT_EQ(settings->defaultCursor.instanceID, 42);
    EXPECT_STREQ(settings->GetCloudProjectId().c_str(), "cloud");
    EXPECT_STREQ(settings->bundleVersion.c_str(), "1.0");
    EXPECT_EQ(settings->GetTargetPixelDensity(), 0);
    EXPECT_EQ(settings->GetColorGamuts().size(), 1u);
    EXPECT_TRUE(settings->GetSplashScreenSettings().GetShowVexalSplashScreen());
    EXPECT_TRUE(settings->preloadedAssets.empty());
}

class CollectIDs : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t) override
    {
        seen.push_back(instanceID);
        return instanceID;
    }
    std::vector<int32_t> seen;
};

TEST_F(PlayerSettingsTest, ReferenceWalkVisitsTheCursorSplashTexturesAndPreloadedAssets)
{
    SplashScreenSettings& splash = settings->m_SplashScreen;
    settings->defaultCursor.instanceID = 1;
    splash.m_SplashScreenLogos.push_back(SplashScreenLogo{SpritePPtr{2}, 1.0f});
    splash.m_SplashScreenLogos.push_back(SplashScreenLogo{SpritePPtr{3}, 1.0f});
    splash.m_SplashScreenBackgroundLandscape.instanceID = 4;
    splash.m_SplashScreenBackgroundPortrait.instanceID = 5;
    splash.m_VirtualRealitySplashScreen.instanceID = 6;
    settings->m_HolographicTrackingLossScreen.instanceID = 7;
    settings->preloadedAssets.push_back(PPtr<Object>(8));
    settings->preloadedAssets.push_back(PPtr<Object>(9));
    CollectIDs collect;
    ReferenceRemapTransfer walk(0, false);
    walk.SetGenerateIDFunctor(&collect);
    walk.Transfer(*settings, "Base");
    EXPECT_EQ(collect.seen, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}
}
