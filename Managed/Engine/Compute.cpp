#include "Managed/Engine/Compute.h"
#include <string>
#include "Host/ManagedRuntime/CoreLib/Cloneable.h"
#include "Host/ManagedRuntime/CoreLib/Reflection.h"

namespace Vexal::Collections::LowLevel::Unsafe
{
namespace
{
std::string Utf8(vexrt::String* s)
{
    if (!s)
        return "";
    std::string out(vexrt::StringToUTF8(s, nullptr, 0) + 1, '\0');
    vexrt::StringToUTF8(s, out.data(), out.size());
    out.resize(out.size() - 1);
    return out;
}
std::string TypeText(vexrt::Object* type) { return Utf8(vexrt::Type::FullName(vexrt::ClassFromTypeObject(type))); }
} // namespace

bool UnsafeUtility::IsValueType(vexrt::Object* type)
{
    vexrt::Class* klass = vexrt::ClassFromTypeObject(type);
    return klass && klass->IsValueType();
}

bool UnsafeUtility::IsPrimitive(vexrt::Object* type) { return vexrt::Type::IsPrimitive(vexrt::ClassFromTypeObject(type)); }

vexrt::Object* UnsafeUtility::ElementType(vexrt::Array* array)
{
    if (!array)
        vexrt::RaiseNullReference();
    return vexrt::TypeObjectOf(vexrt::Type::GetElementType(array->GetClass()));
}

vexrt::String* UnsafeUtility::GetReasonForArrayNonBlittable(vexrt::Array* array)
{
    vexrt::Object* type = ElementType(array);
    return GetReasonForTypeNonBlittable(type, vexrt::Type::Name(vexrt::ClassFromTypeObject(type)));
}

vexrt::String* UnsafeUtility::GetReasonForTypeNonBlittable(vexrt::Object* type, vexrt::String* name)
{
    if (!IsValueType(type))
        return vexrt::NewStringUTF8((Utf8(name) + " is not blittable because it is not of value type (" + TypeText(type) + ")\n").c_str());
    if (IsPrimitive(type))
        return vexrt::NewStringUTF8((Utf8(name) + " is not blittable (" + TypeText(type) + ")\n").c_str());
    std::string reasons;
    vexrt::ArrayOf<vexrt::RuntimeFieldInfo*>* fields =
        vexrt::Type::GetFields(vexrt::ClassFromTypeObject(type), vexrt::BindingFlags::Instance | vexrt::BindingFlags::Public | vexrt::BindingFlags::NonPublic);
    for (vexrt::RuntimeFieldInfo* field : *fields)
    {
        vexrt::Object* fieldType = vexrt::TypeObjectOf(field->FieldType());
        if (IsBlittableValueType(fieldType))
            continue;
        std::string fieldName = Utf8(name) + "." + Utf8(field->get_Name());
        reasons += Utf8(GetReasonForTypeNonBlittable(fieldType, vexrt::NewStringUTF8(fieldName.c_str())));
    }
    return vexrt::NewStringUTF8(reasons.c_str());
}
} // namespace Vexal::Collections::LowLevel::Unsafe

namespace VexalEngine
{
using Vexal::Collections::LowLevel::Unsafe::UnsafeUtility;

void ComputeBuffer::Ctor(int32_t count, int32_t stride, ComputeBufferType type)
{
    if (count <= 0)
        vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentException>(), "Attempting to create a zero length compute buffer", "count"));
    if (stride <= 0)
        vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentException>(), "Attempting to create a compute buffer with a negative or null stride",
                                                    "stride"));
    m_Ptr = icalls::ComputeBuffer_InitBuffer(count, stride, int32_t(type));
}

void ComputeBuffer::Finalize()
{
    struct Base
    {
        ComputeBuffer* self;
        ~Base() { self->vexrt::Object::Finalize(); }
    } base{this};
    Dispose(false);
}

void ComputeBuffer::Dispose()
{
    Dispose(true);
    vexrt::GC::SuppressFinalize(this);
}

void ComputeBuffer::Dispose(bool disposing)
{
    if (disposing)
        icalls::ComputeBuffer_DestroyBuffer(this);
    else if (m_Ptr)
        // Only the main thread may release GPU memory; a collected buffer just reports the leak.
        Debug::LogWarning(vexrt::NewStringUTF8("GarbageCollector disposing of ComputeBuffer. Please use ComputeBuffer.Release() or .Dispose() to manually "
                                               "release the buffer."));
    m_Ptr = nullptr;
}

void ComputeBuffer::SetData(vexrt::Array* data)
{
    if (!data)
        vexrt::RaiseArgumentNull("data");
    if (!UnsafeUtility::IsArrayBlittable(data))
    {
        std::string message = "Array passed to ComputeBuffer.SetData(array) must be blittable.\n";
        vexrt::String* reason = UnsafeUtility::GetReasonForArrayNonBlittable(data);
        char buffer[1024];
        vexrt::StringToUTF8(reason, buffer, sizeof buffer);
        message += buffer;
        vexrt::Raise<vexrt::ArgumentException>(message.c_str());
    }
    icalls::ComputeBuffer_InternalSetData(this, reinterpret_cast<ScriptingArrayPtr>(data), 0, 0, int32_t(data->Length()),
                                          UnsafeUtility::SizeOf(UnsafeUtility::ElementType(data)));
}

} // namespace VexalEngine
