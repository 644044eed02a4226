// Managed exceptions: the core library's exception classes and the C++ carrier that raises them.
#pragma once
#include "Host/ManagedRuntime/Describe.h"

namespace vexrt
{

#define VX_MEMBERS_Exception(F, S, M, X) \
    F(String*, _message, FieldAttr::Private) \
    F(Exception*, _innerException, FieldAttr::Private) \
    F(String*, _stackTraceString, FieldAttr::Private) \
    F(int32_t, _HResult, FieldAttr::Private) \
    M("get_Message", &Exception::get_Message, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_InnerException", &Exception::get_InnerException, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_StackTrace", &Exception::get_StackTrace, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_HResult", &Exception::get_HResult, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_HResult", &Exception::set_HResult, MethodAttr::Public | MethodAttr::SpecialName)
class Exception : public Object
{
    VX_CLASS(Exception, Object, "System", "Exception", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)
    virtual String* get_Message() { return _message; }
    Exception* get_InnerException() { return _innerException; }
    virtual String* get_StackTrace() { return _stackTraceString; }
    int32_t get_HResult() const { return _HResult; }
    void set_HResult(int32_t value) { _HResult = value; }
};

#define VX_MEMBERS_ArgumentException(F, S, M, X) \
    F(String*, _paramName, FieldAttr::Private) \
    M("get_ParamName", &ArgumentException::get_ParamName, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName)
#define VX_MEMBERS_None(F, S, M, X)

// A leaf exception class with no members of its own.
#define VX_EXCEPTION_CLASS(Name, Parent, Namespace) \
    class Name : public Parent \
    { \
        VX_CLASS_WITH(Name, None, Parent, Namespace, #Name, "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable) \
    };

VX_EXCEPTION_CLASS(SystemException, Exception, "System")
class ArgumentException : public SystemException
{
    VX_CLASS(ArgumentException, SystemException, "System", "ArgumentException", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)
    virtual String* get_ParamName() { return _paramName; }
};
VX_EXCEPTION_CLASS(ArgumentNullException, ArgumentException, "System")
VX_EXCEPTION_CLASS(ArgumentOutOfRangeException, ArgumentException, "System")
VX_EXCEPTION_CLASS(NullReferenceException, SystemException, "System")
VX_EXCEPTION_CLASS(InvalidOperationException, SystemException, "System")
VX_EXCEPTION_CLASS(ObjectDisposedException, InvalidOperationException, "System")
VX_EXCEPTION_CLASS(IndexOutOfRangeException, SystemException, "System")
VX_EXCEPTION_CLASS(NotSupportedException, SystemException, "System")
VX_EXCEPTION_CLASS(NotImplementedException, SystemException, "System")
VX_EXCEPTION_CLASS(InvalidCastException, SystemException, "System")
VX_EXCEPTION_CLASS(FormatException, SystemException, "System")
VX_EXCEPTION_CLASS(ArithmeticException, SystemException, "System")
VX_EXCEPTION_CLASS(OverflowException, ArithmeticException, "System")
VX_EXCEPTION_CLASS(DivideByZeroException, ArithmeticException, "System")
VX_EXCEPTION_CLASS(OutOfMemoryException, SystemException, "System")
VX_EXCEPTION_CLASS(MemberAccessException, SystemException, "System")
VX_EXCEPTION_CLASS(MissingMemberException, MemberAccessException, "System")
VX_EXCEPTION_CLASS(MissingMethodException, MissingMemberException, "System")
VX_EXCEPTION_CLASS(TypeInitializationException, SystemException, "System")
VX_EXCEPTION_CLASS(KeyNotFoundException, SystemException, "System.Collections.Generic")
VX_EXCEPTION_CLASS(SynchronizationLockException, SystemException, "System.Threading")

// A new exception of the class with the message (UTF-8; null leaves the message null).
Exception* CreateException(Class* klass, const char* message);
// By core-library name; a name that is not an exception class gives System.Exception.
Exception* CreateException(const char* namespaze, const char* name, const char* message);
ArgumentException* CreateArgumentException(Class* klass, const char* message, const char* paramName);

// Raises into the managed caller: unwinds native frames up to the nearest invoker. Null raises
// NullReferenceException, as throwing null does.
[[noreturn]] void Raise(Exception* exception);
template <class E>
[[noreturn]] void Raise(const char* message)
{
    Raise(CreateException(ClassOf<E>(), message));
}
[[noreturn]] void RaiseArgumentNull(const char* paramName);

} // namespace vexrt
