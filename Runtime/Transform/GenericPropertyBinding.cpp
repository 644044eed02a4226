#include "Runtime/Transform/GenericPropertyBinding.h"
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/Word.h"

namespace
{
uint32_t NameHash(const char* name) { return ComputeCrc32(name, std::strlen(name)); }
}

template <size_t N>
bool GenericPropertyBindingT<N>::Register(const char* name, Getter* getter, Setter* setter, const RuntimeTypeInfo* valueType, bool isIntCurve)
{
    if (m_Count >= N)
    {
        ErrorString(Format("An animation property table holds at most %d properties; \"%s\" is not registered.", int(N), name).c_str());
        return false;
    }
    m_Setters[m_Count] = setter;
    m_Properties[m_Count++] = Property{NameHash(name), getter, setter, valueType, isIntCurve};
    return true;
}

template <size_t N>
int GenericPropertyBindingT<N>::Find(uint32_t hash) const
{
    for (size_t i = 0; i < m_Count; ++i)
        if (m_Properties[i].nameHash == hash)
            return int(i);
    return -1;
}

template <size_t N>
float GenericPropertyBindingT<N>::GetFloatValue(const BoundCurve& bound) const
{
    return m_Properties[BoundWord(bound)].getter(*bound.targetObject);
}

template <size_t N>
void GenericPropertyBindingT<N>::SetFloatValue(const BoundCurve& bound, float value) const
{
    m_Setters[BoundWord(bound)](*bound.targetObject, value);
}

template <size_t N>
bool GenericPropertyBindingT<N>::GenerateBinding(const core::string& attribute, bool isPPtrCurve, GenericBinding& out) const
{
    const uint32_t hash = NameHash(attribute.c_str());
    const int i = Find(hash);
    if (i < 0 || isPPtrCurve)
        return false;
    out.attribute = hash;
    out.isIntCurve = m_Properties[i].isIntCurve;
    return true;
}

template <size_t N>
const RuntimeTypeInfo* GenericPropertyBindingT<N>::BindValue(Object& target, const GenericBinding& binding, BoundCurve& out) const
{
    const int i = Find(binding.attribute);
    if (i < 0 || binding.isPPtrCurve)
        return nullptr;
    out.targetObject = &target;
    SetBoundWord(out, uint32_t(i));
    return m_Properties[i].valueType;
}

template class GenericPropertyBindingT<16>;
