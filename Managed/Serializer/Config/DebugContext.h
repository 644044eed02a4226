// How the serializer reports: the logger interface, a logger of three callbacks (the default
// one over the engine's log), the abort exception, and DebugContext, whose two policies decide
// whether a warning, an error or a caught exception is logged, dropped or stops the operation.
#pragma once
#include <atomic>
#include <mutex>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Serializer/Utilities/SerializerImage.h"

namespace Parvex::Serialization
{

#define VX_VALUES_LoggingPolicy(V) V(ErrorsOnly, 0) V(WarningsAndErrors, 1) V(Silent, 2)
VX_ENUM(LoggingPolicy, int32_t, "Parvex.Serialization", "LoggingPolicy", kSerializerImage)
#define VX_VALUES_ErrorHandlingPolicy(V) V(Continue, 0) V(ThrowOnErrors, 1) V(ThrowOnWarnings, 2)
VX_ENUM(ErrorHandlingPolicy, int32_t, "Parvex.Serialization", "ErrorHandlingPolicy", kSerializerImage)

#define VX_MEMBERS_SerializationAbortException(F, S, M, X)
class SerializationAbortException : public vexrt::Exception
{
    VX_CLASS(SerializationAbortException, vexrt::Exception, "Parvex.Serialization", "SerializationAbortException", kSerializerImage,
             vexrt::TypeAttr::Public)
    static SerializationAbortException* Create(vexrt::String* message, vexrt::Exception* inner = nullptr);
};

struct ISerializerLoggerTable
{
    void (*LogWarning)(vexrt::Object* self, vexrt::String* message);
    void (*LogError)(vexrt::Object* self, vexrt::String* message);
    void (*LogException)(vexrt::Object* self, vexrt::Exception* exception);
};
#define VX_MEMBERS_ISerializerLogger(F, S, M, X) \
    M("LogWarning", &ISerializerLogger::LogWarning, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual | vexrt::MethodAttr::Abstract) \
    M("LogError", &ISerializerLogger::LogError, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual | vexrt::MethodAttr::Abstract) \
    M("LogException", &ISerializerLogger::LogException, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual | vexrt::MethodAttr::Abstract)
struct ISerializerLogger
{
    using VTable = ISerializerLoggerTable;
    VX_INTERFACE(ISerializerLogger, "Parvex.Serialization", "ISerializerLogger", kSerializerImage)
    static void LogWarning(vexrt::Object* self, vexrt::String* m) { TableOf(self)->LogWarning(self, m); }
    static void LogError(vexrt::Object* self, vexrt::String* m) { TableOf(self)->LogError(self, m); }
    static void LogException(vexrt::Object* self, vexrt::Exception* e) { TableOf(self)->LogException(self, e); }
    template <class T>
    static constexpr VTable kTableFor = {[](vexrt::Object* o, vexrt::String* m) { static_cast<T*>(o)->LogWarning(m); },
                                         [](vexrt::Object* o, vexrt::String* m) { static_cast<T*>(o)->LogError(m); },
                                         [](vexrt::Object* o, vexrt::Exception* e) { static_cast<T*>(o)->LogException(e); }};
};

using TextCallback = vexrt::Func<void(vexrt::String*)>;
using ExceptionCallback = vexrt::Func<void(vexrt::Exception*)>;

#define VX_MEMBERS_CustomLogger(F, S, M, X) \
    F(TextCallback*, m_LogWarning, vexrt::FieldAttr::Private) \
    F(TextCallback*, m_LogError, vexrt::FieldAttr::Private) \
    F(ExceptionCallback*, m_LogException, vexrt::FieldAttr::Private) \
    X(vexrt::Implements<ISerializerLogger>)
class CustomLogger : public vexrt::Object
{
    VX_CLASS(CustomLogger, vexrt::Object, "Parvex.Serialization", "CustomLogger", kSerializerImage, vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    // A null callback: ArgumentNullException naming the first null one.
    static CustomLogger* Create(TextCallback* logWarning, TextCallback* logError, ExceptionCallback* logException);
    void LogWarning(vexrt::String* message) { m_LogWarning->Invoke(message); }
    void LogError(vexrt::String* message) { m_LogError->Invoke(message); }
    void LogException(vexrt::Exception* exception) { m_LogException->Invoke(exception); }
};

#define VX_MEMBERS_DefaultLoggerHolder(F, S, M, X) S(CustomLogger*, s_DefaultLogger, vexrt::FieldAttr::Private)
// The process's one logger over the engine's warning, error and exception logs.
class DefaultLoggerHolder : public vexrt::Object
{
    VX_CLASS(DefaultLoggerHolder, vexrt::Object, "Parvex.Serialization", "DefaultLoggerHolder", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed | vexrt::TypeAttr::Abstract)
    static CustomLogger* DefaultLogger();
    static CustomLogger* Logger() { return DefaultLogger(); }
};

#define VX_MEMBERS_DebugContext(F, S, M, X) \
    F(vexrt::Object*, m_Lock, vexrt::FieldAttr::Private) \
    F(vexrt::Object*, m_Logger, vexrt::FieldAttr::Private) \
    F(int32_t, m_LoggingPolicy, vexrt::FieldAttr::Private) \
    F(int32_t, m_ErrorHandlingPolicy, vexrt::FieldAttr::Private)
class DebugContext : public vexrt::Object
{
    VX_CLASS(DebugContext, vexrt::Object, "Parvex.Serialization", "DebugContext", kSerializerImage, vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    static DebugContext* Create();

    // Unset: the default logger, stored on first read.
    vexrt::Object* get_Logger();
    void set_Logger(vexrt::Object* logger);
    LoggingPolicy get_LoggingPolicy() const { return LoggingPolicy(std::atomic_ref<const int32_t>(m_LoggingPolicy).load()); }
    void set_LoggingPolicy(LoggingPolicy p) { std::atomic_ref<int32_t>(m_LoggingPolicy).store(int32_t(p)); }
    ErrorHandlingPolicy get_ErrorHandlingPolicy() const { return ErrorHandlingPolicy(std::atomic_ref<const int32_t>(m_ErrorHandlingPolicy).load()); }
    void set_ErrorHandlingPolicy(ErrorHandlingPolicy p) { std::atomic_ref<int32_t>(m_ErrorHandlingPolicy).store(int32_t(p)); }

    // Each may raise SerializationAbortException, as the policies say.
    void LogWarning(vexrt::String* message);
    void LogError(vexrt::String* message);
    // An abort passes through unchanged whatever the policies.
    void LogException(vexrt::Exception* exception);
    void ResetToDefault();
};

} // namespace Parvex::Serialization
