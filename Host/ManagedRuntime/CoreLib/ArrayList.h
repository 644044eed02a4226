// The untyped collections of the core library: System.Collections.ArrayList, a list whose
// elements are references of any type, null included, and System.Collections.Hashtable, a
// dictionary from non-null references to references of any type.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Dictionary.h"
#include "Host/ManagedRuntime/CoreLib/List.h"

namespace vexrt
{

#define VX_MEMBERS_ArrayList(F, S, M, X) \
    M(".ctor", &ArrayList::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    X(vexrt::Implements<IList>)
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

#define VX_MEMBERS_Hashtable(F, S, M, X) \
    M(".ctor", &Hashtable::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("Contains", &Hashtable::Contains, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    X(vexrt::Implements<IDictionary>)
using ObjectDictionary = Dictionary<Object*, Object*>;
class Hashtable : public ObjectDictionary
{
    VX_CLASS(Hashtable, ObjectDictionary, "System.Collections", "Hashtable", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)
    static Hashtable* Create() { return New<Hashtable>(); }
    void Ctor() {}
    bool Contains(Object* key) { return ContainsKey(key); }
};

} // namespace vexrt
