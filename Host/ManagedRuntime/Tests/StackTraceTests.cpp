#include <gtest/gtest.h>
#include <string>
#include "Host/ManagedRuntime/CoreLib/StackTrace.h"
#include "Host/ManagedRuntime/Tests/CoreLibTestSupport.h"

using namespace vexrt;
using namespace corelibtest;

namespace stacktest
{
int gRaiseLine = 0;
int gCaptureLine = 0;
int gInlinedCaptureLine = 0;
int gHelperCallLine = 0;

#define VX_MEMBERS_Thrower(F, S, M, X) \
    M("Throw", &Thrower::Throw, MethodAttr::Public) \
    M("Capture", &Thrower::Capture, MethodAttr::Public) \
    M("Outer", &Thrower::Outer, MethodAttr::Public) \
    M("Inlined", &Thrower::Inlined, MethodAttr::Public) \
    M("Around", &Thrower::Around, MethodAttr::Public)
class Thrower : public Object
{
    VX_CLASS(Thrower, Object, "Tests.Stacks", "Thrower", "Tests.dll", TypeAttr::Public)
    // Out of line, so that each method keeps a frame of its own.
    [[gnu::noinline]] static void Throw(int32_t value)
    {
        gRaiseLine = __LINE__ + 1;
        Raise<InvalidOperationException>(value ? "raised" : "zero");
    }
    [[gnu::noinline]] static StackTrace* Capture()
    {
        gCaptureLine = __LINE__ + 1;
        StackTrace* trace = StackTrace::Create(0, true);
        asm volatile("" ::
                         : "memory"); // keeps the call from becoming a jump
        return trace;
    }
    [[gnu::noinline]] static StackTrace* Outer(String*, int32_t)
    {
        StackTrace* trace = Capture();
        asm volatile("" ::
                         : "memory");
        return trace;
    }
    // A managed method inlined through a plain helper into another.
    [[gnu::always_inline]] static inline StackTrace* Inlined()
    {
        gInlinedCaptureLine = __LINE__ + 1;
        StackTrace* trace = StackTrace::Create(0, true);
        asm volatile("" ::
                         : "memory");
        return trace;
    }
    [[gnu::noinline]] static StackTrace* Around();
};

[[gnu::always_inline]] inline StackTrace* Helper()
{
    StackTrace* trace = Thrower::Inlined();
    asm volatile("" ::
                     : "memory");
    return trace;
}

StackTrace* Thrower::Around()
{
    gHelperCallLine = __LINE__ + 1;
    StackTrace* trace = Helper();
    asm volatile("" ::
                     : "memory");
    return trace;
}

bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}
} // namespace stacktest

using namespace stacktest;

TEST(StackTraceTests, NewTraceNamesTheManagedFramesInnermostFirstWithFileAndLine)
{
    StackTrace* trace = Thrower::Outer(S("x"), 1);
    ASSERT_GE(trace->get_FrameCount(), 2);
    StackFrame* inner = trace->GetFrame(0);
    ASSERT_NE(inner->Method(), nullptr);
    EXPECT_STREQ(inner->Method()->name, "Capture");
    EXPECT_EQ(inner->Method()->klass, ClassOf<Thrower>());
    EXPECT_STREQ(trace->GetFrame(1)->Method()->name, "Outer");
    EXPECT_EQ(trace->GetFrame(trace->get_FrameCount()), nullptr);

    // Without file information no frame has a file.
    StackTrace* bare = StackTrace::Create(0, false);
    for (int32_t i = 0; i < bare->get_FrameCount(); ++i)
        EXPECT_EQ(bare->GetFrame(i)->GetFileName(), nullptr);

    if (!inner->GetFileName())
        GTEST_SKIP() << "test code without line tables (the sanitizer preset keeps them)";
    EXPECT_TRUE(EndsWith(U(inner->GetFileName()), "Host/ManagedRuntime/Tests/StackTraceTests.cpp")) << U(inner->GetFileName());
    EXPECT_EQ(inner->GetFileLineNumber(), gCaptureLine);
}

// Each frame of an inline chain is named at its own line: the method around a plain helper at
// the helper's call, not at a line inside the helper.
TEST(StackTraceTests, InlinedFramesNameTheLinesOfTheirOwnCalls)
{
    StackTrace* trace = Thrower::Around();
    ASSERT_GE(trace->get_FrameCount(), 1);
    // Inline chains are read from the line tables.
    if (!trace->GetFrame(0)->GetFileName())
        GTEST_SKIP() << "test code without line tables (the sanitizer preset keeps them)";
    ASSERT_GE(trace->get_FrameCount(), 2);
    EXPECT_STREQ(trace->GetFrame(0)->Method()->name, "Inlined");
    EXPECT_STREQ(trace->GetFrame(1)->Method()->name, "Around");
    EXPECT_EQ(trace->GetFrame(0)->GetFileLineNumber(), gInlinedCaptureLine);
    EXPECT_EQ(trace->GetFrame(1)->GetFileLineNumber(), gHelperCallLine);
    EXPECT_TRUE(EndsWith(U(trace->GetFrame(1)->GetFileName()), "Host/ManagedRuntime/Tests/StackTraceTests.cpp"));
}

TEST(StackTraceTests, RaisedExceptionKeepsTheRaisingStack)
{
    Exception* caught = nullptr;
    try
    {
        Thrower::Throw(1);
    }
    catch (const ManagedException& e)
    {
        caught = e.Get();
    }
    ASSERT_NE(caught, nullptr);
    StackTrace* trace = StackTrace::Create(caught, true);
    ASSERT_GE(trace->get_FrameCount(), 1);
    EXPECT_STREQ(trace->GetFrame(0)->Method()->name, "Throw");

    std::string text = U(StackTextOf(caught));
    std::string expectedStart = "  at Tests.Stacks.Thrower.Throw (Int32) [0x00000] in ";
    EXPECT_EQ(text.substr(0, expectedStart.size()), expectedStart) << text;
    EXPECT_EQ(U(caught->get_StackTrace()), text) << "kept as the exception's own text";

    // A text set on the exception wins; one never raised has none.
    Exception* fresh = CreateException(ClassOf<InvalidOperationException>(), "x");
    EXPECT_EQ(StackTextOf(fresh), nullptr);
    EXPECT_EQ(StackTrace::Create(fresh, true)->get_FrameCount(), 0);
    fresh->_stackTraceString = S("set");
    EXPECT_EQ(U(StackTextOf(fresh)), "set");

    if (!trace->GetFrame(0)->GetFileName())
        GTEST_SKIP() << "test code without line tables (the sanitizer preset keeps them)";
    EXPECT_EQ(trace->GetFrame(0)->GetFileLineNumber(), gRaiseLine);
    std::string firstLine = text.substr(0, text.find('\n'));
    EXPECT_TRUE(EndsWith(firstLine, "StackTraceTests.cpp:" + std::to_string(gRaiseLine))) << firstLine;
}

TEST(StackTraceTests, TextFormSkipsFramesWithoutMethodAndMarksUnknownFiles)
{
    const MethodInfo* outer = nullptr;
    for (uint32_t i = 0; i < ClassOf<Thrower>()->methodCount; ++i)
        if (std::string(ClassOf<Thrower>()->methods[i].name) == "Outer")
            outer = &ClassOf<Thrower>()->methods[i];
    ASSERT_NE(outer, nullptr);
    auto* frames = ArrayOf<StackFrame*>::New(3);
    frames->Elements()[0] = StackFrame::Create(nullptr, S("lost.cpp"), 3);
    frames->Elements()[1] = StackFrame::Create(outer, S("/src/a.cpp"), 7);
    frames->Elements()[2] = StackFrame::Create(outer, nullptr, 0);
    EXPECT_EQ(U(StackTrace::FromFrames(frames)->ToString()), "  at Tests.Stacks.Thrower.Outer (String, Int32) [0x00000] in /src/a.cpp:7\n"
                                                             "  at Tests.Stacks.Thrower.Outer (String, Int32) [0x00000] in <filename unknown>:0");
}
