#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Host/ManagedRuntime/CoreLib/Format.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"

using namespace managedtests;
using namespace VexalEngine;

namespace loggertests
{
std::vector<std::string>& Seen()
{
    static std::vector<std::string> seen;
    return seen;
}

// A script-side handler: writes down what reaches it, with the formatted text.
#define VX_MEMBERS_RecordingLogHandler(F, S, M, X) X(vexrt::Implements<ILogHandler>)
class RecordingLogHandler : public vexrt::Object
{
    VX_CLASS(RecordingLogHandler, vexrt::Object, "LoggerTests", "RecordingLogHandler", "LoggerTests.dll", vexrt::TypeAttr::Public)
    void LogFormat(VexalEngine::LogType type, EngineObject* context, vexrt::String* format, ObjectArray* args)
    {
        std::string text = args ? "" : "no args";
        if (args)
            for (uint32_t i = 0; i < args->Length(); ++i)
                text += (i ? "|" : "") + Utf8(vexrt::ObjectToString(args->Elements()[i]));
        Seen().push_back(std::to_string(int32_t(type)) + ":" + Utf8(format) + ":" + text + (context ? ":ctx" : ""));
    }
    void LogException(vexrt::Exception* exception, EngineObject* context)
    {
        Seen().push_back("exception:" + MessageOf(exception) + (context ? ":ctx" : ""));
    }
};

// Counts its text conversions, so a test sees whether a filtered message was formatted.
#define VX_MEMBERS_CountingMessage(F, S, M, X) S(int32_t, s_Conversions, vexrt::FieldAttr::Public)
class CountingMessage : public vexrt::Object
{
    VX_CLASS(CountingMessage, vexrt::Object, "LoggerTests", "CountingMessage", "LoggerTests.dll", vexrt::TypeAttr::Public)
    vexrt::String* ToString() override
    {
        ++s_Conversions;
        return vexrt::NewStringUTF8("counted");
    }
};
} // namespace loggertests

namespace
{
using loggertests::CountingMessage;
using loggertests::RecordingLogHandler;
using loggertests::Seen;

vexrt::String* S(const char* text) { return vexrt::NewStringUTF8(text); }

std::string TakeSeen()
{
    std::string joined;
    for (const std::string& entry : Seen())
        joined += (joined.empty() ? "" : "; ") + entry;
    Seen().clear();
    return joined;
}

class ManagedLogging : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { InstallFakeNatives(); }
    void SetUp() override
    {
        Seen().clear();
        CountingMessage::s_Conversions = 0;
        logger = vexrt::New<Logger>();
        logger->Ctor(vexrt::New<RecordingLogHandler>());
    }
    Logger* logger = nullptr;
};

TEST_F(ManagedLogging, AdmissionFollowsTheFilterAndTheSwitch)
{
    // Rows: filter; columns: admitted for types 0..4.
    struct Row
    {
        VexalEngine::LogType filter;
        bool admitted[5];
    };
    const Row rows[] = {
        {VexalEngine::LogType::Log, {true, true, true, true, true}},
        {VexalEngine::LogType::Warning, {true, true, true, false, true}},
        {VexalEngine::LogType::Error, {true, false, false, false, true}},
        {VexalEngine::LogType::Exception, {false, false, false, false, true}},
    };
    EXPECT_EQ(logger->get_filterLogType(), VexalEngine::LogType::Log);
    EXPECT_TRUE(logger->get_logEnabled());
    for (const Row& row : rows)
    {
        logger->set_filterLogType(row.filter);
        for (int32_t t = 0; t < 5; ++t)
            EXPECT_EQ(logger->IsLogTypeAllowed(VexalEngine::LogType(t)), row.admitted[t]) << "filter " << int32_t(row.filter) << " type " << t;
    }
    logger->set_logEnabled(false);
    for (int32_t t = 0; t < 5; ++t)
        EXPECT_FALSE(logger->IsLogTypeAllowed(VexalEngine::LogType(t))) << t;
}

TEST_F(ManagedLogging, MessagesReachTheHandlerAsOneArgumentTexts)
{
    int alive = 0;
    auto* context = static_cast<EngineObject*>(vexrt::NewObject(vexrt::ClassOf<EngineObject>()));
    context->m_CachedPtr = &alive;
    logger->Log(VexalEngine::LogType::Warning, S("{not a format}"));
    logger->Log(VexalEngine::LogType::Error, nullptr, context);
    float value = 1.5f;
    logger->Log(VexalEngine::LogType::Log, vexrt::Box(value));
    ObjectArray* args = ObjectArray::New(1);
    args->Elements()[0] = S("x");
    logger->LogFormat(VexalEngine::LogType::Assert, S("<{0}>"), args);
    logger->LogFormat(VexalEngine::LogType::Log, context, S("{0}!"), args);
    EXPECT_EQ(TakeSeen(), "2:{0}:{not a format}; 0:{0}:Null:ctx; 3:{0}:1.5; 1:<{0}>:x; 3:{0}!:x:ctx");
}

TEST_F(ManagedLogging, AFilteredMessageIsNeverConverted)
{
    logger->set_filterLogType(VexalEngine::LogType::Warning);
    logger->Log(VexalEngine::LogType::Log, vexrt::New<CountingMessage>());
    EXPECT_EQ(CountingMessage::s_Conversions, 0);
    EXPECT_EQ(TakeSeen(), "");
    logger->Log(VexalEngine::LogType::Error, vexrt::New<CountingMessage>());
    EXPECT_EQ(CountingMessage::s_Conversions, 1);
    EXPECT_EQ(TakeSeen(), "0:{0}:counted");
}

TEST_F(ManagedLogging, ExceptionsIgnoreTheFilterButNotTheSwitch)
{
    vexrt::Exception* e = vexrt::CreateException(vexrt::ClassOf<vexrt::InvalidOperationException>(), "bad");
    logger->set_filterLogType(VexalEngine::LogType::Exception);
    logger->Log(VexalEngine::LogType::Error, S("dropped"));
    logger->LogException(e, nullptr);
    logger->LogFormat(VexalEngine::LogType::Exception, S("plain"), nullptr);
    EXPECT_EQ(TakeSeen(), "exception:bad; 4:plain:no args");

    logger->set_filterLogType(VexalEngine::LogType::Log);
    logger->set_logEnabled(false);
    logger->LogException(e, nullptr);
    logger->Log(VexalEngine::LogType::Error, S("off"));
    EXPECT_EQ(TakeSeen(), "");
}

TEST_F(ManagedLogging, ANullHandlerFailsOnlyWhenAMessageIsAdmitted)
{
    logger->set_logHandler(nullptr);
    EXPECT_EQ(logger->get_logHandler(), nullptr);
    logger->set_filterLogType(VexalEngine::LogType::Error);
    logger->Log(VexalEngine::LogType::Log, S("filtered, so no failure"));
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { logger->Log(VexalEngine::LogType::Error, S("admitted")); })), "System.NullReferenceException");
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { logger->LogException(nullptr, nullptr); })), "System.NullReferenceException");
}

TEST_F(ManagedLogging, HandlerFailuresReachTheCaller)
{
    // The engine handler refuses a null exception; the logger does not catch that.
    logger->set_logHandler(vexrt::New<DebugLogHandler>());
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { logger->LogException(nullptr, nullptr); })), "System.ArgumentNullException");
    Journal().clear();
}
} // namespace
