#include <gtest/gtest.h>
#include "Host/ManagedRuntime/CoreLib/AppDomain.h"
#include "Host/ManagedRuntime/CoreLib/TextWriter.h"
#include "Host/ManagedRuntime/Tests/CoreLibTestSupport.h"

using namespace corelibtest;

namespace consoletests
{
// A writer that only knows single characters, as the smallest subclass may.
#define VX_MEMBERS_CharWriter(F, S, M, X) S(vexrt::String*, s_Written, vexrt::FieldAttr::Public)
class CharWriter : public vexrt::TextWriter
{
    VX_CLASS(CharWriter, vexrt::TextWriter, "ConsoleTests", "CharWriter", "ConsoleTests.dll", vexrt::TypeAttr::Public)
    using TextWriter::Write;
    void Write(char16_t c) override { s_Written = vexrt::String::Concat(s_Written ? s_Written : vexrt::EmptyString(), vexrt::NewString(&c, 1)); }
};
} // namespace consoletests

namespace
{
using consoletests::CharWriter;

TEST(CoreTextWriter, WiderWritesReachASingleCharacterWriterInOrder)
{
    vexrt::Initialize();
    CharWriter::s_Written = nullptr;
    auto* writer = vexrt::New<CharWriter>();
    writer->Write(S("ab"));
    writer->Write(static_cast<vexrt::String*>(nullptr));
    writer->WriteLine(S("c"));
    writer->WriteLine();
    EXPECT_EQ(U(CharWriter::s_Written), "abc\n\n");
    EXPECT_EQ(RaisedBy([&] { writer->Write(nullptr, 0, 0); }), "ArgumentNullException");
    EXPECT_EQ(RaisedBy([&] { writer->Write(S("xy")->ToCharArray(), 1, 2); }), "ArgumentException");
    EXPECT_EQ(U(CharWriter::s_Written), "abc\n\n");
}

TEST(CoreConsole, OutputCanBeReplacedButNotByNothing)
{
    vexrt::Initialize();
    vexrt::TextWriter* standard = vexrt::Console::get_Out();
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(vexrt::Console::get_Out(), standard);
    CharWriter::s_Written = nullptr;
    vexrt::Console::SetOut(vexrt::New<CharWriter>());
    vexrt::Console::WriteLine(S("to the writer"));
    EXPECT_EQ(U(CharWriter::s_Written), "to the writer\n");
    EXPECT_EQ(RaisedBy([] { vexrt::Console::SetOut(nullptr); }), "ArgumentNullException");
    vexrt::Console::SetOut(standard);
}

struct Heard
{
    static inline std::string log;
    static void Note(vexrt::Object* target, vexrt::Object* sender, vexrt::UnhandledExceptionEventArgs* args)
    {
        log += U(static_cast<vexrt::String*>(target)) + "(" + (sender == vexrt::AppDomain::get_CurrentDomain() ? "domain" : "?") + "," +
               U(static_cast<vexrt::String*>(args->get_ExceptionObject())) + (args->get_IsTerminating() ? ",terminating" : "") + ") ";
    }
};

TEST(CoreAppDomain, UnhandledExceptionSubscribersRunInOrderUntilRemoved)
{
    vexrt::Initialize();
    vexrt::AppDomain* domain = vexrt::AppDomain::get_CurrentDomain();
    EXPECT_EQ(vexrt::AppDomain::get_CurrentDomain(), domain);
    auto* a = vexrt::UnhandledExceptionEventHandler::Create(S("a"), &Heard::Note);
    auto* b = vexrt::UnhandledExceptionEventHandler::Create(S("b"), &Heard::Note);
    Heard::log.clear();
    EXPECT_FALSE(domain->RaiseUnhandledException(S("x"), true));
    domain->add_UnhandledException(a);
    domain->add_UnhandledException(b);
    domain->add_UnhandledException(a);
    EXPECT_TRUE(domain->RaiseUnhandledException(S("x"), true));
    EXPECT_EQ(Heard::log, "a(domain,x,terminating) b(domain,x,terminating) a(domain,x,terminating) ");
    Heard::log.clear();
    domain->remove_UnhandledException(a);
    domain->remove_UnhandledException(b);
    domain->RaiseUnhandledException(S("y"), false);
    EXPECT_EQ(Heard::log, "a(domain,y) ");
    domain->remove_UnhandledException(a);
    EXPECT_EQ(domain->UnhandledException, nullptr);
}
} // namespace
