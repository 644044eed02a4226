#include <gtest/gtest.h>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include "Runtime/Shaders/Base/ShaderTags.h"

namespace
{
class ShaderTagsTest : public testing::Test
{
protected:
    void SetUp() override { ShaderTagRegistry::Initialize(); }
    void TearDown() override { ShaderTagRegistry::Cleanup(); }
};

TEST_F(ShaderTagsTest, BuiltinNamesHaveFixedIdsWhateverTheirCase)
{
    const std::pair<const char*, ShaderTag> cases[] = {
        {"", 0},
        {"<invalid>", 0},
        {"LightMode", 1},
        {"lightmode", 1},
        {"LIGHTMODE", 1},
        {"ShadowCaster", 2},
        {"vertex", 4},
        {"VERTEXLMRGBM", 6},
        {"Queue", 8},
        {"RenderType", 14},
        {"renderpipeline", 17},
        {"Always", 18},
        {"ForwardBase", 19},
        {"Deferred", 23},
        {"SRPDefaultUnlit", 27},
    };
    for (const auto& [name, id] : cases)
        EXPECT_EQ(ShaderTagRegistry::Intern(core::string(name)), id) << name;
    EXPECT_EQ(ShaderTag(kShaderTagQueue), 8);
    EXPECT_EQ(ShaderTag(kShaderTagRenderType), 14);
}

TEST_F(ShaderTagsTest, NamesReadBackAsFirstRegistered)
{
    EXPECT_EQ(ShaderTagRegistry::GetName(1), "LIGHTMODE");
    EXPECT_EQ(ShaderTagRegistry::GetName(14), "RenderType");
    EXPECT_EQ(ShaderTagRegistry::GetName(0), "");
    EXPECT_EQ(ShaderTagRegistry::GetName(28), "<unknown tag>");
    EXPECT_EQ(ShaderTagRegistry::GetName(-5), "<unknown tag>");

    EXPECT_EQ(ShaderTagRegistry::Intern("Opaque"), 28);
    EXPECT_EQ(ShaderTagRegistry::Intern("OPAQUE"), 28);
    EXPECT_EQ(ShaderTagRegistry::Intern("Transparent"), 29);
    EXPECT_EQ(ShaderTagRegistry::GetName(28), "Opaque");
}

TEST_F(ShaderTagsTest, NumberingStartsAgainAfterCleanup)
{
    EXPECT_EQ(ShaderTagRegistry::Intern("First"), 28);
    ShaderTagRegistry::Cleanup();
    ShaderTagRegistry::Initialize();
    EXPECT_EQ(ShaderTagRegistry::GetName(28), "<unknown tag>");
    EXPECT_EQ(ShaderTagRegistry::Intern("Second"), 28);
}

TEST_F(ShaderTagsTest, TheLightModeTableHoldsTheTagIdsInIndexOrder)
{
    const ShaderTag expected[kLightModeCount] = {18, 4, 5, 6, 19, 20, 21, 22, 2, 3, 23, 24, 25, 26, 27};
    for (int i = 0; i < kLightModeCount; ++i)
        EXPECT_EQ(gLightModeTags[i], expected[i]) << i;
}

TEST_F(ShaderTagsTest, LightModeOfATagMap)
{
    std::map<ShaderTag, ShaderTag> tags;
    EXPECT_EQ(GetLightModeFromTags(kLightModeMeta, tags), kLightModeMeta);
    tags[kShaderTagQueue] = ShaderTagRegistry::Intern("Geometry");
    EXPECT_EQ(GetLightModeFromTags(kLightModeAlways, tags), kLightModeAlways);

    const std::pair<const char*, LightMode> values[] = {
        {"forwardbase", kLightModeForwardBase},
        {"Vertex", kLightModeVertex},
        {"ShadowCollector", kLightModeShadowCollector},
        {"SRPDEFAULTUNLIT", kLightModeSRPDefaultUnlit},
        {"NoSuchMode", kLightModeNeverExecuted},
    };
    for (const auto& [value, mode] : values)
    {
        tags[kShaderTagLightMode] = ShaderTagRegistry::Intern(value);
        EXPECT_EQ(GetLightModeFromTags(kLightModeAlways, tags), mode) << value;
    }
    EXPECT_EQ(int(kLightModeForwardBase), 4);
    EXPECT_EQ(int(kLightModeNeverExecuted), 13);
}

TEST_F(ShaderTagsTest, TwoThreadsInterningOneNewNameGetOneId)
{
    for (int round = 0; round < 50; ++round)
    {
        const std::string name = "Race" + std::to_string(round);
        std::atomic<int> ready{0};
        ShaderTag ids[2] = {-1, -1};
        auto worker = [&](int which) {
            ready.fetch_add(1);
            while (ready.load() < 2)
            {
            }
            ids[which] = ShaderTagRegistry::Intern(name.c_str());
        };
        std::thread a(worker, 0), b(worker, 1);
        a.join();
        b.join();
        ASSERT_EQ(ids[0], ids[1]);
        ASSERT_EQ(ids[0], 28 + round);
    }
}
} // namespace
