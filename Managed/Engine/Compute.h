// GPU buffers that scripts fill and release, compute shaders whose parameters they set by name
// or property id, and the blittability tests that decide which arrays may be copied as they are.
#pragma once
#include "Host/ManagedRuntime/Collections.h"
#include "Managed/Engine/Shader.h"
#include "Managed/Engine/Texture.h"
#include "Runtime/Math/Vector4.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(UnsafeUtility_SizeOf, "Vexal.Collections.LowLevel.Unsafe.UnsafeUtility::SizeOf(System.Type)", int32_t (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(UnsafeUtility_IsBlittable, "Vexal.Collections.LowLevel.Unsafe.UnsafeUtility::IsBlittable(System.Type)", ScriptingBool (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(ComputeBuffer_InitBuffer, "VexalEngine.ComputeBuffer::InitBuffer(System.Int32,System.Int32,VexalEngine.ComputeBufferType)",
                 void* (*)(int32_t, int32_t, int32_t));
VX_MANAGED_ICALL(ComputeBuffer_DestroyBuffer, "VexalEngine.ComputeBuffer::DestroyBuffer(VexalEngine.ComputeBuffer)", void (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(ComputeBuffer_InternalSetData,
                 "VexalEngine.ComputeBuffer::InternalSetData(System.Array,System.Int32,System.Int32,System.Int32,System.Int32)",
                 void (*)(ScriptingObjectPtr, ScriptingArrayPtr, int32_t, int32_t, int32_t, int32_t));
VX_MANAGED_ICALL(ComputeShader_FindKernel, "VexalEngine.ComputeShader::FindKernel(System.String)", int32_t (*)(ScriptingObjectPtr, ScriptingStringPtr));
VX_MANAGED_ICALL(ComputeShader_SetVector_Injected, "VexalEngine.ComputeShader::SetVector_Injected(System.Int32,VexalEngine.Vector4&)",
                 void (*)(ScriptingObjectPtr, int32_t, const Vector4f*));
VX_MANAGED_ICALL(ComputeShader_SetTexture, "VexalEngine.ComputeShader::SetTexture(System.Int32,System.Int32,VexalEngine.Texture,System.Int32)",
                 void (*)(ScriptingObjectPtr, int32_t, int32_t, ScriptingObjectPtr, int32_t));
VX_MANAGED_ICALL(ComputeShader_SetBuffer, "VexalEngine.ComputeShader::SetBuffer(System.Int32,System.Int32,VexalEngine.ComputeBuffer)",
                 void (*)(ScriptingObjectPtr, int32_t, int32_t, ScriptingObjectPtr));
VX_MANAGED_ICALL(ComputeShader_Dispatch, "VexalEngine.ComputeShader::Dispatch(System.Int32,System.Int32,System.Int32,System.Int32)",
                 void (*)(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t));
} // namespace VexalEngine::icalls

namespace Vexal::Collections::LowLevel::Unsafe
{
namespace MethodAttr = vexrt::MethodAttr;
namespace TypeAttr = vexrt::TypeAttr;

// Types are System.Type objects, as scripts pass them.
#define VX_MEMBERS_UnsafeUtility(F, S, M, X) \
    M("SizeOf", &UnsafeUtility::SizeOf, MethodAttr::Public) \
    M("IsBlittable", &UnsafeUtility::IsBlittable, MethodAttr::Public) \
    M("IsBlittableValueType", &UnsafeUtility::IsBlittableValueType, MethodAttr::Private) \
    M("IsArrayBlittable", &UnsafeUtility::IsArrayBlittable, MethodAttr::Private) \
    M("GetReasonForArrayNonBlittable", &UnsafeUtility::GetReasonForArrayNonBlittable, MethodAttr::Private) \
    M("GetReasonForTypeNonBlittable", &UnsafeUtility::GetReasonForTypeNonBlittable, MethodAttr::Private)
class UnsafeUtility : public vexrt::Object
{
    VX_CLASS(UnsafeUtility, vexrt::Object, "Vexal.Collections.LowLevel.Unsafe", "UnsafeUtility", "VexalEngine.CoreModule.dll",
             TypeAttr::Public | TypeAttr::Sealed | TypeAttr::Abstract)
    static int32_t SizeOf(vexrt::Object* type) { return VexalEngine::icalls::UnsafeUtility_SizeOf(type); }
    static bool IsBlittable(vexrt::Object* type) { return VexalEngine::icalls::UnsafeUtility_IsBlittable(type) != 0; }
    static bool IsValueType(vexrt::Object* type);
    static bool IsPrimitive(vexrt::Object* type);
    static bool IsBlittableValueType(vexrt::Object* type) { return IsValueType(type) && IsBlittable(type); }
    static bool IsArrayBlittable(vexrt::Array* array) { return IsBlittableValueType(ElementType(array)); }
    static vexrt::String* GetReasonForArrayNonBlittable(vexrt::Array* array);
    static vexrt::String* GetReasonForTypeNonBlittable(vexrt::Object* type, vexrt::String* name);
    static vexrt::Object* ElementType(vexrt::Array* array); // its element type's System.Type
};
} // namespace Vexal::Collections::LowLevel::Unsafe

namespace VexalEngine
{
#define VX_VALUES_ComputeBufferType(V) V(Default, 0) V(Raw, 1) V(Append, 2) V(Counter, 4) V(Constant, 8) V(Structured, 16) V(IndirectArguments, 256)
VX_ENUM(ComputeBufferType, int32_t, "VexalEngine", "ComputeBufferType", "VexalEngine.CoreModule.dll")

#define VX_MEMBERS_ComputeBuffer(F, S, M, X) \
    F(void*, m_Ptr, FieldAttr::Assembly) \
    M(".ctor", static_cast<void (ComputeBuffer::*)(int32_t, int32_t)>(&ComputeBuffer::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (ComputeBuffer::*)(int32_t, int32_t, ComputeBufferType)>(&ComputeBuffer::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("Dispose", static_cast<void (ComputeBuffer::*)()>(&ComputeBuffer::Dispose), MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("Dispose", static_cast<void (ComputeBuffer::*)(bool)>(&ComputeBuffer::Dispose), MethodAttr::Private) \
    M("Release", &ComputeBuffer::Release, MethodAttr::Public) \
    M("SetData", &ComputeBuffer::SetData, MethodAttr::Public) \
    X(vexrt::Implements<vexrt::IDisposable>)
class ComputeBuffer : public vexrt::Object
{
    VX_CLASS(ComputeBuffer, vexrt::Object, "VexalEngine", "ComputeBuffer", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void Ctor(int32_t count, int32_t stride) { Ctor(count, stride, ComputeBufferType::Default); }
    void Ctor(int32_t count, int32_t stride, ComputeBufferType type);
    static ComputeBuffer* Make(int32_t count, int32_t stride)
    {
        auto* buffer = vexrt::New<ComputeBuffer>();
        buffer->Ctor(count, stride);
        return buffer;
    }
    void Finalize() override;
    void Dispose();
    void Dispose(bool disposing);
    void Release() { Dispose(); }
    void SetData(vexrt::Array* data);
};

#define VX_MEMBERS_ComputeShader(F, S, M, X) \
    M("FindKernel", &ComputeShader::FindKernel, MethodAttr::Public) \
    M("SetVector", static_cast<void (ComputeShader::*)(int32_t, Vector4)>(&ComputeShader::SetVector), MethodAttr::Public) \
    M("SetVector", static_cast<void (ComputeShader::*)(vexrt::String*, Vector4)>(&ComputeShader::SetVector), MethodAttr::Public) \
    M("SetTexture", static_cast<void (ComputeShader::*)(int32_t, int32_t, Texture*, int32_t)>(&ComputeShader::SetTexture), MethodAttr::Public) \
    M("SetTexture", static_cast<void (ComputeShader::*)(int32_t, vexrt::String*, Texture*)>(&ComputeShader::SetTexture), MethodAttr::Public) \
    M("SetBuffer", static_cast<void (ComputeShader::*)(int32_t, int32_t, ComputeBuffer*)>(&ComputeShader::SetBuffer), MethodAttr::Public) \
    M("SetBuffer", static_cast<void (ComputeShader::*)(int32_t, vexrt::String*, ComputeBuffer*)>(&ComputeShader::SetBuffer), MethodAttr::Public) \
    M("Dispatch", &ComputeShader::Dispatch, MethodAttr::Public)
class ComputeShader : public Object
{
    VX_CLASS(ComputeShader, Object, "VexalEngine", "ComputeShader", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    int32_t FindKernel(vexrt::String* name) { return icalls::ComputeShader_FindKernel(this, ToScripting(name)); }
    void SetVector(int32_t nameID, Vector4 value) { icalls::ComputeShader_SetVector_Injected(this, nameID, reinterpret_cast<const Vector4f*>(&value)); }
    void SetVector(vexrt::String* name, Vector4 value) { SetVector(PropertyToID(name), value); }
    void SetTexture(int32_t kernelIndex, int32_t nameID, Texture* texture, int32_t mipLevel)
    {
        icalls::ComputeShader_SetTexture(this, kernelIndex, nameID, ToScripting(texture), mipLevel);
    }
    void SetTexture(int32_t kernelIndex, vexrt::String* name, Texture* texture) { SetTexture(kernelIndex, PropertyToID(name), texture, 0); }
    void SetBuffer(int32_t kernelIndex, int32_t nameID, ComputeBuffer* buffer) { icalls::ComputeShader_SetBuffer(this, kernelIndex, nameID, ToScripting(buffer)); }
    void SetBuffer(int32_t kernelIndex, vexrt::String* name, ComputeBuffer* buffer) { SetBuffer(kernelIndex, PropertyToID(name), buffer); }
    void Dispatch(int32_t kernelIndex, int32_t threadGroupsX, int32_t threadGroupsY, int32_t threadGroupsZ)
    {
        icalls::ComputeShader_Dispatch(this, kernelIndex, threadGroupsX, threadGroupsY, threadGroupsZ);
    }

private:
    static int32_t PropertyToID(vexrt::String* name) { return Shader::PropertyToID(name); }
};
static_assert(sizeof(Vector4) == sizeof(Vector4f), "crosses by address as the native vector");

} // namespace VexalEngine
