#include "Host/ManagedRuntime/CoreLib/MemberBag.h"
#include <cstring>

namespace vexrt
{

MemberBag* MemberBag::Create(Class* type, FormatterConverter* converter)
{
    if (!type)
        RaiseArgumentNull("type");
    if (!converter)
        RaiseArgumentNull("converter");
    auto* bag = New<MemberBag>();
    bag->m_type = type;
    bag->m_converter = converter;
    bag->m_entries = ArrayOf<SerializationEntry>::New(4);
    return bag;
}

int32_t MemberBag::Find(const String* name) const
{
    for (int32_t i = 0; i < m_count; ++i)
        if (String::Equals(m_entries->Elements()[i].m_name, name))
            return i;
    return -1;
}

void MemberBag::AddValue(String* name, Object* value)
{
    if (!name)
        RaiseArgumentNull("name");
    if (Find(name) >= 0)
        Raise<SerializationException>("Cannot add the same member twice to a MemberBag object.");
    if (m_count == int32_t(m_entries->Length()))
    {
        auto* grown = ArrayOf<SerializationEntry>::New(m_count * 2);
        for (int32_t i = 0; i < m_count; ++i)
            grown->Elements()[i] = m_entries->Elements()[i];
        m_entries = grown;
    }
    SerializationEntry& entry = m_entries->Elements()[m_count++];
    entry.m_name = name;
    entry.m_value = value;
    entry.m_type = value ? value->GetClass() : ClassOf<Object>();
}

Object* MemberBag::GetValue(String* name, Class* type)
{
    if (!name)
        RaiseArgumentNull("name");
    if (!type)
        RaiseArgumentNull("type");
    int32_t at = Find(name);
    if (at < 0)
        Raise<SerializationException>("Member not found in the MemberBag.");
    Object* value = m_entries->Elements()[at].m_value;
    if (!value || IsSubclassOf(value->GetClass(), type))
        return value;
    return m_converter->Convert(value, type);
}

const MethodInfo* ICustomSerializable::FindBagConstructor(Class* type)
{
    for (Class* c = type; c && c != ClassOf<Object>(); c = c->parent)
        for (uint32_t i = 0; i < c->methodCount; ++i)
        {
            const MethodInfo& m = c->methods[i];
            if (m.name && std::strcmp(m.name, ".ctor") == 0 && !m.IsStatic() && m.paramCount == 2 && m.params[0].klass == ClassOf<MemberBag>() &&
                m.params[1].klass == ClassOf<StreamingContext>())
                return &m;
        }
    return nullptr;
}

} // namespace vexrt
