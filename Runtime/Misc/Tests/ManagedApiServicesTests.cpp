#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagedTempMemoryScope.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Misc/ManagedApiServices.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/SceneManager/SceneManager.h"

namespace
{
std::vector<std::string> s_Logs;
void CaptureLog(LogType, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof(text), format, args);
    s_Logs.push_back(text);
}

struct LogCapture
{
    LogCapture()
    {
        s_Logs.clear();
        AddLogWriter(&CaptureLog);
    }
    ~LogCapture() { RemoveLogWriter(&CaptureLog); }
    bool Saw(const std::string& text) const
    {
        for (const std::string& line : s_Logs)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

template <class T>
dynamic_array<T> Array(std::initializer_list<T> values)
{
    dynamic_array<T> out(kMemDynamicArray);
    for (const T& v : values)
        out.push_back(v);
    return out;
}

template <class T>
std::vector<T> Vec(const dynamic_array<T>& a) { return std::vector<T>(a.begin(), a.end()); }

TEST(WeldVertices, DuplicatesMergeIntoTheFirstAndIndicesFollow)
{
    auto positions = Array<float>({0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0});
    dynamic_array<float> attributes(kMemDynamicArray);
    auto indices = Array<uint32_t>({0, 1, 2, 3, 4, 2});
    dynamic_array<int32_t> remap(kMemDynamicArray);
    ASSERT_TRUE(WeldVertices(positions, attributes, indices, remap));
    EXPECT_EQ(Vec(positions), (std::vector<float>{0, 0, 0, 1, 0, 0, 2, 0, 0}));
    EXPECT_EQ(Vec(remap), (std::vector<int32_t>{0, 1, 0, 1, 2}));
    EXPECT_EQ(Vec(indices), (std::vector<uint32_t>{0, 1, 0, 1, 2, 0}));
}

TEST(WeldVertices, NothingToWeldLeavesTheBuffersAlone)
{
    auto positions = Array<float>({0, 0, 0, 1, 0, 0});
    dynamic_array<float> attributes(kMemDynamicArray);
    auto indices = Array<uint32_t>({1, 0});
    dynamic_array<int32_t> remap(kMemDynamicArray);
    EXPECT_FALSE(WeldVertices(positions, attributes, indices, remap));
    EXPECT_EQ(Vec(positions), (std::vector<float>{0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(Vec(indices), (std::vector<uint32_t>{1, 0}));
}

TEST(WeldVertices, AttributesDecideBetweenNearAndExactComparison)
{
    struct Case
    {
        float firstDelta; // on the first (tolerant) attribute
        float lastDelta;  // on the last (exact) attribute
        bool welded;
    };
    const Case cases[] = {{0.0f, 0.0f, true}, {0.0000005f, 0.0f, true}, {0.00001f, 0.0f, false}, {0.0f, 0.0000005f, false}};
    for (const Case& c : cases)
    {
        auto positions = Array<float>({3, 4, 5, 3, 4, 5});
        auto attributes = Array<float>({0.5f, 0, 0, 0, 0, 0, 0, 0.25f, 0.5f + c.firstDelta, 0, 0, 0, 0, 0, 0, 0.25f + c.lastDelta});
        auto indices = Array<uint32_t>({0, 1});
        dynamic_array<int32_t> remap(kMemDynamicArray);
        EXPECT_EQ(WeldVertices(positions, attributes, indices, remap), c.welded) << c.firstDelta << " " << c.lastDelta;
        EXPECT_EQ(positions.size(), c.welded ? 3u : 6u);
        EXPECT_EQ(attributes.size(), c.welded ? 8u : 16u);
    }
}

TEST(WeldVertices, AnIndexPastTheVerticesIsLeftAsItWas)
{
    auto positions = Array<float>({0, 0, 0, 0, 0, 0});
    dynamic_array<float> attributes(kMemDynamicArray);
    auto indices = Array<uint32_t>({1, 7});
    dynamic_array<int32_t> remap(kMemDynamicArray);
    ASSERT_TRUE(WeldVertices(positions, attributes, indices, remap));
    EXPECT_EQ(Vec(indices), (std::vector<uint32_t>{0, 7}));
}

TEST(PlatformIdentity, FixedAnswersAndLanguageCodes)
{
    EXPECT_STREQ(GetVexalVersion(), "2018.4.10v1");
    EXPECT_EQ(GetRuntimePlatform(), 8);
    EXPECT_STREQ(GetRuntimePlatformName(), "iPhonePlayer");
    EXPECT_EQ(GetOperatingSystemFamily(), 0);
    EXPECT_STREQ(GetLanguageCode(0), "af");
    EXPECT_STREQ(GetLanguageCode(10), "en");
    EXPECT_STREQ(GetLanguageCode(41), "zh-hans");
    EXPECT_STREQ(GetLanguageCode(42), "");
    EXPECT_STREQ(GetLanguageCode(-1), "");
}

TEST(ForceCrash, AnUnknownKindIsReturnedAsTheManagedError)
{
    EXPECT_EQ(std::string(ForceCrash(7).c_str()), "Invalid crash type: 7");
    EXPECT_DEATH(ForceCrash(2), "");
}

TEST(ManagedTempMem, NestedScopesTakeTheirOwnBlocksAndTheOutermostGivesItsBack)
{
    ASSERT_EQ(GetCurrentManagedTempMemScope(), nullptr);
    EXPECT_EQ(ManagedTempMemAllocate(16, 16), nullptr);
    // Earlier tests leave blocks pooled; the counts below start from at most one.
    while (GetManagedTempMemPooledBlockCount() > 1)
        ManagedTempMemScopeLeave(ManagedTempMemScopeEnter(true));
    ManagedTempMemScope* outer = ManagedTempMemScopeEnter(false);
    const size_t pooled = GetManagedTempMemPooledBlockCount();
    ManagedTempMemScope* inner = ManagedTempMemScopeEnter(false);
    EXPECT_NE(outer->block, inner->block);
    EXPECT_EQ(inner->previous, outer);
    void* memory = ManagedTempMemAllocate(100, 16);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(inner->allocations.size(), 1u);
    ManagedTempMemScopeLeave(inner);
    EXPECT_EQ(GetCurrentManagedTempMemScope(), outer);
    StackAllocator* outerBlock = outer->block;
    ManagedTempMemScopeLeave(outer);
    EXPECT_EQ(GetCurrentManagedTempMemScope(), nullptr);
    EXPECT_EQ(GetManagedTempMemPooledBlockCount(), pooled + 2);
    // The next scope reuses a pooled block instead of making one.
    ManagedTempMemScope* again = ManagedTempMemScopeEnter(false);
    EXPECT_EQ(GetManagedTempMemPooledBlockCount(), pooled + 1);
    EXPECT_EQ(again->block, outerBlock);
    ManagedTempMemScopeLeave(again);
}

// The player's hooks put a behaviour-list pass inside a managed temporary-memory scope.
TEST(ManagedTempMem, TheObjectModelsScopeOpensThePlayersScope)
{
    ScopedSlotInstall<const ManagedTempMemoryScopeHooks> restore(gManagedTempMemoryScopeHooks, nullptr);
    InstallPlayerScriptingHooks();
    ASSERT_NE(gManagedTempMemoryScopeHooks.Get(), nullptr);
    {
        ManagedTempMemoryScope scope;
        EXPECT_NE(GetCurrentManagedTempMemScope(), nullptr);
        EXPECT_NE(ManagedTempMemAllocate(16, 16), nullptr);
    }
    EXPECT_EQ(GetCurrentManagedTempMemScope(), nullptr);
    UninstallPlayerScriptingHooks();
}

TEST(MutualReferences, LinksMoveAndBackReferencesFollow)
{
    MutualReferenceOwner a, b, c;
    SingleReferenceLink one, two;
    LinkSingle(a, one);
    LinkSingle(a, two);
    LinkMutual(a, b);
    ASSERT_EQ(a.entries.size(), 3u);
    // Relinking a single peer takes it off its old owner; the last entry moves into its place.
    LinkSingle(c, one);
    EXPECT_EQ(one.owner, &c);
    ASSERT_EQ(a.entries.size(), 2u);
    EXPECT_EQ(a.entries[0].peer, &b);
    EXPECT_EQ(b.entries[0].index, 0);
    EXPECT_EQ(two.position, 1);
    UnlinkAt(b, 0);
    EXPECT_TRUE(b.entries.empty());
    ASSERT_EQ(a.entries.size(), 1u);
    EXPECT_EQ(a.entries[0].peer, &two);
    EXPECT_EQ(two.position, 0);
    ClearReferences(a);
    EXPECT_EQ(two.owner, nullptr);
    ClearReferences(c);
    EXPECT_EQ(one.owner, nullptr);
}

struct SendState
{
    MutualReferenceOwner* owner;
    std::vector<void*> visited;
};

TEST(MutualReferences, ASendSkipsEntriesThatAReceiverRemoves)
{
    MutualReferenceOwner owner;
    SingleReferenceLink links[4];
    for (SingleReferenceLink& link : links)
        LinkSingle(owner, link);
    SendState state{&owner, {}};
    // The first receiver (the last peer) unlinks the entries at 0 twice: the first peer
    // and itself, which the unlink moved there; the two left are still visited.
    SendToReferences(
        owner, [](void* peer, void* data) {
            SendState& s = *static_cast<SendState*>(data);
            s.visited.push_back(peer);
            if (s.visited.size() == 1)
            {
                UnlinkAt(*s.owner, 0);
                UnlinkAt(*s.owner, 0);
            }
        },
        &state);
    EXPECT_EQ(state.visited, (std::vector<void*>{&links[3], &links[1], &links[2]}));
    ClearReferences(owner);
}

TEST(GradientKeys, TooManyOrMissingKeysLeaveTheGradientUnchanged)
{
    LogCapture logs;
    Gradient gradient;
    const Gradient before = gradient;
    GradientColorKey keys[9] = {};
    GradientSetColorKeys(gradient, keys, 9, false);
    EXPECT_TRUE(logs.Saw("Max number of color keys is 8 (given 9)"));
    GradientSetColorKeys(gradient, nullptr, 0, true);
    EXPECT_TRUE(logs.Saw("SetKeys: Invalid input ColorKey array"));
    GradientAlphaKey alphas[9] = {};
    GradientSetAlphaKeys(gradient, alphas, 9, false);
    EXPECT_TRUE(logs.Saw("Max number of alpha keys is 8 (given 9)"));
    GradientSetAlphaKeys(gradient, nullptr, 0, true);
    EXPECT_TRUE(logs.Saw("SetKeys: Invalid input AlphaKey array"));
    EXPECT_TRUE(gradient == before);

    GradientColorKey two[2] = {{ColorRGBAf(1, 0, 0, 0.5f), 0.0f}, {ColorRGBAf(0, 0, 1, 0.5f), 1.0f}};
    GradientSetColorKeys(gradient, two, 2, false);
    dynamic_array<GradientColorKey> out(kMemDynamicArray);
    GradientGetColorKeys(gradient, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].color.a, 1.0f);
    EXPECT_EQ(out[1].time, 1.0f);
    EXPECT_TRUE(GradientInternalEquals(&gradient, &gradient));
    EXPECT_FALSE(GradientInternalEquals(&gradient, nullptr));
    EXPECT_EQ(GradientEvaluate(gradient, 5.0f).b, GradientEvaluate(gradient, 1.0f).b);
}

TEST(SceneQueries, AnIndexOutsideTheLoadedScenesIsAnArgumentError)
{
    CreateRuntimeSceneManager();
    const int32_t count = GetRuntimeSceneManager()->GetSceneCount();
    for (int32_t index : {-1, count})
    {
        int32_t handle = 0;
        core::string error;
        EXPECT_FALSE(SceneManagerGetSceneAt(index, handle, error));
        EXPECT_EQ(std::string(error.c_str()), "Scene index \"" + std::to_string(index) + "\" is out of range.");
    }
    EXPECT_EQ(SceneGetNameInternal(12345), nullptr);
    EXPECT_EQ(SceneGetBuildIndexInternal(12345), -1);
}
TEST(GameObjectCreation, ANullNameGivesTheDefaultNameAndATransform)
{
    GameObject& unnamed = GameObjectInternalCreate(nullptr);
    GameObject& named = GameObjectInternalCreate("Player");
    EXPECT_STREQ(unnamed.GetName(), "New Game Object");
    EXPECT_STREQ(named.GetName(), "Player");
    ASSERT_EQ(unnamed.GetComponentContainer().size(), 1u);
    EXPECT_NE(unnamed.QueryComponent<Transform>(), nullptr);
    const size_t before = GetRegisteredObjectCount();
    DestroyObjectHighLevel(&unnamed);
    DestroyObjectHighLevel(&named);
    EXPECT_EQ(GetRegisteredObjectCount(), before - 4);
}
}
