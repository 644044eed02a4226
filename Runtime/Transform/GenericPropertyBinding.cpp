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
bool GenericPropertyBindingT<N>::Register(const char* name, Getter* getter, Setter* setter, int32_t valueType, uint8_t flags)
{
    if (m_Count >= N)
    {
        ErrorString(Format("An animation property table holds at most %d properties; \"%s\" is not registered.", int(N), name).c_str());
        return false;
    }
    m_Properties[m_Count++] = Property{NameHash(name), getter, setter, valueType, flags};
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
float GenericPropertyBindingT<N>::GetFloatValue(const BoundValue& bound) const
{
    return m_Properties[bound.index].getter(*bound.target);
}

template <size_t N>
void GenericPropertyBindingT<N>::SetFloatValue(const BoundValue& bound, float value) const
{
    m_Properties[bound.index].setter(*bound.target, value);
}

template <size_t N>
bool GenericPropertyBindingT<N>::GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& out) const
{
    uint32_t hash = NameHash(attribute);
    int i = Find(hash);
    if (i < 0 || isObjectReference)
        return false;
    out.attribute = hash;
    out.flags = m_Properties[i].flags;
    out.isObjectReference = false;
    return true;
}

template <size_t N>
int32_t GenericPropertyBindingT<N>::BindValue(Object& target, const GenericBinding& binding, BoundValue& out) const
{
    int i = Find(binding.attribute);
    if (i < 0 || binding.isObjectReference)
        return kNoValueType;
    out.target = &target;
    out.index = i;
    return m_Properties[i].valueType;
}

template class GenericPropertyBindingT<16>;
