#include "Managed/Engine/Debug.h"
#include <mutex>
#include <vector>
#include "Host/ManagedRuntime/CoreLib/Format.h"

namespace VexalEngine
{
namespace
{
vexrt::String* Text(const char* utf8) { return vexrt::NewStringUTF8(utf8); }

// Composite formatting of a format string over a managed argument array.
vexrt::String* FormatWithArray(vexrt::String* format, ObjectArray* args)
{
    if (!format)
        vexrt::RaiseArgumentNull("format");
    std::vector<vexrt::FormatArg> list; // the managed array keeps the arguments alive
    if (args)
        for (vexrt::Object* arg : *args)
            list.emplace_back(arg);
    const vexrt::FormatArg* first = list.data(); // not the variadic overload
    return vexrt::String::Format(format, first, int32_t(list.size()));
}

ObjectArray* OneArgument(vexrt::Object* value)
{
    ObjectArray* args = ObjectArray::New(1);
    args->Elements()[0] = value;
    return args;
}
} // namespace

// ---- DebugLogHandler ----
void DebugLogHandler::LogFormat(LogType type, EngineObject* context, vexrt::String* format, ObjectArray* args)
{
    vexrt::String* text = FormatWithArray(format, args);
    icalls::DebugLogHandler_Internal_Log(int32_t(type), ToScripting(text), ToScripting(context));
}

void DebugLogHandler::LogException(vexrt::Exception* exception, EngineObject* context)
{
    if (!exception)
        vexrt::RaiseArgumentNull("exception");
    icalls::DebugLogHandler_Internal_LogException(ToScripting(exception), ToScripting(context));
}

// ---- Logger ----
void Logger::Ctor(vexrt::Object* handler)
{
    logHandler = handler;
    logEnabled = true;
    filterLogType = LogType::Log;
}

bool Logger::IsLogTypeAllowed(LogType type) const
{
    if (!logEnabled)
        return false;
    if (type == LogType::Exception)
        return true;
    return filterLogType != LogType::Exception && int32_t(type) <= int32_t(filterLogType);
}

vexrt::String* Logger::GetString(vexrt::Object* message)
{
    // The runtime formats every value in the invariant culture, its only one.
    return message ? vexrt::ObjectToString(message) : Text("Null");
}

void Logger::Log(LogType type, vexrt::Object* message) { Log(type, message, nullptr); }

void Logger::Log(LogType type, vexrt::Object* message, EngineObject* context)
{
    if (IsLogTypeAllowed(type))
        ILogHandler::LogFormat(logHandler, type, context, Text("{0}"), OneArgument(GetString(message)));
}

void Logger::LogFormat(LogType type, vexrt::String* format, ObjectArray* args) { LogFormat(type, nullptr, format, args); }

void Logger::LogFormat(LogType type, EngineObject* context, vexrt::String* format, ObjectArray* args)
{
    if (IsLogTypeAllowed(type))
        ILogHandler::LogFormat(logHandler, type, context, format, args);
}

void Logger::LogException(vexrt::Exception* exception, EngineObject* context)
{
    if (logEnabled)
        ILogHandler::LogException(logHandler, exception, context);
}

// ---- Debug ----
void Debug::StaticCtor()
{
    auto* handler = static_cast<DebugLogHandler*>(vexrt::NewObject(vexrt::ClassOf<DebugLogHandler>()));
    auto* logger = static_cast<Logger*>(vexrt::NewObject(vexrt::ClassOf<Logger>()));
    logger->Ctor(handler);
    s_Logger = logger;
}

Logger* Debug::get_logger()
{
    // Static classes have no first instance to run their static constructor; the first use does.
    static std::once_flag once;
    std::call_once(once, &Debug::StaticCtor);
    if (!s_Logger)
        vexrt::Raise<vexrt::NullReferenceException>(nullptr);
    return s_Logger;
}

void Debug::DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest)
{
    Vector3 s = start, e = end;
    Color c = color;
    icalls::Debug_DrawLine_Injected(reinterpret_cast<const Vector3f*>(&s), reinterpret_cast<const Vector3f*>(&e), reinterpret_cast<const ColorRGBAf*>(&c),
                                    duration, depthTest ? 1 : 0);
}

// ---- Assertions ----
void AssertionException::Ctor(vexrt::String* message, vexrt::String* userMessage)
{
    _message = message;
    m_UserMessage = userMessage;
}

vexrt::String* AssertionException::get_Message()
{
    vexrt::String* text = Exception::get_Message();
    if (m_UserMessage)
        text = vexrt::String::Concat(text, Text("\n"), m_UserMessage);
    return text;
}

vexrt::String* AssertionMessageUtil::GetEqualityMessage(vexrt::Object* actual, vexrt::Object* expected, bool expectEqual)
{
    vexrt::String* failure = vexrt::String::Format(Text("Values are {0}equal."), expectEqual ? "not " : "");
    vexrt::String* comparison =
        vexrt::String::Format(Text("{0} {2} {1}"), vexrt::ObjectToString(actual), vexrt::ObjectToString(expected), expectEqual ? "==" : "!=");
    return GetMessage(failure, comparison);
}

vexrt::String* AssertionMessageUtil::GetMessage(vexrt::String* failureMessage, vexrt::String* expected)
{
    return GetMessage(vexrt::String::Format(Text("{0}{1}{2} {3}"), failureMessage, "\n", "Expected:", expected));
}

vexrt::String* AssertionMessageUtil::GetMessage(vexrt::String* failureMessage)
{
    return vexrt::String::Format(Text("{0} {1}"), "Assertion failure.", failureMessage);
}

void Assert::Fail(vexrt::String* message, vexrt::String* userMessage)
{
    // The runtime reports no debugger, so only the switch can make a failure raise.
    if (throwOnFailure)
    {
        auto* exception = static_cast<AssertionException*>(vexrt::NewObject(vexrt::ClassOf<AssertionException>()));
        exception->Ctor(message, userMessage);
        vexrt::Raise(exception);
    }
    vexrt::String* text = message ? message : Text("Assertion failed");
    if (userMessage)
        text = vexrt::String::Concat(userMessage, Text("\n"), text);
    Debug::LogAssertion(text);
}

void Assert::AreEqual(EngineObject* expected, EngineObject* actual, vexrt::String* message)
{
    if (EngineObject::op_Inequality(actual, expected))
        Fail(AssertionMessageUtil::GetEqualityMessage(actual, expected, true), message);
}
} // namespace VexalEngine
