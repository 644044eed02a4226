// The untyped growable list of the core library (System.Collections.ArrayList): a list whose
// elements are references of any type, null included.
#pragma once
#include "Host/ManagedRuntime/CoreLib/List.h"

namespace vexrt
{

#define VX_MEMBERS_ArrayList(F, S, M, X) \
    M(".ctor", &ArrayList::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class ArrayList : public List<Object*>
{
    VX_CLASS(ArrayList, List<Object*>, "System.Collections", "ArrayList", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)
    static ArrayList* Create(int32_t capacity = 0)
    {
        if (capacity < 0)
            RaiseArgumentOutOfRange("capacity");
        auto* list = New<ArrayList>();
        list->set_Capacity(capacity);
        return list;
    }
    void Ctor() {}
};

} // namespace vexrt
