#include <gtest/gtest.h>
#include <string>
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/StackTraceUtility.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"

using namespace managedtests;
using namespace VexalEngine;

namespace stacktexttest
{
int gMisfireLine = 0;

#define VX_MEMBERS_Shooter(F, S, M, X) \
    M("Fire", &Shooter::Fire, MethodAttr::Public) \
    M("Aim", &Shooter::Aim, MethodAttr::Public) \
    M("Misfire", &Shooter::Misfire, MethodAttr::Public) \
    M("Where", &Shooter::Where, MethodAttr::Public)
class Shooter : public vexrt::Object
{
    VX_CLASS(Shooter, vexrt::Object, "Tests.Guns", "Shooter", "Tests.dll", TypeAttr::Public)
    static void Fire() {}
    static void Aim(vexrt::String*, int32_t) {}
    [[gnu::noinline]] static void Misfire()
    {
        gMisfireLine = __LINE__ + 1;
        vexrt::Raise<vexrt::InvalidOperationException>("jammed");
    }
    [[gnu::noinline]] static vexrt::String* Where()
    {
        vexrt::String* text = StackTraceUtility::ExtractStackTrace();
        asm volatile("" ::
                         : "memory"); // keeps a frame of its own
        return text;
    }
};

#define VX_MEMBERS_Loose(F, S, M, X) M("Run", &Loose::Run, MethodAttr::Public)
class Loose : public vexrt::Object
{
    VX_CLASS(Loose, vexrt::Object, "", "Loose", "Tests.dll", TypeAttr::Public)
    static void Run() {}
};

const vexrt::MethodInfo* MethodOf(vexrt::Class* klass, const char* name)
{
    for (uint32_t i = 0; i < klass->methodCount; ++i)
        if (std::string(klass->methods[i].name) == name)
            return &klass->methods[i];
    return nullptr;
}

vexrt::String* S(const char* text) { return vexrt::NewStringUTF8(text); }

vexrt::StackFrame* Frame(const vexrt::MethodInfo* method, const char* file, int32_t line)
{
    return vexrt::StackFrame::Create(method, file ? S(file) : nullptr, line);
}

std::string Formatted(std::initializer_list<vexrt::StackFrame*> list)
{
    auto* frames = vexrt::ArrayOf<vexrt::StackFrame*>::New(int32_t(list.size()));
    int32_t i = 0;
    for (vexrt::StackFrame* frame : list)
        frames->Elements()[i++] = frame;
    return Utf8(StackTraceUtility::ExtractFormattedStackTrace(vexrt::StackTrace::FromFrames(frames)));
}

std::string Cleaned(const char* text, bool strip) { return Utf8(StackTraceUtility::PostprocessStacktrace(S(text), strip)); }

class StackTraceUtilityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Described, as the engine has every script class it runs.
        vexrt::ClassOf<Shooter>();
        StackTraceUtility::StaticCtor();
    }
    void TearDown() override { StackTraceUtility::StaticCtor(); }
};
} // namespace stacktexttest

using namespace stacktexttest;

TEST_F(StackTraceUtilityTest, FormatterWritesOneLinePerFrameWithTheProjectFolderCut)
{
    static vexrt::MethodInfo orphan; // a method with no declaring type
    orphan.name = "Orphan";
    const vexrt::MethodInfo* fire = MethodOf(vexrt::ClassOf<Shooter>(), "Fire");
    const vexrt::MethodInfo* aim = MethodOf(vexrt::ClassOf<Shooter>(), "Aim");
    const vexrt::MethodInfo* run = MethodOf(vexrt::ClassOf<Loose>(), "Run");
    const vexrt::MethodInfo* log = MethodOf(vexrt::ClassOf<Debug>(), "Log");
    StackTraceUtility::SetProjectFolder(S("C:\\proj\\"));
    EXPECT_EQ(Formatted({Frame(&orphan, "x.cpp", 1), Frame(nullptr, "y.cpp", 2), Frame(fire, "C:\\proj\\Src\\Gun.cpp", 12),
                         Frame(aim, "/elsewhere/Aim.cpp", 3), Frame(run, nullptr, 0), Frame(log, "C:/proj/Debug.cpp", 40)}),
              "Tests.Guns.Shooter:Fire () (at Src/Gun.cpp:12)\n"
              "Tests.Guns.Shooter:Aim (String, Int32) (at /elsewhere/Aim.cpp:3)\n"
              "Loose:Run ()\n"
              "VexalEngine.Debug:Log (Object)\n");

    // The folder is cut only where a path starts with it.
    EXPECT_EQ(Formatted({Frame(fire, "/backup/C:/proj/Src/Gun.cpp", 12)}), "Tests.Guns.Shooter:Fire () (at /backup/C:/proj/Src/Gun.cpp:12)\n");

    // An empty project folder leaves paths whole.
    StackTraceUtility::SetProjectFolder(S(""));
    EXPECT_EQ(Formatted({Frame(fire, "C:\\proj\\Src\\Gun.cpp", 12)}), "Tests.Guns.Shooter:Fire () (at C:/proj/Src/Gun.cpp:12)\n");
}

TEST_F(StackTraceUtilityTest, ExceptionTextStacksInnerTracesInnermostFirst)
{
    auto* inner = vexrt::CreateException(vexrt::ClassOf<vexrt::InvalidOperationException>(), "deepest");
    inner->_stackTraceString = S("inner-trace");
    auto* middle = vexrt::CreateException(vexrt::ClassOf<vexrt::ArgumentException>(), "   ");
    middle->_stackTraceString = S("middle-trace");
    middle->_innerException = inner;
    auto* outer = vexrt::CreateException(vexrt::ClassOf<vexrt::Exception>(), "top");
    outer->_stackTraceString = S("outer-trace");
    outer->_innerException = middle;

    vexrt::String* message = nullptr;
    vexrt::String* stack = nullptr;
    StackTraceUtility::ExtractStringFromExceptionInternal(outer, message, stack);
    EXPECT_EQ(Utf8(message), "InvalidOperationException: deepest");
    std::string expected = "inner-trace\nRethrow as ArgumentException\nmiddle-trace\nRethrow as Exception: top\nouter-trace\n";
    EXPECT_EQ(Utf8(stack).substr(0, expected.size()), expected);

    EXPECT_EQ(ClassNameOf(RaisedBy([&] { StackTraceUtility::ExtractStringFromExceptionInternal(nullptr, message, stack); })), "System.ArgumentException");
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { StackTraceUtility::ExtractStringFromExceptionInternal(S("no"), message, stack); })), "System.ArgumentException");
}

TEST_F(StackTraceUtilityTest, RaiseInATestSourceIsReportedWithItsFileAndLine)
{
    vexrt::Exception* raised = RaisedBy([] { Shooter::Misfire(); });
    ASSERT_NE(raised, nullptr);
    vexrt::String* message = nullptr;
    vexrt::String* stack = nullptr;
    StackTraceUtility::ExtractStringFromExceptionInternal(raised, message, stack);
    EXPECT_EQ(Utf8(message), "InvalidOperationException: jammed");

    std::string cleaned = Utf8(StackTraceUtility::PostprocessStacktrace(stack, true));
    std::string first = cleaned.substr(0, cleaned.find('\n'));
    EXPECT_EQ(first.substr(0, std::string("Tests.Guns.Shooter.Misfire ()").size()), "Tests.Guns.Shooter.Misfire ()") << cleaned;
    if (first == "Tests.Guns.Shooter.Misfire () ")
        GTEST_SKIP() << "test code without line tables (the sanitizer preset keeps them)";
    std::string head = "Tests.Guns.Shooter.Misfire () (at ";
    std::string tail = "Managed/Engine/Tests/StackTraceUtilityTests.cpp:" + std::to_string(gMisfireLine) + ")";
    EXPECT_EQ(first.substr(0, head.size()), head) << cleaned;
    EXPECT_EQ(first.size() >= tail.size() ? first.substr(first.size() - tail.size()) : first, tail) << cleaned;
}

TEST_F(StackTraceUtilityTest, ExtractStackTraceStartsAtItsCaller)
{
    std::string text = Utf8(Shooter::Where());
    if (text.substr(0, text.find('\n')) == "Tests.Guns.Shooter:Where ()")
        GTEST_SKIP() << "test code without line tables (the sanitizer preset keeps them)";
    EXPECT_EQ(text.substr(0, std::string("Tests.Guns.Shooter:Where () (at ").size()), "Tests.Guns.Shooter:Where () (at ") << text;
}

TEST_F(StackTraceUtilityTest, CleanerRewritesRuntimeLines)
{
    struct Case
    {
        const char* text;
        bool strip;
        const char* expected;
    };
    const Case cases[] = {
        {"  at A.B.C (Int32) [0x00012] in /src/b.cpp:4\n\n  at A.B.D () [0x00000] in <filename unknown>:0", true,
         "A.B.C (Int32) (at /src/b.cpp:4)\nA.B.D () \n"},
        // Everything from the stop line on goes.
        {"at A.B.C () [0x0] in a.cpp:1\nat VexalEngine.SetupCoroutine.InvokeMoveNext (IEnumerator)\nat A.B.E ()", true, "A.B.C () (at a.cpp:1)\n"},
        {"at A.B.C ()\nat VexalEngine.SetupCoroutine.InvokeMoveNext (IEnumerator)\nat A.B.E ()", false,
         "A.B.C ()\nVexalEngine.SetupCoroutine.InvokeMoveNext (IEnumerator)\nA.B.E ()\n"},
        // A system frame before another is dropped; the last one keeps its text up to the offset.
        {"at System.X.Y () [0x1] in s.cpp:1\nat System.X.Z () [0x2] in s.cpp:2\nat Game.P.Q ()", true, "System.X.Z ()\nGame.P.Q ()\n"},
        {"at (wrapper managed-to-native) A.B:C ()\n[0x77]\nat A\\B.C ()", true, "A/B.C ()\n"},
        {"[0x77]", false, "\n"},
        // Only the last location marker becomes the file location.
        {"at A.B.C  in X () [0x1] in a.cpp:2", false, "A.B.C  in X () (at a.cpp:2)\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cleaned(c.text, c.strip), c.expected) << c.text;

    StackTraceUtility::SetProjectFolder(S("/home/dev/proj/"));
    EXPECT_EQ(Cleaned("at G.H.I () [0x0] in /home/dev/proj/Game/H.cpp:9", true), "G.H.I () (at Game/H.cpp:9)\n");
    EXPECT_EQ(Utf8(StackTraceUtility::PostprocessStacktrace(nullptr, true)), "");
}

TEST_F(StackTraceUtilityTest, SystemTypesAreTextsWithASystemPrefix)
{
    EXPECT_TRUE(StackTraceUtility::IsSystemStacktraceType(S("at System.String.Concat ()")));
    EXPECT_FALSE(StackTraceUtility::IsSystemStacktraceType(S("at Game.Player.Update ()")));
    EXPECT_EQ(ClassNameOf(RaisedBy([] { StackTraceUtility::IsSystemStacktraceType(vexrt::New<Shooter>()); })), "System.InvalidCastException");
}
