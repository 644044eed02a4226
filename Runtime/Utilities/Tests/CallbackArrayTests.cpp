#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Utilities/CallbackArray.h"

namespace
{
std::vector<std::string> gCalls;
CallbackArray1<int>* gArray = nullptr;

void First(int v) { gCalls.push_back("first " + std::to_string(v)); }
void Second(int v) { gCalls.push_back("second " + std::to_string(v)); }
void Third(int v) { gCalls.push_back("third " + std::to_string(v)); }
void WithData(const void* data, int v) { gCalls.push_back(std::string(static_cast<const char*>(data)) + " " + std::to_string(v)); }
void RemovesItself(int v)
{
    gCalls.push_back("self");
    gArray->Unregister(&RemovesItself);
}
void AddsThird(int v)
{
    gCalls.push_back("adds");
    gArray->Unregister(&AddsThird);
    gArray->Register(&Third);
}

struct CallbackArrayTest : ::testing::Test
{
    CallbackArray1<int> array;
    void SetUp() override
    {
        gCalls.clear();
        gArray = &array;
    }
    void TearDown() override { gArray = nullptr; }
};

TEST_F(CallbackArrayTest, CallsInRegistrationOrderAndKeepsOrderOnRemoval)
{
    static const char kData[] = "data";
    array.Register(&First);
    array.Register(nullptr, &WithData, kData);
    array.Register(&Third);
    array.Invoke(1);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"first 1", "data 1", "third 1"}));

    gCalls.clear();
    array.Unregister(&WithData, kData);
    EXPECT_EQ(array.GetNumRegistered(), 2u);
    array.Invoke(2);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"first 2", "third 2"}));
}

TEST_F(CallbackArrayTest, RemovalDuringInvokeSkipsNothing)
{
    array.Register(&First);
    array.Register(&RemovesItself);
    array.Register(&Second);
    array.Invoke(1);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"first 1", "self", "second 1"}));
    EXPECT_EQ(array.GetNumRegistered(), 2u);
    EXPECT_FALSE(array.IsRegistered(&RemovesItself));

    gCalls.clear();
    array.Invoke(2);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"first 2", "second 2"}));
}

TEST_F(CallbackArrayTest, EntriesAddedDuringInvokeRunInTheSameWalk)
{
    array.Register(&AddsThird);
    array.Invoke(3);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"adds", "third 3"}));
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
    EXPECT_EQ(gCalls, (std::vector<std::string>{"first 0", "first 0", "a 0"}));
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
    EXPECT_EQ(gCalls.size(), 128u);
    EXPECT_EQ(gCalls.back(), "first 0");
}

CallbackArray gOuter;
int gNestedDepth = 0;
std::vector<int> gNestedCalls;
void NestedA()
{
    gNestedCalls.push_back(1);
    if (gNestedDepth++ == 0)
    {
        gOuter.Unregister(&NestedA);
        gOuter.Invoke();
    }
}
void NestedB() { gNestedCalls.push_back(2); }

// A walk started from inside a callback must not compact the entries under the outer walk.
TEST(CallbackArray, NestedInvokeLeavesCleanUpToOuterWalk)
{
    gNestedDepth = 0;
    gNestedCalls.clear();
    gOuter.Register(&NestedA);
    gOuter.Register(&NestedB);
    gOuter.Invoke();
    EXPECT_EQ(gNestedCalls, (std::vector<int>{1, 2, 2}));
    EXPECT_EQ(gOuter.GetNumRegistered(), 1u);
    EXPECT_FALSE(gOuter.IsInvoking());
    gOuter.Unregister(&NestedB);
}
}
