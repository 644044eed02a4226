#include <functional>
#include <gtest/gtest.h>
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"

using namespace managedtests;
namespace ic = VexalEngine::icalls;

namespace
{
class InternalCallWrapperTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { InstallFakeNatives(); }
    void SetUp() override { Journal().clear(); }
};

struct WrapperCase
{
    const char* label;
    std::function<void()> call;
    const char* expected;
};

TEST_F(InternalCallWrapperTest, EachWrapperReachesItsNativeFunctionWithItsArguments)
{
    vexrt::Object* self = vexrt::NewObject(&vexrt::Object::s_Class);
    Vector3f from{1, 2, 3}, to{4, 5, 6};
    ColorRGBAf color{0.25f, 0.5f, 0.75f, 1};
    const WrapperCase cases[] = {
        {"Quit", [] { ic::Application_Quit(3); }, "Quit(3)"},
        {"isPlaying", [] { ic::Application_get_isPlaying(); }, "get_isPlaying"},
        {"platform", [] { ic::Application_get_platform(); }, "get_platform"},
        {"persistentDataPath", [] { ic::Application_get_persistentDataPath(); }, "get_persistentDataPath"},
        {"vexalVersion", [] { ic::Application_get_vexalVersion(); }, "get_vexalVersion"},
        {"targetFrameRate", [] { ic::Application_set_targetFrameRate(-1); }, "set_targetFrameRate(-1)"},
        {"systemLanguage", [] { ic::Application_get_systemLanguage(); }, "get_systemLanguage"},
        {"get_enabled", [&] { ic::Behaviour_get_enabled(self); }, "get_enabled(obj)"},
        {"set_enabled", [&] { ic::Behaviour_set_enabled(self, 1); }, "set_enabled(obj,1)"},
        {"isActiveAndEnabled", [&] { ic::Behaviour_get_isActiveAndEnabled(nullptr); }, "get_isActiveAndEnabled(null)"},
        {"transform", [&] { ic::Component_get_transform(self); }, "get_transform(obj)"},
        {"gameObject", [&] { ic::Component_get_gameObject(self); }, "get_gameObject(obj)"},
        {"DrawLine", [&] { ic::Debug_DrawLine_Injected(&from, &to, &color, 1.5f, 0); }, "DrawLine(1 2 3,4 5 6,0.25 0.5 0.75 1,1.5,0)"},
        {"Internal_Log", [] { ic::DebugLogHandler_Internal_Log(2, VexalEngine::ToScripting(vexrt::NewStringUTF8("hi")), nullptr); },
         "Internal_Log(2,hi,null)"},
        {"GammaToLinear", [] { ic::Mathf_GammaToLinearSpace(0.5f); }, "GammaToLinearSpace(0.5)"},
        {"LinearToGamma", [] { ic::Mathf_LinearToGammaSpace(0.5f); }, "LinearToGammaSpace(0.5)"},
    };
    for (const WrapperCase& c : cases)
    {
        // Twice: the first call binds, the second goes through the slot.
        c.call();
        c.call();
        EXPECT_EQ(TakeJournal(), std::string(c.expected) + "; " + c.expected) << c.label;
    }
}

TEST_F(InternalCallWrapperTest, ResultsComeBackUnchanged)
{
    Answers().platform = 11;
    Answers().language = 10;
    EXPECT_EQ(ic::Application_get_platform(), 11);
    EXPECT_EQ(ic::Application_get_systemLanguage(), 10);
    EXPECT_EQ(Utf8(VexalEngine::FromScripting(ic::Application_get_vexalVersion())), "1.2.3");
    EXPECT_FLOAT_EQ(ic::Mathf_GammaToLinearSpace(0.5f), 0.25f);
}

TEST_F(InternalCallWrapperTest, UnregisteredNameRaisesMissingMethodWithTheSignatureEveryTime)
{
    static vexrt::InternalCall<int32_t (*)(int32_t)> missing{"VexalEngine.Nowhere::Gone(System.Int32)"};
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        vexrt::Exception* raised = RaisedBy([] { missing(1); });
        ASSERT_NE(raised, nullptr);
        EXPECT_EQ(ClassNameOf(raised), "System.MissingMethodException");
        EXPECT_EQ(MessageOf(raised), "VexalEngine.Nowhere::Gone(System.Int32)");
    }
}

TEST_F(InternalCallWrapperTest, TheStartUpCheckAcceptsEveryDeclaredWrapper)
{
    dynamic_array<core::string> problems(kMemTempAlloc);
    CheckInternalCalls(GetInternalCallEntries(), GetInternalCallCount(), GetManagedInternalCallDeclarations(), problems);
    for (const core::string& problem : problems)
        EXPECT_EQ(std::string(problem.c_str()).find("Managed code binds"), std::string::npos) << problem.c_str();

    int declared = 0;
    for (const ManagedInternalCallDeclaration* d = GetManagedInternalCallDeclarations(); d; d = d->next)
        declared += std::string(d->signature).rfind("VexalEngine.", 0) == 0;
    EXPECT_GE(declared, 17);
}

TEST(InternalCallDeclarations, EachIsListedOnceHoweverOftenItIsDeclared)
{
    auto listed = [](const ManagedInternalCallDeclaration& wanted) {
        int n = 0;
        for (const ManagedInternalCallDeclaration* d = GetManagedInternalCallDeclarations(); d; d = d->next)
            n += d == &wanted;
        return n;
    };
    // The list's oldest entry (its end, with no link) and two new ones, each declared again.
    const ManagedInternalCallDeclaration* oldest = GetManagedInternalCallDeclarations();
    while (oldest && oldest->next)
        oldest = oldest->next;
    ASSERT_NE(oldest, nullptr);
    // Bound as the oldest is, so the start-up check still accepts the list.
    static ManagedInternalCallDeclaration first{oldest->signature, oldest->type, nullptr};
    static ManagedInternalCallDeclaration second{oldest->signature, oldest->type, nullptr};
    for (int round = 0; round < 2; ++round)
    {
        DeclareManagedInternalCall(first);
        DeclareManagedInternalCall(second);
        DeclareManagedInternalCall(*const_cast<ManagedInternalCallDeclaration*>(oldest));
    }
    EXPECT_EQ(listed(first), 1);
    EXPECT_EQ(listed(second), 1);
    EXPECT_EQ(listed(*oldest), 1);
    EXPECT_EQ(GetManagedInternalCallDeclarations(), &second);
}
} // namespace
