#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Shaders/Base/PropertyIdsOfRun.h"
#include "Runtime/Shaders/Base/Tests/ShaderBaseTestSupport.h"

namespace
{
using FastPropertyNameTest = PropertyNameTest;

TEST_F(FastPropertyNameTest, BuiltinNamesAliasesAndArrayNamesMapToTheirKindAndIndex)
{
    struct Case
    {
        const char* name;
        uint32_t id;
        const char* canonical;
    };
    const Case cases[] = {
        {"vexal_LightColor0", 0x40000000u, "vexal_LightColor0"},
        {"vexal_LightColor", 0x40000000u, "vexal_LightColor0"},
        {"glstate_light0_diffuse", 0x40000000u, "vexal_LightColor0"},
        {"glstate_light3_spotDirection", 0x40000013u, "vexal_SpotDirection3"},
        {"vexal_HalfStereoSeparation", 0x40000078u, "vexal_HalfStereoSeparation"},
        {"glstate_matrix_projection", 0x80000000u, "glstate_matrix_projection"},
        {"_World2Shadow2", 0x80000008u, "vexal_WorldToShadow2"},
        {"vexal_WorldToShadow", 0x80000006u, "vexal_WorldToShadow0"},
        {"white", 0xC0000000u, "white"},
        {"vexal_ProbeVolumeSH", 0xC0000018u, "vexal_ProbeVolumeSH"},
        {"<noninit>", 0xFFFFFFFFu, "<noninit>"},
    };
    for (const Case& c : cases)
    {
        FastPropertyName id;
        id.Init(c.name);
        EXPECT_EQ(uint32_t(id.index), c.id) << c.name;
        EXPECT_STREQ(id.GetName(), c.canonical) << c.name;
        // A second request is answered from the registry with the same id.
        EXPECT_EQ(uint32_t(Id(c.name).index), c.id) << c.name;
    }
}

TEST_F(FastPropertyNameTest, IdsThatNameNothingReadBackAsNonInit)
{
    for (uint32_t id : {0xFFFFFFFFu, 0x40000079u, 0x80000015u, 0xC0000019u, 0x3FFFFFFFu, 1000u})
        EXPECT_STREQ(FastPropertyName(int32_t(id)).GetName(), "<noninit>") << std::hex << id;
    EXPECT_STREQ(FastPropertyName(0).GetName(), "");
}

TEST_F(FastPropertyNameTest, NewNamesCountUpWhileBuiltinsAndNonInitLeaveTheCounter)
{
    EXPECT_EQ(Id("").index, 0);
    EXPECT_EQ(Id("_Color").index, 1);
    Id("vexal_LightColor0");
    Id("_World2Shadow");
    Id("bump");
    Id("<noninit>");
    EXPECT_EQ(Id("_MainTex").index, 2);
    EXPECT_EQ(Id("_Color").index, 1);
    EXPECT_STREQ(FastPropertyName(2).GetName(), "_MainTex");
    EXPECT_STREQ(FastPropertyName(3).GetName(), "<noninit>");
    EXPECT_EQ(Id("_Glossiness").index, 3);
}

TEST_F(FastPropertyNameTest, RequestsBeforeStartUpAreAnsweredInOrderAtStartUp)
{
    CleanupFastPropertyNames();
    // Ids that outlive start-up, as the static ones it is for.
    static FastPropertyName early, builtin, later;
    early = builtin = later = FastPropertyName(12345);
    early.Init("_EarlyName");
    builtin.Init("white");
    later.Init("_LaterName");
    EXPECT_EQ(early.index, 12345);
    EXPECT_EQ(ResolveFastPropertyName("_EarlyName").index, -1); // nothing recorded

    InitializeFastPropertyNames();
    EXPECT_EQ(early.index, 1);
    EXPECT_EQ(uint32_t(builtin.index), 0xC0000000u);
    EXPECT_EQ(later.index, 2);
    FastPropertyName afterwards;
    afterwards.Init("_EarlyName");
    EXPECT_EQ(afterwards.index, early.index);
}

TEST_F(FastPropertyNameTest, IdsKeptForARunAreResolvedAgainAfterARestart)
{
    PropertyIdsOfRun<FastPropertyName> kept;
    int resolves = 0;
    auto resolve = [&] {
        ++resolves;
        return Id("_Kept");
    };
    Id("_First");
    EXPECT_EQ(kept.Get(resolve).index, 2);
    EXPECT_EQ(kept.Get(resolve).index, 2);
    EXPECT_EQ(resolves, 1) << "resolved once in a run";

    CleanupFastPropertyNames();
    InitializeFastPropertyNames();
    EXPECT_EQ(kept.Get(resolve).index, 1) << "the new registry's id, not the number that now names another";
    EXPECT_STREQ(kept.Get(resolve).GetName(), "_Kept");
    EXPECT_EQ(resolves, 2);
}

TEST_F(FastPropertyNameTest, AnEarlyRequestFromTheStackIsNotKeptForStartUp)
{
    CleanupFastPropertyNames();
    FastPropertyName local(12345);
    local.Init("_StackName");
    EXPECT_EQ(local.index, -1) << "left uninitialised rather than written after it is gone";
    // The thread's stack, once known, covers its deeper frames too.
    auto deeper = [] {
        FastPropertyName inner(5);
        inner.Init("_DeeperName");
        return inner.index;
    };
    EXPECT_EQ(deeper(), -1);
    local.index = 777;
    InitializeFastPropertyNames();
    EXPECT_EQ(local.index, 777) << "start-up writes nothing into the stack";
}

TEST_F(FastPropertyNameTest, MoreThanFiveHundredEarlyRequestsAllLand)
{
    CleanupFastPropertyNames();
    const int kCount = 1200;
    std::vector<std::string> names;
    for (int i = 0; i < kCount; ++i)
        names.push_back("_Early" + std::to_string(i));
    std::vector<FastPropertyName> ids(kCount);
    for (int i = 0; i < kCount; ++i)
        ids[size_t(i)].Init(names[size_t(i)].c_str());

    InitializeFastPropertyNames();
    for (int i = 0; i < kCount; ++i)
    {
        ASSERT_EQ(ids[size_t(i)].index, i + 1);
        ASSERT_EQ(names[size_t(i)], ids[size_t(i)].GetName());
    }
}

TEST_F(FastPropertyNameTest, ManyNamesKeepTheirIdsAsTheRegistryGrows)
{
    std::vector<std::string> names;
    for (int i = 0; i < 5000; ++i)
        names.push_back("_Grow" + std::to_string(i * 7919));
    for (size_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(Id(names[i].c_str()).index, int(i) + 1);
    for (size_t i = 0; i < names.size(); ++i)
    {
        ASSERT_EQ(Id(names[i].c_str()).index, int(i) + 1);
        ASSERT_EQ(names[i], FastPropertyName(int(i) + 1).GetName());
    }
}

TEST(PropertyNameHash, IsTheLow28BitsOfTheCrc32)
{
    // The CRC-32 check value of "123456789" is 0xCBF43926.
    EXPECT_EQ(PropertyNameHash("123456789"), 0x0BF43926u);
    EXPECT_EQ(PropertyNameHash(""), 0u);
}

TEST_F(FastPropertyNameTest, FindByNameHashSeesOnlyResolvedNamesAndTheLastOfEqualHashes)
{
    EXPECT_EQ(FastPropertyName::FindByNameHash(PropertyNameHash("_NeverAsked")).index, -1);
    EXPECT_EQ(FastPropertyName::FindByNameHash(PropertyNameHash("white")).index, -1);
    const FastPropertyName color = Id("_Color");
    const FastPropertyName white = Id("white");
    EXPECT_EQ(FastPropertyName::FindByNameHash(PropertyNameHash("_Color")), color);
    EXPECT_EQ(FastPropertyName::FindByNameHash(PropertyNameHash("white")), white);

    // Two names whose 28-bit hashes collide: the one that sorts last wins, whatever the order
    // of registration.
    const char* const kSmaller = "_H1060004";
    const char* const kLarger = "_H389718";
    ASSERT_EQ(PropertyNameHash(kSmaller), PropertyNameHash(kLarger));
    ASSERT_EQ(PropertyNameHash(kLarger), 0x0F27784Bu);
    const FastPropertyName largerId = Id(kLarger);
    Id(kSmaller);
    EXPECT_EQ(FastPropertyName::FindByNameHash(PropertyNameHash(kSmaller)), largerId);
}

TEST_F(FastPropertyNameTest, TwoThreadsRegisteringOneNewNameGetOneId)
{
    for (int round = 0; round < 50; ++round)
    {
        const std::string name = "_Race" + std::to_string(round);
        std::atomic<int> ready{0};
        FastPropertyName ids[2];
        auto worker = [&](int which) {
            ready.fetch_add(1);
            while (ready.load() < 2)
            {
            }
            ids[which].Init(name.c_str());
        };
        std::thread a(worker, 0), b(worker, 1);
        a.join();
        b.join();
        ASSERT_EQ(ids[0], ids[1]);
        ASSERT_EQ(ids[0].index, round + 1);
    }
    EXPECT_EQ(Id("_AfterRaces").index, 51);
}
} // namespace
