// Engine-side access to array lengths and a list's storage without allocating a copy.
#pragma once
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Object.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(NoAllocHelpers_ExtractArrayFromList, "VexalEngine.NoAllocHelpers::ExtractArrayFromList(System.Object)",
                 ScriptingArrayPtr (*)(ScriptingObjectPtr));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_MEMBERS_NoAllocHelpers(F, S, M, X) \
    M("SafeLength", static_cast<int32_t (*)(vexrt::Array*)>(&NoAllocHelpers::SafeLength), MethodAttr::Public) \
    M("ExtractArrayFromList", &NoAllocHelpers::ExtractArrayFromList, MethodAttr::Public)
class NoAllocHelpers : public vexrt::Object
{
    VX_CLASS(NoAllocHelpers, vexrt::Object, "VexalEngine", "NoAllocHelpers", "VexalEngine.CoreModule.dll",
             TypeAttr::NotPublic | TypeAttr::Sealed | TypeAttr::Abstract)

    // Arrays here are one-dimensional, so the total count is the length.
    static int32_t SafeLength(vexrt::Array* values) { return values ? int32_t(values->Length()) : 0; }
    template <class T>
    static int32_t SafeLength(vexrt::List<T>* values)
    {
        return values ? values->get_Count() : 0;
    }
    // The list's own storage (its length is the capacity, not the count); callers pass the count.
    static vexrt::Array* ExtractArrayFromList(vexrt::Object* list)
    {
        return reinterpret_cast<vexrt::Array*>(icalls::NoAllocHelpers_ExtractArrayFromList(ToScripting(list)));
    }
};

} // namespace VexalEngine
