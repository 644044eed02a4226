#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Utilities/CallbackArray.h"

namespace
{
std::vector<std::string> g_Calls;
CallbackArray1<int>* g_Array = nullptr;

void First(int v) { g_Calls.push_back("first " + std::to_string(v)); }
void Second(int v) { g_Calls.push_back("second " + std::to_string(v)); }
void Third(int v) { g_Calls.push_back("third " + std::to_string(v)); }
void WithData(const void* data, int v) { g_Calls.push_back(std::string(static_cast<const char*>(data)) + " " + std::to_string(v)); }
void RemovesItself(int v)
{
    g_Calls.push_back("self");
    g_Array->Unregister(&RemovesItself);
}
void AddsThird(int v)
{
    g_Calls.push_back("adds");
    g_Array->Unregister(&AddsThird);
    g_Array->Register(&Third);
}

struct CallbackArrayTest : ::testing::Test
{
    CallbackArray1<int> array;
    void SetUp() override
    {
        g_Calls.clear();
        g_Array = &array;
    }
    void TearDown() override { g_Array = nullptr; }
};

TEST_F(CallbackArrayTest, CallsInRegistrationOrderAndKeepsOrderOnRemoval)
{
    static const char kData[] = "data";
    array.Register(&First);
    array.Register(nullptr, &WithData, kData);
    array.Register(&Third);
    array.Invoke(1);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"first 1", "data 1", "third 1"}));

    g_Calls.clear();
    array.Unregister(&WithData, kData);
    EXPECT_EQ(array.GetNumRegistered(), 2u);
    array.Invoke(2);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"first 2", "third 2"}));
}

TEST_F(CallbackArrayTest, RemovalDuringInvokeSkipsNothing)
{
    array.Register(&First);
    array.Register(&RemovesItself);
    array.Register(&Second);
    array.Invoke(1);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"first 1", "self", "second 1"}));
    EXPECT_EQ(array.GetNumRegistered(), 2u);
    EXPECT_FALSE(array.IsRegistered(&RemovesItself));

    g_Calls.clear();
    array.Invoke(2);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"first 2", "second 2"}));
}

TEST_F(CallbackArrayTest, EntriesAddedDuringInvokeRunInTheSameWalk)
{
    array.Register(&AddsThird);
    array.Invoke(3);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"adds", "third 3"}));
    EXPECT_EQ(array.GetNumRegistered(), 1u);
}

TEST_F(CallbackArrayTest, DuplicatesAndUserDataMatching)
{
    static const char kA[] = "a";
    static const char kB[] = "b";
    array.Register(&First);
    array.Register(&First);
    array.Register(&WithData, kA);
    array.Unregister(&WithData, kB);
    EXPECT_EQ(array.GetNumRegistered(), 3u);
    array.Invoke(0);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"first 0", "first 0", "a 0"}));
    EXPECT_TRUE(array.IsRegistered(&WithData, kA));
    EXPECT_FALSE(array.IsRegistered(&WithData, kB));
    array.Unregister(&First);
    EXPECT_EQ(array.GetNumRegistered(), 2u);
}

TEST_F(CallbackArrayTest, CapacityIsBounded)
{
    for (int i = 0; i < CallbackArray1<int>::kMaxCallback; ++i)
        array.Register(&First);
    testing::internal::CaptureStderr();
    array.Register(&Second);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Callback registration failed. Increase kMaxCallback."), std::string::npos) << out;
    EXPECT_EQ(array.GetNumRegistered(), 128u);
    array.Invoke(0);
    EXPECT_EQ(g_Calls.size(), 128u);
    EXPECT_EQ(g_Calls.back(), "first 0");
}

CallbackArray g_Outer;
int g_NestedDepth = 0;
std::vector<int> g_NestedCalls;
void NestedA()
{
    g_NestedCalls.push_back(1);
    if (g_NestedDepth++ == 0)
    {
        g_Outer.Unregister(&NestedA);
        g_Outer.Invoke();
    }
}
void NestedB() { g_NestedCalls.push_back(2); }

// A walk started from inside a callback must not compact the entries under the outer walk.
TEST(CallbackArray, NestedInvokeLeavesCleanUpToOuterWalk)
{
    g_NestedDepth = 0;
    g_NestedCalls.clear();
    g_Outer.Register(&NestedA);
    g_Outer.Register(&NestedB);
    g_Outer.Invoke();
    EXPECT_EQ(g_NestedCalls, (std::vector<int>{1, 2, 2}));
    EXPECT_EQ(g_Outer.GetNumRegistered(), 1u);
    EXPECT_FALSE(g_Outer.IsInvoking());
    g_Outer.Unregister(&NestedB);
}
}
