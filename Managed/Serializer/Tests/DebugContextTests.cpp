#include <gtest/gtest.h>
#include <vector>
#include "Managed/Serializer/Config/DebugContext.h"
#include "Managed/Serializer/Tests/SerializerTestTypes.h"

using namespace sertest;
using namespace Parvex::Serialization;

namespace
{
std::vector<std::string> gLogged;

// An abort of the program's own kind must pass through as the serializer's abort does.
#define VX_MEMBERS_DerivedAbort(F, S, M, X)
class DerivedAbort : public SerializationAbortException
{
    VX_CLASS(DerivedAbort, SerializationAbortException, "Tests.Debug", "DerivedAbort", "Tests.dll", TypeAttr::Public)
};

CustomLogger* RecordingLogger()
{
    gLogged.clear();
    return CustomLogger::Create(TextCallback::Create(nullptr, [](Object*, String* m) { gLogged.push_back("warning " + U(m)); }),
                                TextCallback::Create(nullptr, [](Object*, String* m) { gLogged.push_back("error " + U(m)); }),
                                ExceptionCallback::Create(nullptr, [](Object*, Exception* e) { gLogged.push_back(std::string("exception ") + e->GetClass()->name); }));
}
} // namespace

TEST(DebugContext, PolicyTable)
{
    Initialize();
    // Each report under each pair of policies: what the logger hears, or what is raised.
    enum Report
    {
        kWarning,
        kError,
        kException
    };
    struct Case
    {
        Report report;
        ErrorHandlingPolicy handling;
        LoggingPolicy logging;
        const char* logged; // "" when nothing
        const char* raised; // "" when nothing
    };
    using E = ErrorHandlingPolicy;
    using L = LoggingPolicy;
    const Case cases[] = {
        {kWarning, E::Continue, L::ErrorsOnly, "", ""},
        {kWarning, E::Continue, L::WarningsAndErrors, "warning w", ""},
        {kWarning, E::Continue, L::Silent, "", ""},
        {kWarning, E::ThrowOnErrors, L::WarningsAndErrors, "warning w", ""},
        {kWarning, E::ThrowOnErrors, L::ErrorsOnly, "", ""},
        {kWarning, E::ThrowOnWarnings, L::WarningsAndErrors, "", "SerializationAbortException"},
        {kError, E::Continue, L::ErrorsOnly, "error e", ""},
        {kError, E::Continue, L::WarningsAndErrors, "error e", ""},
        {kError, E::Continue, L::Silent, "", ""},
        {kError, E::ThrowOnErrors, L::ErrorsOnly, "", "SerializationAbortException"},
        {kError, E::ThrowOnWarnings, L::Silent, "", "SerializationAbortException"},
        {kException, E::Continue, L::ErrorsOnly, "exception FormatException", ""},
        {kException, E::Continue, L::Silent, "", ""},
        {kException, E::ThrowOnErrors, L::ErrorsOnly, "", "SerializationAbortException"},
        {kException, E::ThrowOnWarnings, L::WarningsAndErrors, "", "SerializationAbortException"},
    };
    for (const Case& c : cases)
    {
        DebugContext* context = DebugContext::Create();
        context->set_Logger(RecordingLogger());
        context->set_ErrorHandlingPolicy(c.handling);
        context->set_LoggingPolicy(c.logging);
        std::string raised = RaisedBy([&] {
            if (c.report == kWarning)
                context->LogWarning(S("w"));
            else if (c.report == kError)
                context->LogError(S("e"));
            else
                context->LogException(CreateException(ClassOf<FormatException>(), "bad"));
        });
        std::string what = std::to_string(c.report) + "/" + std::to_string(int(c.handling)) + "/" + std::to_string(int(c.logging));
        EXPECT_EQ(raised, c.raised) << what;
        EXPECT_EQ(gLogged.empty() ? "" : gLogged[0], c.logged) << what;
        EXPECT_LE(gLogged.size(), 1u) << what;
    }
}

TEST(DebugContext, AbortsPassThroughAndWrapOthers)
{
    Initialize();
    auto* derived = static_cast<Exception*>(CreateException(ClassOf<DerivedAbort>(), "derived stop"));
    for (Exception* abort : {static_cast<Exception*>(SerializationAbortException::Create(S("stop"))), derived})
        for (auto handling : {ErrorHandlingPolicy::Continue, ErrorHandlingPolicy::ThrowOnErrors, ErrorHandlingPolicy::ThrowOnWarnings})
            for (auto logging : {LoggingPolicy::ErrorsOnly, LoggingPolicy::WarningsAndErrors, LoggingPolicy::Silent})
            {
                DebugContext* context = DebugContext::Create();
                context->set_Logger(RecordingLogger());
                context->set_ErrorHandlingPolicy(handling);
                context->set_LoggingPolicy(logging);
                Exception* caught = nullptr;
                try
                {
                    context->LogException(abort);
                }
                catch (const ManagedException& e)
                {
                    caught = e.Get();
                }
                EXPECT_EQ(caught, abort); // the same object, unchanged
                EXPECT_TRUE(gLogged.empty());
            }

    DebugContext* strict = DebugContext::Create();
    strict->set_ErrorHandlingPolicy(ErrorHandlingPolicy::ThrowOnErrors);
    Exception* inner = CreateException(ClassOf<FormatException>(), "bad");
    try
    {
        strict->LogException(inner);
        ADD_FAILURE() << "nothing raised";
    }
    catch (const ManagedException& e)
    {
        EXPECT_EQ(e.Get()->get_InnerException(), inner);
        EXPECT_NE(U(e.Get()->get_Message()).find("FormatException"), std::string::npos);
    }
    EXPECT_EQ(RaisedBy([&] { strict->LogException(nullptr); }), "ArgumentNullException");
    EXPECT_NE(MessageRaisedBy([&] { strict->LogError(nullptr); }), "");
}

TEST(DebugContext, DefaultsAndReset)
{
    Initialize();
    DebugContext* context = DebugContext::Create();
    EXPECT_EQ(context->get_LoggingPolicy(), LoggingPolicy::ErrorsOnly);
    EXPECT_EQ(context->get_ErrorHandlingPolicy(), ErrorHandlingPolicy::Continue);
    EXPECT_EQ(context->get_Logger(), DefaultLoggerHolder::DefaultLogger());
    EXPECT_EQ(DefaultLoggerHolder::Logger(), DefaultLoggerHolder::DefaultLogger());
    context->set_Logger(RecordingLogger());
    context->set_LoggingPolicy(LoggingPolicy::Silent);
    context->set_ErrorHandlingPolicy(ErrorHandlingPolicy::ThrowOnWarnings);
    context->ResetToDefault();
    EXPECT_EQ(context->get_Logger(), DefaultLoggerHolder::DefaultLogger());
    EXPECT_EQ(context->get_LoggingPolicy(), LoggingPolicy::ErrorsOnly);
    EXPECT_EQ(context->get_ErrorHandlingPolicy(), ErrorHandlingPolicy::Continue);

    TextCallback* text = TextCallback::Create(nullptr, [](Object*, String*) {});
    ExceptionCallback* exc = ExceptionCallback::Create(nullptr, [](Object*, Exception*) {});
    EXPECT_NE(MessageRaisedBy([&] { CustomLogger::Create(text, nullptr, nullptr); }), "");
    EXPECT_EQ(RaisedBy([&] { CustomLogger::Create(nullptr, text, exc); }), "ArgumentNullException");
    EXPECT_EQ(RaisedBy([&] { CustomLogger::Create(text, text, nullptr); }), "ArgumentNullException");
}
