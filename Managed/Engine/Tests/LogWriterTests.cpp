#include <gtest/gtest.h>
#include <mutex>
#include "Managed/Engine/LogWriter.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"
#include "Managed/Engine/UnhandledExceptionHandler.h"
#include "Managed/Engine/VexalException.h"

using namespace managedtests;
using namespace VexalEngine;

namespace
{
std::string Text(ScriptingStringPtr s) { return s ? "'" + Utf8(FromScripting(s)) + "'" : std::string("null"); }

void FakeWriteToLog(ScriptingStringPtr s) { Journal().push_back("print(" + Text(s) + ")"); }
void FakeNativeUnhandled(ScriptingStringPtr type, ScriptingStringPtr message, ScriptingStringPtr stack)
{
    Journal().push_back("native(" + Text(type) + "," + Text(message) + "," + Text(stack) + ")");
}

void InstallLogNatives()
{
    InstallFakeNatives();
    static std::once_flag once;
    std::call_once(once, [] {
        vexrt::RegisterInternalCall("VexalEngine.VexalLogWriter::WriteStringToVexalLogImpl", &FakeWriteToLog);
        vexrt::RegisterInternalCall("VexalEngine.UnhandledExceptionHandler::iOSNativeUnhandledExceptionHandler", &FakeNativeUnhandled);
    });
}

vexrt::String* S(const char* text) { return vexrt::NewStringUTF8(text); }

vexrt::ArrayOf<char16_t>* Chars(const char16_t* text)
{
    auto* chars = vexrt::ArrayOf<char16_t>::New(int32_t(std::char_traits<char16_t>::length(text)));
    std::char_traits<char16_t>::copy(chars->Elements(), text, chars->Length());
    return chars;
}

class ManagedLogWriter : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { InstallLogNatives(); }
    void SetUp() override
    {
        Journal().clear();
        previousOut = vexrt::Console::get_Out();
    }
    void TearDown() override { vexrt::Console::SetOut(previousOut); }
    vexrt::TextWriter* previousOut = nullptr;
};

TEST_F(ManagedLogWriter, EachWriteIsOnePrintAndNullPrintsNothing)
{
    auto* writer = vexrt::New<VexalLogWriter>();
    writer->Write(static_cast<vexrt::String*>(nullptr));
    EXPECT_EQ(TakeJournal(), "");
    writer->Write(S(""));
    writer->Write(S("héllo"));
    writer->Write(u'x');
    writer->Write(Chars(u"abcd"), 1, 2);
    writer->Write(Chars(u"abcd"), 4, 0);
    EXPECT_EQ(TakeJournal(), "print(''); print('héllo'); print('x'); print('bc'); print('')");
}

TEST_F(ManagedLogWriter, ACharacterRangeOutsideTheArrayIsRefusedBeforePrinting)
{
    auto* writer = vexrt::New<VexalLogWriter>();
    struct Case
    {
        vexrt::ArrayOf<char16_t>* buffer;
        int32_t index, count;
        const char* raised;
    };
    const Case cases[] = {
        {nullptr, 0, 0, "System.ArgumentNullException"},
        {Chars(u"abc"), -1, 1, "System.ArgumentOutOfRangeException"},
        {Chars(u"abc"), 0, -1, "System.ArgumentOutOfRangeException"},
        {Chars(u"abc"), 2, 2, "System.ArgumentException"},
        {Chars(u"abc"), 0x7fffffff, 0x7fffffff, "System.ArgumentException"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassNameOf(RaisedBy([&] { writer->Write(c.buffer, c.index, c.count); })), c.raised) << c.index << "," << c.count;
    EXPECT_EQ(TakeJournal(), "");
}

TEST_F(ManagedLogWriter, InitMakesConsoleOutputGoToTheEngineLog)
{
    VexalLogWriter::Init();
    vexrt::TextWriter* installed = vexrt::Console::get_Out();
    EXPECT_EQ(ClassNameOf(installed), "VexalEngine.VexalLogWriter");
    vexrt::Console::Write(S("a"));
    vexrt::Console::WriteLine(S("line"));
    vexrt::Console::WriteLine();
    EXPECT_EQ(TakeJournal(), "print('a'); print('line\n'); print('\n')");
    VexalLogWriter::Init();
    EXPECT_NE(vexrt::Console::get_Out(), installed); // a new writer each time
}

// The engine starts managed code through the class library's initialiser, found by name.
TEST_F(ManagedLogWriter, TheClassLibraryInitializerInstallsTheLogWriter)
{
    vexrt::Class* klass = vexrt::ClassFromName(vexrt::FindImage("VexalEngine.CoreModule.dll"), "VexalEngine", "ClassLibraryInitializer");
    ASSERT_NE(klass, nullptr);
    const vexrt::MethodInfo* init = vexrt::FindMethod(klass, "Init", 0);
    ASSERT_NE(init, nullptr);
    vexrt::Exception* exception = nullptr;
    vexrt::InvokeMethod(init, nullptr, nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(ClassNameOf(vexrt::Console::get_Out()), "VexalEngine.VexalLogWriter");
    vexrt::Console::Write(S("from managed code"));
    EXPECT_EQ(TakeJournal(), "print('from managed code')");
}

TEST(ManagedVexalException, ConstructorsSetThePointerResultAndTheEngineFindsTheClassByName)
{
    auto* plain = vexrt::New<VexalException>();
    plain->Ctor();
    EXPECT_EQ(plain->get_HResult(), -2147467261);
    EXPECT_FALSE(vexrt::String::IsNullOrEmpty(plain->get_Message()));
    VexalException* withMessage = VexalException::Create(S("engine said no"));
    EXPECT_EQ(withMessage->get_HResult(), -2147467261);
    EXPECT_EQ(MessageOf(withMessage), "engine said no");

    const vexrt::Image* core = vexrt::FindImage("VexalEngine.CoreModule.dll");
    ASSERT_NE(core, nullptr);
    vexrt::Class* byName = vexrt::ClassFromName(core, "VexalEngine", "VexalException");
    EXPECT_EQ(byName, vexrt::ClassOf<VexalException>());
    EXPECT_TRUE(vexrt::IsSubclassOf(byName, vexrt::ClassOf<vexrt::Exception>(), false));
}

class ManagedUnhandledExceptions : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { InstallLogNatives(); }
    // Registration is for the process's life (a started scripting manager registers too); take
    // it back so each test starts, and leaves others, a quiet domain.
    static void QuietDomain()
    {
        vexrt::AppDomain* domain = vexrt::AppDomain::get_CurrentDomain();
        while (domain->UnhandledException)
            domain->remove_UnhandledException(domain->UnhandledException);
        Journal().clear();
    }
    void SetUp() override { QuietDomain(); }
    void TearDown() override { QuietDomain(); }
    static vexrt::Exception* Nested(const char* message, vexrt::Exception* inner)
    {
        vexrt::Exception* e = vexrt::CreateException(vexrt::ClassOf<vexrt::InvalidOperationException>(), message);
        e->_innerException = inner;
        return e;
    }
};

TEST_F(ManagedUnhandledExceptions, TheWholeChainIsLoggedOutermostFirstThenTheNativeHandlerHearsOfIt)
{
    UnhandledExceptionHandler::RegisterUECatcher();
    vexrt::Exception* outer = Nested("outer", Nested("middle", VexalException::Create(S("inner"))));
    outer->_stackTraceString = S("at Game.Update ()");
    EXPECT_TRUE(vexrt::AppDomain::get_CurrentDomain()->RaiseUnhandledException(outer, true));
    EXPECT_EQ(TakeJournal(), "Internal_LogException(outer,null); Internal_LogException(middle,null); Internal_LogException(inner,null); "
                             "native('InvalidOperationException','outer','at Game.Update ()')");
}

TEST_F(ManagedUnhandledExceptions, SomethingThatIsNotAnExceptionGivesTheNativeHandlerThreeNulls)
{
    UnhandledExceptionHandler::RegisterUECatcher();
    vexrt::AppDomain* domain = vexrt::AppDomain::get_CurrentDomain();
    domain->RaiseUnhandledException(S("a thrown string"), true);
    domain->RaiseUnhandledException(nullptr, false);
    EXPECT_EQ(TakeJournal(), "native(null,null,null); native(null,null,null)");
}

TEST_F(ManagedUnhandledExceptions, RegisteringTwiceSubscribesTheSameHandlerTwice)
{
    vexrt::AppDomain* domain = vexrt::AppDomain::get_CurrentDomain();
    EXPECT_FALSE(domain->RaiseUnhandledException(S("nobody listens"), true));
    UnhandledExceptionHandler::RegisterUECatcher();
    vexrt::Delegate* first = UnhandledExceptionHandler::s_HandleUnhandledException;
    UnhandledExceptionHandler::RegisterUECatcher();
    EXPECT_EQ(UnhandledExceptionHandler::s_HandleUnhandledException, first);
    domain->RaiseUnhandledException(VexalException::Create(S("twice")), true);
    EXPECT_EQ(TakeJournal(), "Internal_LogException(twice,null); native('VexalException','twice',null); "
                             "Internal_LogException(twice,null); native('VexalException','twice',null)");
}
} // namespace
