// The native containers' safety marks, which the job system's checks read from fields and
// types; in this player they only mark.
#pragma once
#include "Host/ManagedRuntime/CoreLib/CoreTypes.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"

namespace Vexal::Collections
{
namespace FieldAttr = vexrt::FieldAttr;
namespace MethodAttr = vexrt::MethodAttr;
namespace TypeAttr = vexrt::TypeAttr;

#define VX_MEMBERS_DeallocateOnJobCompletionAttribute(F, S, M, X)
class DeallocateOnJobCompletionAttribute : public vexrt::Attribute
{
    VX_CLASS(DeallocateOnJobCompletionAttribute, vexrt::Attribute, "Vexal.Collections", "DeallocateOnJobCompletionAttribute", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
#define VX_MEMBERS_NativeDisableParallelForRestrictionAttribute(F, S, M, X)
class NativeDisableParallelForRestrictionAttribute : public vexrt::Attribute
{
    VX_CLASS(NativeDisableParallelForRestrictionAttribute, vexrt::Attribute, "Vexal.Collections", "NativeDisableParallelForRestrictionAttribute", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
#define VX_MEMBERS_NativeMatchesParallelForLengthAttribute(F, S, M, X)
class NativeMatchesParallelForLengthAttribute : public vexrt::Attribute
{
    VX_CLASS(NativeMatchesParallelForLengthAttribute, vexrt::Attribute, "Vexal.Collections", "NativeMatchesParallelForLengthAttribute", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
#define VX_MEMBERS_ReadOnlyAttribute(F, S, M, X)
class ReadOnlyAttribute : public vexrt::Attribute
{
    VX_CLASS(ReadOnlyAttribute, vexrt::Attribute, "Vexal.Collections", "ReadOnlyAttribute", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
#define VX_MEMBERS_WriteOnlyAttribute(F, S, M, X)
class WriteOnlyAttribute : public vexrt::Attribute
{
    VX_CLASS(WriteOnlyAttribute, vexrt::Attribute, "Vexal.Collections", "WriteOnlyAttribute", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};

#define VX_MEMBERS_NativeFixedLengthAttribute(F, S, M, X) \
    F(int32_t, FixedLength, FieldAttr::Public) \
    M(".ctor", &NativeFixedLengthAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
// A container field of a job whose length is fixed at the given count.
class NativeFixedLengthAttribute : public vexrt::Attribute
{
    VX_CLASS(NativeFixedLengthAttribute, vexrt::Attribute, "Vexal.Collections", "NativeFixedLengthAttribute", "VexalEngine.CoreModule.dll",
             TypeAttr::Public | TypeAttr::Sealed)
    void Ctor(int32_t fixedLength) { FixedLength = fixedLength; }
};
} // namespace Vexal::Collections

namespace Vexal::Collections::LowLevel::Unsafe
{
#define VX_MEMBERS_NativeContainerAttribute(F, S, M, X)
class NativeContainerAttribute : public vexrt::Attribute
{
    VX_CLASS(NativeContainerAttribute, vexrt::Attribute, "Vexal.Collections.LowLevel.Unsafe", "NativeContainerAttribute", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
#define VX_MEMBERS_NativeContainerIsAtomicWriteOnlyAttribute(F, S, M, X)
class NativeContainerIsAtomicWriteOnlyAttribute : public vexrt::Attribute
{
    VX_CLASS(NativeContainerIsAtomicWriteOnlyAttribute, vexrt::Attribute, "Vexal.Collections.LowLevel.Unsafe", "NativeContainerIsAtomicWriteOnlyAttribute", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
#define VX_MEMBERS_NativeContainerIsReadOnlyAttribute(F, S, M, X)
class NativeContainerIsReadOnlyAttribute : public vexrt::Attribute
{
    VX_CLASS(NativeContainerIsReadOnlyAttribute, vexrt::Attribute, "Vexal.Collections.LowLevel.Unsafe", "NativeContainerIsReadOnlyAttribute", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
#define VX_MEMBERS_NativeContainerNeedsThreadIndexAttribute(F, S, M, X)
class NativeContainerNeedsThreadIndexAttribute : public vexrt::Attribute
{
    VX_CLASS(NativeContainerNeedsThreadIndexAttribute, vexrt::Attribute, "Vexal.Collections.LowLevel.Unsafe", "NativeContainerNeedsThreadIndexAttribute", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
#define VX_MEMBERS_NativeContainerSupportsDeallocateOnJobCompletionAttribute(F, S, M, X)
class NativeContainerSupportsDeallocateOnJobCompletionAttribute : public vexrt::Attribute
{
    VX_CLASS(NativeContainerSupportsDeallocateOnJobCompletionAttribute, vexrt::Attribute, "Vexal.Collections.LowLevel.Unsafe", "NativeContainerSupportsDeallocateOnJobCompletionAttribute", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
#define VX_MEMBERS_NativeContainerSupportsDeferredConvertListToArray(F, S, M, X)
class NativeContainerSupportsDeferredConvertListToArray : public vexrt::Attribute
{
    VX_CLASS(NativeContainerSupportsDeferredConvertListToArray, vexrt::Attribute, "Vexal.Collections.LowLevel.Unsafe", "NativeContainerSupportsDeferredConvertListToArray", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
#define VX_MEMBERS_NativeContainerSupportsMinMaxWriteRestrictionAttribute(F, S, M, X)
class NativeContainerSupportsMinMaxWriteRestrictionAttribute : public vexrt::Attribute
{
    VX_CLASS(NativeContainerSupportsMinMaxWriteRestrictionAttribute, vexrt::Attribute, "Vexal.Collections.LowLevel.Unsafe", "NativeContainerSupportsMinMaxWriteRestrictionAttribute", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
#define VX_MEMBERS_NativeDisableContainerSafetyRestrictionAttribute(F, S, M, X)
class NativeDisableContainerSafetyRestrictionAttribute : public vexrt::Attribute
{
    VX_CLASS(NativeDisableContainerSafetyRestrictionAttribute, vexrt::Attribute, "Vexal.Collections.LowLevel.Unsafe", "NativeDisableContainerSafetyRestrictionAttribute", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
#define VX_MEMBERS_NativeDisableUnsafePtrRestrictionAttribute(F, S, M, X)
class NativeDisableUnsafePtrRestrictionAttribute : public vexrt::Attribute
{
    VX_CLASS(NativeDisableUnsafePtrRestrictionAttribute, vexrt::Attribute, "Vexal.Collections.LowLevel.Unsafe", "NativeDisableUnsafePtrRestrictionAttribute", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
#define VX_MEMBERS_NativeSetClassTypeToNullOnScheduleAttribute(F, S, M, X)
class NativeSetClassTypeToNullOnScheduleAttribute : public vexrt::Attribute
{
    VX_CLASS(NativeSetClassTypeToNullOnScheduleAttribute, vexrt::Attribute, "Vexal.Collections.LowLevel.Unsafe", "NativeSetClassTypeToNullOnScheduleAttribute", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
#define VX_MEMBERS_NativeSetThreadIndexAttribute(F, S, M, X)
class NativeSetThreadIndexAttribute : public vexrt::Attribute
{
    VX_CLASS(NativeSetThreadIndexAttribute, vexrt::Attribute, "Vexal.Collections.LowLevel.Unsafe", "NativeSetThreadIndexAttribute", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};
} // namespace Vexal::Collections::LowLevel::Unsafe
