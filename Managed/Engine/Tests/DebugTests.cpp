#include <cmath>
#include <gtest/gtest.h>
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"
#include "Managed/Engine/Tests/ObjectTestSupport.h"

using namespace managedtests;
using namespace VexalEngine;

namespace
{
vexrt::String* S(const char* text) { return vexrt::NewStringUTF8(text); }

VexalEngine::Object* EngineObjectWith(void* native)
{
    auto* o = static_cast<VexalEngine::Object*>(vexrt::NewObject(vexrt::ClassOf<VexalEngine::Object>()));
    o->m_CachedPtr = native;
    return o;
}

class DebugTest : public ::testing::Test
{
protected:
    // The object equality the asserts use is a fake of the object suites.
    static void SetUpTestSuite() { objecttests::InstallObjectFakes(); }
    void SetUp() override
    {
        Journal().clear();
        Assert::throwOnFailure = false;
    }
    void TearDown() override
    {
        Assert::throwOnFailure = false;
        Logger* logger = Debug::get_logger();
        logger->logEnabled = true;
        logger->filterLogType = VexalEngine::LogType::Log;
    }
};

TEST_F(DebugTest, EachLevelReachesTheEngineLogWithTheDefaultFilter)
{
    int alive = 0;
    VexalEngine::Object* context = EngineObjectWith(&alive);
    Debug::Log(S("a"));
    Debug::LogWarning(S("b"));
    Debug::LogError(S("c"));
    Debug::LogAssertion(S("d"));
    Debug::LogWarning(S("e"), context);
    Debug::LogError(nullptr, context);
    EXPECT_EQ(TakeJournal(), "Internal_Log(3,a,null); Internal_Log(2,b,null); Internal_Log(0,c,null); Internal_Log(1,d,null); "
                             "Internal_Log(2,e,obj); Internal_Log(0,Null,obj)");
}

TEST_F(DebugTest, FormatsAreFilledFromTheArgumentsAndMismatchesLogNothing)
{
    ObjectArray* args = ObjectArray::New(2);
    args->Elements()[0] = S("x");
    args->Elements()[1] = S("y");
    Debug::LogWarningFormat(S("{1}-{0}"), args);
    Debug::LogErrorFormat(EngineObjectWith(args), S("[{0}]"), args);
    EXPECT_EQ(TakeJournal(), "Internal_Log(2,y-x,null); Internal_Log(0,[x],obj)");

    vexrt::Exception* raised = RaisedBy([&] { Debug::LogWarningFormat(S("{2}"), args); });
    EXPECT_EQ(ClassNameOf(raised), "System.FormatException");
    EXPECT_EQ(TakeJournal(), "");
}

TEST_F(DebugTest, ExceptionsAreHandedOverAndANullOneIsRefused)
{
    vexrt::Exception* e = vexrt::CreateException(vexrt::ClassOf<vexrt::InvalidOperationException>(), "boom");
    Debug::LogException(e);
    EXPECT_EQ(TakeJournal(), "Internal_LogException(boom,null)");
    EXPECT_EQ(ClassNameOf(RaisedBy([] { Debug::LogException(nullptr); })), "System.ArgumentNullException");
    EXPECT_EQ(TakeJournal(), "");
}

TEST_F(DebugTest, TheLoggerFiltersByLevelAndLetsExceptionsThroughWhileEnabled)
{
    Logger* logger = Debug::get_logger();
    logger->filterLogType = VexalEngine::LogType::Warning;
    Debug::Log(S("dropped"));
    Debug::LogWarning(S("kept"));
    Debug::LogException(vexrt::CreateException(vexrt::ClassOf<vexrt::InvalidOperationException>(), "ex"));
    EXPECT_EQ(TakeJournal(), "Internal_Log(2,kept,null); Internal_LogException(ex,null)");

    logger->logEnabled = false;
    Debug::LogError(S("off"));
    Debug::LogException(vexrt::CreateException(vexrt::ClassOf<vexrt::InvalidOperationException>(), "ex"));
    EXPECT_EQ(TakeJournal(), "");
}

TEST_F(DebugTest, DrawLineDefaultsToNoDurationAndDepthTest)
{
    Debug::DrawLine(Vector3{1, 2, 3}, Vector3{4, 5, 6}, Color::get_red());
    Debug::DrawLine(Vector3{0, 0, 0}, Vector3{1, 1, 1}, Color::get_clear(), 2.0f, false);
    EXPECT_EQ(TakeJournal(), "DrawLine(1 2 3,4 5 6,1 0 0 1,0,1); DrawLine(0 0 0,1 1 1,0 0 0 0,2,0)");
}

TEST_F(DebugTest, FailedAssertionsAreLoggedAsAssertionsUnlessTheyMustRaise)
{
    Assert::Fail(nullptr, S("u"));
    Assert::Fail(S("m"), nullptr);
    EXPECT_EQ(TakeJournal(), "Internal_Log(1,u\nAssertion failed,null); Internal_Log(1,m,null)");

    Assert::throwOnFailure = true;
    vexrt::Exception* raised = RaisedBy([] { Assert::Fail(S("m"), S("u")); });
    EXPECT_EQ(ClassNameOf(raised), "VexalEngine.Assertions.AssertionException");
    // The exception puts the user message last, the log first.
    EXPECT_EQ(MessageOf(raised), "m\nu");
    EXPECT_EQ(TakeJournal(), "");
}

TEST_F(DebugTest, AreEqualUsesTheEngineEqualityForObjects)
{
    int alive = 0;
    VexalEngine::Object* live = EngineObjectWith(&alive);
    VexalEngine::Object* destroyed = EngineObjectWith(nullptr);
    Assert::AreEqual(nullptr, destroyed, S("mine"));
    Assert::AreEqual(live, live, nullptr);
    EXPECT_EQ(TakeJournal(), "");

    Assert::AreEqual(live, destroyed, S("mine"));
    std::string logged = TakeJournal();
    EXPECT_EQ(logged.rfind("Internal_Log(1,mine\nAssertion failure. Values are not equal.\nExpected: ", 0), 0u) << logged;
}

TEST_F(DebugTest, AreEqualOnIntegersNamesBothValues)
{
    Assert::AreEqual(4, 4);
    EXPECT_EQ(TakeJournal(), "");
    Assert::AreEqual(1, 2);
    EXPECT_EQ(TakeJournal(), "Internal_Log(1,Assertion failure. Values are not equal.\nExpected: 2 == 1,null)");
}

TEST_F(DebugTest, TypedAreEqualUsesTheComparerAndNamesBothValues)
{
    Assert::AreEqual<float>(0.5f, 0.5f, S("mine"));
    Assert::AreEqual<float>(1.0f, 1.25f, S("mine"), [](float a, float b) { return std::abs(a - b) < 0.5f; });
    EXPECT_EQ(TakeJournal(), "");
    Assert::AreEqual<float>(1.0f, 1.25f, S("mine"));
    EXPECT_EQ(TakeJournal(), "Internal_Log(1,mine\nAssertion failure. Values are not equal.\nExpected: 1.25 == 1,null)");
}

TEST(EngineObjectTest, ADestroyedObjectEqualsNullButNotAnotherDestroyedObject)
{
    int alive = 0;
    VexalEngine::Object* live = EngineObjectWith(&alive);
    VexalEngine::Object* gone = EngineObjectWith(nullptr);
    VexalEngine::Object* alsoGone = EngineObjectWith(nullptr);
    EXPECT_TRUE(VexalEngine::Object::op_Equality(gone, nullptr));
    EXPECT_TRUE(VexalEngine::Object::op_Equality(nullptr, gone));
    EXPECT_FALSE(VexalEngine::Object::op_Implicit(gone));
    EXPECT_TRUE(VexalEngine::Object::op_Implicit(live));
    EXPECT_FALSE(VexalEngine::Object::op_Equality(live, nullptr));
    EXPECT_FALSE(VexalEngine::Object::op_Equality(gone, alsoGone));
    EXPECT_TRUE(VexalEngine::Object::op_Inequality(live, gone));
}
} // namespace
