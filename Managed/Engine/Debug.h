// Managed logging: the default logger with its level filter, the handler that hands formatted
// text to the engine log, and the assertion helpers whose failures are logged or raised.
#pragma once
#include <functional>
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Object.h"
#include "Managed/Engine/ValueTypes.h"

namespace VexalEngine
{
#define VX_VALUES_LogType(V) V(Error, 0) V(Assert, 1) V(Warning, 2) V(Log, 3) V(Exception, 4)
VX_ENUM(LogType, int32_t, "VexalEngine", "LogType", "VexalEngine.CoreModule.dll")

using ObjectArray = vexrt::ArrayOf<vexrt::Object*>;
using EngineObject = VexalEngine::Object;

struct ILogHandlerTable
{
    void (*LogFormat)(vexrt::Object* self, LogType type, EngineObject* context, vexrt::String* format, ObjectArray* args);
    void (*LogException)(vexrt::Object* self, vexrt::Exception* exception, EngineObject* context);
};
#define VX_MEMBERS_ILogHandler(F, S, M, X) \
    M("LogFormat", &ILogHandler::LogFormat, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("LogException", &ILogHandler::LogException, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
struct ILogHandler
{
    using VTable = ILogHandlerTable;
    VX_INTERFACE(ILogHandler, "VexalEngine", "ILogHandler", "VexalEngine.CoreModule.dll")
    static void LogFormat(vexrt::Object* self, LogType type, EngineObject* context, vexrt::String* format, ObjectArray* args)
    {
        TableOf(self)->LogFormat(self, type, context, format, args);
    }
    static void LogException(vexrt::Object* self, vexrt::Exception* exception, EngineObject* context) { TableOf(self)->LogException(self, exception, context); }
    template <class T>
    static constexpr VTable kTableFor = {
        [](vexrt::Object* o, LogType t, EngineObject* c, vexrt::String* f, ObjectArray* a) { static_cast<T*>(o)->LogFormat(t, c, f, a); },
        [](vexrt::Object* o, vexrt::Exception* e, EngineObject* c) { static_cast<T*>(o)->LogException(e, c); },
    };
};

// The logger's own operations; a logger also implements ILogHandler.
struct ILoggerTable
{
    void (*Log)(vexrt::Object* self, LogType type, vexrt::Object* message);
    void (*LogWithContext)(vexrt::Object* self, LogType type, vexrt::Object* message, EngineObject* context);
    void (*LogFormat)(vexrt::Object* self, LogType type, vexrt::String* format, ObjectArray* args);
};
#define VX_MEMBERS_ILogger(F, S, M, X) \
    M("Log", &ILogger::Log, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("Log", &ILogger::LogWithContext, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("LogFormat", &ILogger::LogFormat, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
struct ILogger
{
    using VTable = ILoggerTable;
    VX_INTERFACE(ILogger, "VexalEngine", "ILogger", "VexalEngine.CoreModule.dll")
    static void Log(vexrt::Object* self, LogType type, vexrt::Object* message) { TableOf(self)->Log(self, type, message); }
    static void LogWithContext(vexrt::Object* self, LogType type, vexrt::Object* message, EngineObject* context)
    {
        TableOf(self)->LogWithContext(self, type, message, context);
    }
    static void LogFormat(vexrt::Object* self, LogType type, vexrt::String* format, ObjectArray* args) { TableOf(self)->LogFormat(self, type, format, args); }
    template <class T>
    static constexpr VTable kTableFor = {
        [](vexrt::Object* o, LogType t, vexrt::Object* m) { static_cast<T*>(o)->Log(t, m); },
        [](vexrt::Object* o, LogType t, vexrt::Object* m, EngineObject* c) { static_cast<T*>(o)->Log(t, m, c); },
        [](vexrt::Object* o, LogType t, vexrt::String* f, ObjectArray* a) { static_cast<T*>(o)->LogFormat(t, f, a); },
    };
};

#define VX_MEMBERS_DebugLogHandler(F, S, M, X) \
    M(".ctor", &DebugLogHandler::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("LogFormat", &DebugLogHandler::LogFormat, MethodAttr::Public | MethodAttr::Virtual) \
    M("LogException", &DebugLogHandler::LogException, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::Implements<ILogHandler>)
class DebugLogHandler : public vexrt::Object
{
    VX_CLASS(DebugLogHandler, vexrt::Object, "VexalEngine", "DebugLogHandler", "VexalEngine.CoreModule.dll", TypeAttr::NotPublic | TypeAttr::Sealed)
    void Ctor() {}
    void LogFormat(LogType type, EngineObject* context, vexrt::String* format, ObjectArray* args);
    void LogException(vexrt::Exception* exception, EngineObject* context);
};

#define VX_MEMBERS_Logger(F, S, M, X) \
    F(vexrt::Object*, logHandler, FieldAttr::Private) \
    F(bool, logEnabled, FieldAttr::Private) \
    F(LogType, filterLogType, FieldAttr::Private) \
    M(".ctor", &Logger::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_logHandler", &Logger::get_logHandler, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("set_logHandler", &Logger::set_logHandler, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_logEnabled", &Logger::get_logEnabled, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("set_logEnabled", &Logger::set_logEnabled, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_filterLogType", &Logger::get_filterLogType, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("set_filterLogType", &Logger::set_filterLogType, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("IsLogTypeAllowed", &Logger::IsLogTypeAllowed, MethodAttr::Public) \
    M("GetString", &Logger::GetString, MethodAttr::Private) \
    M("Log", static_cast<void (Logger::*)(LogType, vexrt::Object*)>(&Logger::Log), MethodAttr::Public | MethodAttr::Virtual) \
    M("Log", static_cast<void (Logger::*)(LogType, vexrt::Object*, EngineObject*)>(&Logger::Log), MethodAttr::Public | MethodAttr::Virtual) \
    M("LogFormat", static_cast<void (Logger::*)(LogType, vexrt::String*, ObjectArray*)>(&Logger::LogFormat), MethodAttr::Public | MethodAttr::Virtual) \
    M("LogFormat", static_cast<void (Logger::*)(LogType, EngineObject*, vexrt::String*, ObjectArray*)>(&Logger::LogFormat), \
      MethodAttr::Public | MethodAttr::Virtual) \
    M("LogException", &Logger::LogException, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::Implements<ILogHandler>) \
    X(vexrt::Implements<ILogger>)
class Logger : public vexrt::Object
{
    VX_CLASS(Logger, vexrt::Object, "VexalEngine", "Logger", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    void Ctor(vexrt::Object* handler);
    // The handler is any object implementing ILogHandler; a null one fails at the first admitted message.
    vexrt::Object* get_logHandler() const { return logHandler; }
    void set_logHandler(vexrt::Object* handler) { logHandler = handler; }
    bool get_logEnabled() const { return logEnabled; }
    void set_logEnabled(bool value) { logEnabled = value; }
    LogType get_filterLogType() const { return filterLogType; }
    void set_filterLogType(LogType value) { filterLogType = value; }
    // Exceptions pass any filter but the switch; a filter of Exception admits nothing else.
    bool IsLogTypeAllowed(LogType type) const;
    // Converted only after admission, so a filtered message costs no formatting.
    static vexrt::String* GetString(vexrt::Object* message);
    void Log(LogType type, vexrt::Object* message);
    void Log(LogType type, vexrt::Object* message, EngineObject* context);
    void LogFormat(LogType type, vexrt::String* format, ObjectArray* args);
    void LogFormat(LogType type, EngineObject* context, vexrt::String* format, ObjectArray* args);
    void LogException(vexrt::Exception* exception, EngineObject* context);
};

#define VX_MEMBERS_Debug(F, S, M, X) \
    S(Logger*, s_Logger, FieldAttr::Private) \
    M(".cctor", &Debug::StaticCtor, MethodAttr::Private | MethodAttr::Static | MethodAttr::RTSpecialName) \
    M("get_logger", &Debug::get_logger, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Log", &Debug::Log, MethodAttr::Public) \
    M("LogWarning", static_cast<void (*)(vexrt::Object*)>(&Debug::LogWarning), MethodAttr::Public) \
    M("LogWarning", static_cast<void (*)(vexrt::Object*, EngineObject*)>(&Debug::LogWarning), MethodAttr::Public) \
    M("LogError", static_cast<void (*)(vexrt::Object*)>(&Debug::LogError), MethodAttr::Public) \
    M("LogError", static_cast<void (*)(vexrt::Object*, EngineObject*)>(&Debug::LogError), MethodAttr::Public) \
    M("LogAssertion", &Debug::LogAssertion, MethodAttr::Public) \
    M("LogWarningFormat", static_cast<void (*)(vexrt::String*, ObjectArray*)>(&Debug::LogWarningFormat), MethodAttr::Public) \
    M("LogWarningFormat", static_cast<void (*)(EngineObject*, vexrt::String*, ObjectArray*)>(&Debug::LogWarningFormat), MethodAttr::Public) \
    M("LogErrorFormat", &Debug::LogErrorFormat, MethodAttr::Public) \
    M("LogException", static_cast<void (*)(vexrt::Exception*)>(&Debug::LogException), MethodAttr::Public) \
    M("LogException", static_cast<void (*)(vexrt::Exception*, EngineObject*)>(&Debug::LogException), MethodAttr::Public) \
    M("DrawLine", static_cast<void (*)(Vector3, Vector3, Color)>(&Debug::DrawLine), MethodAttr::Public) \
    M("DrawLine", static_cast<void (*)(Vector3, Vector3, Color, float, bool)>(&Debug::DrawLine), MethodAttr::Public)
class Debug : public vexrt::Object
{
    VX_CLASS(Debug, vexrt::Object, "VexalEngine", "Debug", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    static void StaticCtor();
    static Logger* get_logger();
    static void Log(vexrt::Object* message) { get_logger()->Log(LogType::Log, message); }
    static void LogWarning(vexrt::Object* message) { get_logger()->Log(LogType::Warning, message); }
    static void LogWarning(vexrt::Object* message, EngineObject* context) { get_logger()->Log(LogType::Warning, message, context); }
    static void LogError(vexrt::Object* message) { get_logger()->Log(LogType::Error, message); }
    static void LogError(vexrt::Object* message, EngineObject* context) { get_logger()->Log(LogType::Error, message, context); }
    static void LogAssertion(vexrt::Object* message) { get_logger()->Log(LogType::Assert, message); }
    static void LogWarningFormat(vexrt::String* format, ObjectArray* args) { get_logger()->LogFormat(LogType::Warning, format, args); }
    static void LogWarningFormat(EngineObject* context, vexrt::String* format, ObjectArray* args) { get_logger()->LogFormat(LogType::Warning, context, format, args); }
    static void LogErrorFormat(EngineObject* context, vexrt::String* format, ObjectArray* args) { get_logger()->LogFormat(LogType::Error, context, format, args); }
    static void LogException(vexrt::Exception* exception) { get_logger()->LogException(exception, nullptr); }
    static void LogException(vexrt::Exception* exception, EngineObject* context) { get_logger()->LogException(exception, context); }
    static void DrawLine(Vector3 start, Vector3 end, Color color) { DrawLine(start, end, color, 0.0f, true); }
    static void DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest);
};

// ---- Assertions ----
#define VX_MEMBERS_AssertionException(F, S, M, X) \
    F(vexrt::String*, m_UserMessage, FieldAttr::Private) \
    M(".ctor", &AssertionException::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_Message", &AssertionException::get_Message, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName)
class AssertionException : public vexrt::Exception
{
    VX_CLASS(AssertionException, vexrt::Exception, "VexalEngine.Assertions", "AssertionException", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    void Ctor(vexrt::String* message, vexrt::String* userMessage);
    vexrt::String* get_Message() override;
};

#define VX_MEMBERS_AssertionMessageUtil(F, S, M, X) \
    M("GetEqualityMessage", &AssertionMessageUtil::GetEqualityMessage, MethodAttr::Public) \
    M("GetMessage", static_cast<vexrt::String* (*)(vexrt::String*, vexrt::String*)>(&AssertionMessageUtil::GetMessage), MethodAttr::Public) \
    M("GetMessage", static_cast<vexrt::String* (*)(vexrt::String*)>(&AssertionMessageUtil::GetMessage), MethodAttr::Public)
class AssertionMessageUtil : public vexrt::Object
{
    VX_CLASS(AssertionMessageUtil, vexrt::Object, "VexalEngine.Assertions", "AssertionMessageUtil", "VexalEngine.CoreModule.dll", TypeAttr::NotPublic)
    static vexrt::String* GetEqualityMessage(vexrt::Object* actual, vexrt::Object* expected, bool expectEqual);
    static vexrt::String* GetMessage(vexrt::String* failureMessage, vexrt::String* expected);
    static vexrt::String* GetMessage(vexrt::String* failureMessage);
};

#define VX_MEMBERS_Assert(F, S, M, X) \
    S(bool, throwOnFailure, FieldAttr::Public) \
    M("Fail", &Assert::Fail, MethodAttr::Public) \
    M("AreEqual", static_cast<void (*)(EngineObject*, EngineObject*, vexrt::String*)>(&Assert::AreEqual), MethodAttr::Public) \
    M("AreEqual", static_cast<void (*)(int32_t, int32_t)>(&Assert::AreEqual), MethodAttr::Public)
class Assert : public vexrt::Object
{
    VX_CLASS(Assert, vexrt::Object, "VexalEngine.Assertions", "Assert", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    static void Fail(vexrt::String* message, vexrt::String* userMessage);
    static void AreEqual(EngineObject* expected, EngineObject* actual, vexrt::String* message);
    static void AreEqual(int32_t expected, int32_t actual) { AreEqual<int32_t>(expected, actual, nullptr); }
    // Engine objects compare as engine objects; other values through the comparer.
    template <class T, class Comparer>
    static void AreEqual(T expected, T actual, vexrt::String* message, Comparer&& equal)
    {
        if constexpr (std::is_pointer_v<T> && std::is_base_of_v<EngineObject, std::remove_pointer_t<T>>)
            AreEqual(static_cast<EngineObject*>(expected), static_cast<EngineObject*>(actual), message);
        else if (!equal(actual, expected))
            Fail(AssertionMessageUtil::GetEqualityMessage(vexrt::Box(actual), vexrt::Box(expected), true), message);
    }
    template <class T>
    static void AreEqual(T expected, T actual, vexrt::String* message)
    {
        AreEqual(expected, actual, message, std::equal_to<T>{});
    }
};

} // namespace VexalEngine
