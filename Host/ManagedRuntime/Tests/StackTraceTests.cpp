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
    M("WithLambda", &Thrower::WithLambda, MethodAttr::Public) \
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
    // A lambda's body is named for the method around it.
    [[gnu::noinline]] static StackTrace* WithLambda()
    {
        auto capture = []() __attribute__((noinline))
        {
            StackTrace* trace = StackTrace::Create(0, true);
            asm volatile("" ::
                             : "memory");
            return trace;
        };
        StackTrace* trace = capture();
        asm volatile("" ::
                         : "memory");
        return trace;
    }

// A class inside a described class, with a const method: its frames belong to it, not to the
// class around it.
#define VX_MEMBERS_Nested(F, S, M, X) M("Capture", &Nested::Capture, MethodAttr::Public)
    class Nested : public Object
    {
        VX_CLASS(Nested, Object, "Tests.Stacks", "Nested", "Tests.dll", TypeAttr::Public)
        [[gnu::noinline]] StackTrace* Capture() const
        {
            StackTrace* trace = StackTrace::Create(0, true);
            asm volatile("" ::
                             : "memory");
            return trace;
        }
    };
    // Not described: its frames name nothing, although the class around it has a method of
    // the same name.
    struct Plain
    {
        [[gnu::noinline]] static StackTrace* Capture()
        {
            StackTrace* trace = StackTrace::Create(0, true);
            asm volatile("" ::
                             : "memory");
            return trace;
        }
    };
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

TEST(StackTraceTests, FramesOfNestedClassesConstMethodsAndLambdasNameTheirOwnClassAndMethod)
{
    Thrower::Nested* nested = New<Thrower::Nested>();
    StackTrace* fromNested = nested->Capture();
    ASSERT_GE(fromNested->get_FrameCount(), 1);
    EXPECT_STREQ(fromNested->GetFrame(0)->Method()->name, "Capture");
    EXPECT_EQ(fromNested->GetFrame(0)->Method()->klass, ClassOf<Thrower::Nested>());

    StackTrace* fromPlain = Thrower::Plain::Capture();
    for (int32_t i = 0; i < fromPlain->get_FrameCount(); ++i)
        EXPECT_NE(fromPlain->GetFrame(i)->Method()->klass, ClassOf<Thrower>()) << fromPlain->GetFrame(i)->Method()->name;

    StackTrace* fromLambda = Thrower::WithLambda();
    ASSERT_GE(fromLambda->get_FrameCount(), 2);
    for (int32_t i = 0; i < 2; ++i)
    {
        EXPECT_STREQ(fromLambda->GetFrame(i)->Method()->name, "WithLambda") << i;
        EXPECT_EQ(fromLambda->GetFrame(i)->Method()->klass, ClassOf<Thrower>()) << i;
    }
}

// Address tables laid out by hand, field by field, little-endian as on the machines this runs on.
class AddressTableBytes
{
public:
    AddressTableBytes& U(uint64_t value, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            m_Bytes.push_back(char((value >> (8 * i)) & 0xff));
        return *this;
    }
    AddressTableBytes& Pad(size_t count) { return U(0, count); }
    std::string_view View() const { return m_Bytes; }
    size_t Size() const { return m_Bytes.size(); }

private:
    std::string m_Bytes;
};

TEST(StackTraceTests, AddressTablesGiveEachUnitsCodeAndTheUnitsReadWhole)
{
    AddressTableBytes bytes;
    // 32-bit set for the unit at 0x40: length 76, version 2, 8-byte addresses, no segments, then
    // 4 bytes of padding to the 16-byte pairs. Code dropped at address 0 and a range that wraps
    // round are left out.
    bytes.U(76, 4).U(2, 2).U(0x40, 4).U(8, 1).U(0, 1).Pad(4);
    bytes.U(0x1000, 8).U(0x20, 8).U(0, 8).U(0x10, 8).U(0xffffffffffffff00, 8).U(0x200, 8).U(0, 8).U(0, 8);
    ASSERT_EQ(bytes.Size(), 80u);
    // 64-bit set for the unit at 0x1234: 12-byte length (52), version, 8-byte offset, sizes,
    // then 8 bytes of padding to 32.
    bytes.U(0xffffffff, 4).U(52, 8).U(2, 2).U(0x1234, 8).U(8, 1).U(0, 1).Pad(8);
    bytes.U(0x2000, 8).U(0x8, 8).U(0, 8).U(0, 8);
    ASSERT_EQ(bytes.Size(), 144u);
    // 4-byte addresses for the unit at 0x80: 12-byte header padded to 16, 8-byte pairs.
    bytes.U(28, 4).U(2, 2).U(0x80, 4).U(4, 1).U(0, 1).Pad(4);
    bytes.U(0x3000, 4).U(0x10, 4).U(0, 4).U(0, 4);
    ASSERT_EQ(bytes.Size(), 176u);

    UnitAddressTable table = ReadUnitAddressTable(bytes.View());
    ASSERT_EQ(table.ranges.size(), 3u);
    const uint64_t expected[3][3] = {{0x1000, 0x1020, 0x40}, {0x2000, 0x2008, 0x1234}, {0x3000, 0x3010, 0x80}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(table.ranges[i].low, expected[i][0]) << i;
        EXPECT_EQ(table.ranges[i].high, expected[i][1]) << i;
        EXPECT_EQ(table.ranges[i].unit, expected[i][2]) << i;
    }
    EXPECT_EQ(table.units, (std::vector<uint64_t>{0x40, 0x1234, 0x80}));

    // Reading stops at a set of another version, and at one longer than what is left: the
    // units before are kept, and the rest are not listed (their own ranges are read instead).
    struct Broken
    {
        const char* what;
        AddressTableBytes tail;
    };
    Broken broken[] = {
        {"version 3", AddressTableBytes().U(28, 4).U(3, 2).U(0x90, 4).U(4, 1).U(0, 1).Pad(4).U(0x4000, 4).U(0x10, 4).U(0, 8)},
        {"past the end", AddressTableBytes().U(200, 4).U(2, 2).U(0x90, 4).U(4, 1).U(0, 1).Pad(4).U(0x4000, 4).U(0x10, 4).U(0, 8)},
        {"segments", AddressTableBytes().U(28, 4).U(2, 2).U(0x90, 4).U(4, 1).U(4, 1).Pad(4).U(0x4000, 4).U(0x10, 4).U(0, 8)},
        {"a length shorter than its header",
         AddressTableBytes().U(4, 4).U(2, 2).U(0x90, 4).U(4, 1).U(0, 1).Pad(4).U(0x4000, 4).U(0x10, 4).U(0, 8)},
        {"a cut length", AddressTableBytes().U(0xffffffff, 4).U(0, 2)},
    };
    for (const Broken& tail : broken)
    {
        std::string joined(bytes.View());
        joined += tail.tail.View();
        UnitAddressTable read = ReadUnitAddressTable(joined);
        EXPECT_EQ(read.units, (std::vector<uint64_t>{0x40, 0x1234, 0x80})) << tail.what;
        EXPECT_EQ(read.ranges.size(), 3u) << tail.what;
    }
    EXPECT_TRUE(ReadUnitAddressTable({}).units.empty());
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
