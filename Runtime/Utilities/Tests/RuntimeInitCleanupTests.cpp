#include <gtest/gtest.h>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Utilities/LazyStatic.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
std::string gCalls;

void Init(void* tag) { gCalls += "i" + std::string(static_cast<const char*>(tag)); }
void Cleanup(void* tag) { gCalls += "c" + std::string(static_cast<const char*>(tag)); }

// The registry is process-wide: runs that clean up happen in a child process so
// the other units' nodes of this test executable stay initialised.
#define EXPECT_CALLS_IN_CHILD(body, expected) \
    EXPECT_EXIT( \
        { \
            gCalls.clear(); \
            body; \
            std::fprintf(stderr, "calls=%s\n", gCalls.c_str()); \
            std::exit(gCalls == (expected) ? 0 : 1); \
        }, \
        testing::ExitedWithCode(0), "")
} // namespace

TEST(RuntimeInitCleanup, EqualOrdersRunByAddressWhateverTheRegistrationOrder)
{
    static RuntimeInitCleanupNode nodes[2];
    static char a[] = "A", b[] = "B";
    for (int first = 0; first < 2; ++first)
    {
        EXPECT_CALLS_IN_CHILD(
            {
                RegisterRuntimeInitCleanup(nodes[first], Init, Cleanup, 0, first == 0 ? a : b);
                RegisterRuntimeInitCleanup(nodes[1 - first], Init, Cleanup, 0, first == 0 ? b : a);
                ExecuteRuntimeInitializations();
                ExecuteRuntimeCleanups();
            },
            "iAiBcBcA");
    }
}

TEST(RuntimeInitCleanup, OrderValueDecidesBeforeAddress)
{
    static RuntimeInitCleanupNode nodes[3];
    static char a[] = "A", b[] = "B", c[] = "C";
    EXPECT_CALLS_IN_CHILD(
        {
            RegisterRuntimeInitCleanup(nodes[0], Init, Cleanup, 5, a);
            RegisterRuntimeInitCleanup(nodes[1], Init, Cleanup, -1, b);
            RegisterRuntimeInitCleanup(nodes[2], Init, Cleanup, -1000000, c);
            ExecuteRuntimeInitializations();
            ExecuteRuntimeCleanups();
        },
        "iCiBiAcAcBcC");
}

TEST(RuntimeInitCleanup, NodeWithoutInitIsStillCleanedUp)
{
    static RuntimeInitCleanupNode node;
    static char a[] = "A";
    EXPECT_CALLS_IN_CHILD(
        {
            RegisterRuntimeInitCleanup(node, nullptr, Cleanup, 0, a);
            ExecuteRuntimeInitializations();
            ExecuteRuntimeCleanups();
        },
        "cA");
}

TEST(RuntimeInitCleanup, InitialisesOnceAndAgainAfterCleanup)
{
    static RuntimeInitCleanupNode node;
    static char a[] = "A";
    EXPECT_CALLS_IN_CHILD(
        {
            RegisterRuntimeInitCleanup(node, Init, Cleanup, 0, a);
            ExecuteRuntimeInitializations();
            ExecuteRuntimeInitializations();
            ExecuteRuntimeCleanups();
            ExecuteRuntimeCleanups();
            ExecuteRuntimeInitializations();
        },
        "iAcAiA");
}

TEST(RuntimeInitCleanup, UnregisteredNodeIsNotCleanedUp)
{
    static RuntimeInitCleanupNode nodes[3];
    static char a[] = "A", b[] = "B", c[] = "C";
    EXPECT_CALLS_IN_CHILD(
        {
            RegisterRuntimeInitCleanup(nodes[0], Init, Cleanup, 0, a);
            RegisterRuntimeInitCleanup(nodes[1], Init, Cleanup, 0, b);
            RegisterRuntimeInitCleanup(nodes[2], Init, Cleanup, 0, c);
            ExecuteRuntimeInitializations();
            UnregisterRuntimeInitCleanup(nodes[2]); // the head
            UnregisterRuntimeInitCleanup(nodes[0]); // the tail of ours
            UnregisterRuntimeInitCleanup(nodes[0]); // twice is harmless
            ExecuteRuntimeCleanups();
        },
        "iAiBiCcB");
}

TEST(RuntimeInitCleanup, AScopeCleansUpOnlyTheNodesItStartedNewestFirst)
{
    static RuntimeInitCleanupNode nodes[3];
    static char a[] = "A", b[] = "B", c[] = "C";
    EXPECT_CALLS_IN_CHILD(
        {
            RegisterRuntimeInitCleanup(nodes[0], Init, Cleanup, 0, a);
            ExecuteRuntimeInitializations();
            RegisterRuntimeInitCleanup(nodes[1], Init, Cleanup, 0, b);
            RegisterRuntimeInitCleanup(nodes[2], Init, Cleanup, 1, c);
            {
                ScopedRuntimeInitializations scope;
                gCalls += "|";
            }
            gCalls += "|";
            {
                // Started again by the next scope: start-up repeats in one process.
                ScopedRuntimeInitializations again;
            }
            ExecuteRuntimeCleanups();
        },
        "iAiBiC|cCcB|iBiCcCcBcA");
}

TEST(RuntimeInitCleanup, NestedScopesAndMarkedNodesKeepWhatTheyDidNotStart)
{
    static RuntimeInitCleanupNode nodes[3];
    static char m[] = "M", b[] = "B", c[] = "C";
    EXPECT_CALLS_IN_CHILD(
        {
            // M's work ran directly, outside any scope: no scope may clean it up.
            RegisterRuntimeInitCleanup(nodes[0], Init, Cleanup, 0, m);
            MarkRuntimeNodeInitialised(nodes[0]);
            ExecuteRuntimeInitializations();
            RegisterRuntimeInitCleanup(nodes[1], Init, Cleanup, 0, b);
            {
                ScopedRuntimeInitializations outer;
                RegisterRuntimeInitCleanup(nodes[2], Init, Cleanup, 0, c);
                {
                    ScopedRuntimeInitializations inner;
                }
                gCalls += "|";
            }
            gCalls += "|";
            ExecuteRuntimeCleanups();
        },
        "iBiCcC|cB|cM");
}

namespace
{
RuntimeInitCleanupNode gStaticNode;
int gStaticNodeInits = 0;
REGISTER_RUNTIME_INIT_CLEANUP(
    gStaticNode, [](void*) { ++gStaticNodeInits; }, nullptr, 0, nullptr);
} // namespace

TEST(RuntimeInitCleanup, StaticRegistrationRunsAtStartUp)
{
    ExecuteRuntimeInitializations();
    EXPECT_EQ(gStaticNodeInits, 1);
    EXPECT_EQ(gStaticNode.m_Initialised, 1);
    ExecuteRuntimeInitializations();
    EXPECT_EQ(gStaticNodeInits, 1);
}

namespace
{
template <int Tag>
struct Counted
{
    static inline std::atomic<int> constructed{0};
    static inline std::atomic<int> destroyed{0};
    MemLabelId label;
    explicit Counted(MemLabelId l) : label(l) { constructed.fetch_add(1); }
    ~Counted() { destroyed.fetch_add(1); }
};
} // namespace

TEST(LazyStatic, RacingAccessorsConstructOnce)
{
    static LazyStaticObject<Counted<1>> lazy(kMemUtility, "Test Area", "Counted");
    std::atomic<bool> go{false};
    std::vector<Counted<1>*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            while (!go.load())
            {
            }
            seen[i] = lazy.Get();
        });
    go = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(Counted<1>::constructed.load(), 1);
    for (Counted<1>* p : seen)
        EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(seen[0]->label, kMemUtility);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(seen[0]) % VX_DEFAULT_ALIGN, 0u);
}

TEST(LazyStatic, NodeCreatesAndDestroysTheObject)
{
    EXPECT_EXIT(
        {
            // Made in the child: one in the parent would be initialised by later tests.
            LazyStaticObject<Counted<2>> lazy(kMemManager, "Managers", "Counted");
            using C = Counted<2>;
            C::constructed = 0;
            C::destroyed = 0;
            bool ok = lazy.GetIfCreated() == nullptr;
            ExecuteRuntimeInitializations();
            ok = ok && lazy.GetIfCreated() != nullptr && C::constructed == 1;
            ExecuteRuntimeCleanups();
            ok = ok && lazy.GetIfCreated() == nullptr && C::destroyed == 1;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(LazyStatic, NamesAreCutTo31Characters)
{
    LazyStatic record;
    LazyStatic::SetNames(record, "Log System", nullptr);
    EXPECT_STREQ(record.m_AreaName, "Log System");
    EXPECT_STREQ(record.m_ObjectName, "");
    const std::string longName(40, 'n');
    LazyStatic::SetNames(record, longName.c_str(), "LogMessages");
    EXPECT_EQ(std::string(record.m_AreaName), std::string(31, 'n'));
    EXPECT_STREQ(record.m_ObjectName, "LogMessages");
}

TEST(ModuleInterfaces, SlotsAnswerNullUntilFilled)
{
    EXPECT_EQ(GetIVRDevice(), nullptr);
    EXPECT_EQ(GetIAudio(), nullptr);
    int fakeModule = 0;
    IAudio* audio = reinterpret_cast<IAudio*>(&fakeModule);
    SetIAudio(audio);
    EXPECT_EQ(GetIAudio(), audio);
    SetIAudio(nullptr);
    EXPECT_EQ(GetIAudio(), nullptr);
}
