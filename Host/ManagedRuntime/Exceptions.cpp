#include "Host/ManagedRuntime/Exceptions.h"
#include <cstring>
#include "Host/ManagedRuntime/CoreLib/StackTrace.h"
#include "Host/ManagedRuntime/RuntimeInternal.h"

namespace vexrt
{

ManagedException::ManagedException(Exception* exception) : m_Handle(NewHandle(exception, HandleType::Strong)) {}
ManagedException::ManagedException(const ManagedException& other) : m_Handle(NewHandle(other.Get(), HandleType::Strong)) {}
ManagedException::~ManagedException() { FreeHandle(m_Handle); }
Exception* ManagedException::Get() const { return static_cast<Exception*>(HandleTarget(m_Handle)); }

Exception* CreateException(Class* klass, const char* message)
{
    if (!IsSubclassOf(klass, ClassOf<Exception>(), false))
        klass = ClassOf<Exception>();
    auto* e = static_cast<Exception*>(NewObject(klass));
    e->_message = NewStringUTF8(message);
    return e;
}

Exception* CreateException(const char* namespaze, const char* name, const char* message)
{
    return CreateException(ClassFromName(CorlibImage(), namespaze, name), message);
}

ArgumentException* CreateArgumentException(Class* klass, const char* message, const char* paramName)
{
    if (!IsSubclassOf(klass, ClassOf<ArgumentException>(), false))
        klass = ClassOf<ArgumentException>();
    auto* e = static_cast<ArgumentException*>(CreateException(klass, message));
    e->_paramName = NewStringUTF8(paramName);
    return e;
}

void Raise(Exception* exception)
{
    if (!exception)
        RaiseNullReference();
    RecordRaiseStack(exception);
    throw ManagedException(exception);
}

void RaiseNullReference()
{
    Raise<NullReferenceException>("Object reference not set to an instance of an object");
}

void RaiseInvalidCast()
{
    Raise<InvalidCastException>("Specified cast is not valid.");
}

void RaiseArgumentNull(const char* paramName)
{
    Raise(CreateArgumentException(ClassOf<ArgumentNullException>(), "Value cannot be null.", paramName));
}

// The one place the rules live for exceptions that leave a native method: a managed exception
// is handed back, any other error becomes the runtime's exception for it.
Exception* ExceptionOfCaughtError()
{
    try
    {
        throw;
    }
    catch (const ManagedException& e)
    {
        return e.Get();
    }
    catch (const std::bad_alloc&)
    {
        return CreateException(ClassOf<OutOfMemoryException>(), nullptr);
    }
    catch (const std::exception& e)
    {
        return CreateException(ClassOf<Exception>(), e.what());
    }
    catch (...)
    {
        return CreateException(ClassOf<Exception>(), "native error");
    }
}

// The target of a value type's method is its unboxed data, or a box of it.
Object* detail::InvokeOnValue(const MethodInfo* method, void* target, void** args, Exception** exc, void* result)
{
    if (GC_base(target) == target && static_cast<Object*>(target)->GetClass() == method->klass)
        target = Unbox(static_cast<Object*>(target));
    return method->invoker(method, target, args, exc, result);
}

} // namespace vexrt
