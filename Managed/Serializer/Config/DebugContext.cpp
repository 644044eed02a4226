#include "Managed/Serializer/Config/DebugContext.h"
#include "Managed/Serializer/Config/GuardedFields.h"
#include "Managed/Engine/Debug.h"

namespace Parvex::Serialization
{
using namespace vexrt;

namespace
{
String* OrNullText(String* message) { return message ? message : NewStringUTF8("(no message)"); }

} // namespace

SerializationAbortException* SerializationAbortException::Create(String* message, Exception* inner)
{
    auto* e = static_cast<SerializationAbortException*>(CreateException(ClassOf<SerializationAbortException>(), nullptr));
    e->_message = message;
    e->_innerException = inner;
    return e;
}

CustomLogger* CustomLogger::Create(TextCallback* logWarning, TextCallback* logError, ExceptionCallback* logException)
{
    if (!logWarning)
        RaiseArgumentNull("logWarning");
    if (!logError)
        RaiseArgumentNull("logError");
    if (!logException)
        RaiseArgumentNull("logException");
    auto* logger = New<CustomLogger>();
    logger->m_LogWarning = logWarning;
    logger->m_LogError = logError;
    logger->m_LogException = logException;
    return logger;
}

CustomLogger* DefaultLoggerHolder::DefaultLogger()
{
    static std::once_flag once;
    std::call_once(once, [] {
        s_DefaultLogger = CustomLogger::Create(
            TextCallback::Create(nullptr, [](vexrt::Object*, String* m) { VexalEngine::Debug::LogWarning(m); }),
            TextCallback::Create(nullptr, [](vexrt::Object*, String* m) { VexalEngine::Debug::LogError(m); }),
            ExceptionCallback::Create(nullptr, [](vexrt::Object*, Exception* e) { VexalEngine::Debug::LogException(e); }));
    });
    return s_DefaultLogger;
}

DebugContext* DebugContext::Create()
{
    auto* context = New<DebugContext>();
    context->m_Lock = New<vexrt::Object>();
    return context;
}

vexrt::Object* DebugContext::get_Logger()
{
    if (vexrt::Object* logger = LoadGuarded(m_Logger))
        return logger;
    return StoreGuardedIfUnset<vexrt::Object>(m_Logger, DefaultLoggerHolder::DefaultLogger());
}

void DebugContext::set_Logger(vexrt::Object* logger)
{
    MonitorScope scope(m_Lock);
    StoreGuarded<vexrt::Object>(m_Logger, logger);
}

void DebugContext::LogWarning(String* message)
{
    if (get_ErrorHandlingPolicy() == ErrorHandlingPolicy::ThrowOnWarnings)
        Raise(SerializationAbortException::Create(String::Concat(NewStringUTF8("A serialization warning stops the operation: "), OrNullText(message))));
    if (get_LoggingPolicy() == LoggingPolicy::WarningsAndErrors)
        ISerializerLogger::LogWarning(get_Logger(), message);
}

void DebugContext::LogError(String* message)
{
    if (get_ErrorHandlingPolicy() != ErrorHandlingPolicy::Continue)
        Raise(SerializationAbortException::Create(String::Concat(NewStringUTF8("A serialization error stops the operation: "), OrNullText(message))));
    if (get_LoggingPolicy() != LoggingPolicy::Silent)
        ISerializerLogger::LogError(get_Logger(), message);
}

void DebugContext::LogException(Exception* exception)
{
    if (!exception)
        RaiseArgumentNull("exception");
    if (IsSubclassOf(exception->GetClass(), ClassOf<SerializationAbortException>()) || exception->GetClass() == ClassOf<SerializationAbortException>())
        Raise(exception);
    if (get_ErrorHandlingPolicy() == ErrorHandlingPolicy::Continue)
    {
        if (get_LoggingPolicy() != LoggingPolicy::Silent)
            ISerializerLogger::LogException(get_Logger(), exception);
        return;
    }
    String* typeName = NewStringUTF8(exception->GetClass()->name);
    Raise(SerializationAbortException::Create(
        String::Concat(NewStringUTF8("An exception of type "), typeName, NewStringUTF8(" stops the serialization.")), exception));
}

// Run for every pooled context given back, so no lock: each field is stored on its own.
void DebugContext::ResetToDefault()
{
    if (LoadGuarded(m_Logger))
        StoreGuarded<vexrt::Object>(m_Logger, nullptr);
    if (get_LoggingPolicy() != LoggingPolicy::ErrorsOnly)
        set_LoggingPolicy(LoggingPolicy::ErrorsOnly);
    if (get_ErrorHandlingPolicy() != ErrorHandlingPolicy::Continue)
        set_ErrorHandlingPolicy(ErrorHandlingPolicy::Continue);
}

} // namespace Parvex::Serialization
