// A registration attribute together with the module that declares it, as the formatter registry's
// scan of the loaded modules finds them.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Comparers.h"
#include "Managed/Serializer/Utilities/SerializerImage.h"

namespace Parvex::Serialization
{

VX_GENERIC_DEFINITION(AssemblyAttributePairDefinition, "Parvex.Serialization", "AssemblyAttributePair`2", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed, "TAssembly", "TAttribute")

template <class TAssembly, class TAttribute>
class AssemblyAttributePair : public vexrt::Object
{
public:
#define VX_MEMBERS_AssemblyAttributePair(F, S, M, X) \
    F(TAssembly, m_Assembly, vexrt::FieldAttr::Private | vexrt::FieldAttr::InitOnly) \
    F(TAttribute, m_Attribute, vexrt::FieldAttr::Private | vexrt::FieldAttr::InitOnly) \
    X(vexrt::GenericInstanceOf<&AssemblyAttributePairDefinition, TAssembly, TAttribute>)
    VX_CLASS(AssemblyAttributePair, vexrt::Object, "Parvex.Serialization", "AssemblyAttributePair`2", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

    static AssemblyAttributePair* Create(TAssembly assembly, TAttribute attribute)
    {
        auto* pair = vexrt::New<AssemblyAttributePair>();
        pair->m_Assembly = assembly;
        pair->m_Attribute = attribute;
        return pair;
    }
    TAssembly get_Assembly() const { return m_Assembly; }
    TAttribute get_Attribute() const { return m_Attribute; }

    bool Equals(vexrt::Object* other) override
    {
        if (!other || other->GetClass() != vexrt::ClassOf<AssemblyAttributePair>())
            return false;
        auto* pair = static_cast<AssemblyAttributePair*>(other);
        return vexrt::EqualityComparer<TAssembly>::Default()->Equals(m_Assembly, pair->m_Assembly) &&
               vexrt::EqualityComparer<TAttribute>::Default()->Equals(m_Attribute, pair->m_Attribute);
    }
    // Wraps on overflow, as 32-bit arithmetic does.
    int32_t GetHashCode() override
    {
        uint32_t h1 = uint32_t(vexrt::EqualityComparer<TAssembly>::Default()->GetHashCode(m_Assembly));
        uint32_t h2 = uint32_t(vexrt::EqualityComparer<TAttribute>::Default()->GetHashCode(m_Attribute));
        return int32_t(h1 * uint32_t(-1521134295) + h2 + uint32_t(-464802138));
    }
    vexrt::String* ToString() override
    {
        auto text = [](vexrt::Object* value) { return value ? value->ToString() : vexrt::NewStringUTF8(""); };
        return vexrt::String::Concat(vexrt::NewStringUTF8("{ Assembly = "), text(reinterpret_cast<vexrt::Object*>(m_Assembly)),
                                     vexrt::String::Concat(vexrt::NewStringUTF8(", Attribute = "), text(reinterpret_cast<vexrt::Object*>(m_Attribute)),
                                                           vexrt::NewStringUTF8(" }")));
    }
};

} // namespace Parvex::Serialization
