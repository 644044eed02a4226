// How the member-by-member formatter reaches the members of one type under one policy, worked out
// once: each member's serializer, and for a field of a class whose type is a primitive or a
// reference, its offset, so that its value is read and written in place without a box or a lock.
#pragma once
#include "Managed/Serializer/Core/FormatterHelpers.h"
#include "Managed/Serializer/Core/Serializer.h"

namespace Parvex::Serialization
{

// The field types reached in place, with their C++ types.
#define VX_DIRECT_MEMBER_TYPES(V) \
    V(Boolean, bool) \
    V(SByte, int8_t) \
    V(Byte, uint8_t) \
    V(Int16, int16_t) \
    V(UInt16, uint16_t) \
    V(Char, char16_t) \
    V(Int32, int32_t) \
    V(UInt32, uint32_t) \
    V(Int64, int64_t) \
    V(UInt64, uint64_t) \
    V(Single, float) \
    V(Double, double)

enum class MemberAccess : uint8_t
{
    // Through the member's reflection object, the value boxed.
    Boxed,
    // A managed reference at the offset, through the serializer's untyped face (which boxes nothing).
    Reference,
#define VX_ACCESS_KIND(Name, Cpp) Name,
    VX_DIRECT_MEMBER_TYPES(VX_ACCESS_KIND)
#undef VX_ACCESS_KIND
};

using NameIndexMap = vexrt::Dictionary<vexrt::String*, int32_t>;

#define VX_MEMBERS_MemberPlan(F, S, M, X) \
    F(vexrt::Object*, m_Policy, vexrt::FieldAttr::Private) \
    F(MemberArray*, m_Members, vexrt::FieldAttr::Private) \
    F(vexrt::ArrayOf<vexrt::String*>*, m_Names, vexrt::FieldAttr::Private) \
    F(vexrt::ArrayOf<vexrt::Object*>*, m_Serializers, vexrt::FieldAttr::Private) \
    F(vexrt::ArrayOf<vexrt::Object*>*, m_ValueTypes, vexrt::FieldAttr::Private) \
    F(vexrt::ArrayOf<uint32_t>*, m_Offsets, vexrt::FieldAttr::Private) \
    F(vexrt::ArrayOf<uint8_t>*, m_Access, vexrt::FieldAttr::Private) \
    F(NameIndexMap*, m_Indices, vexrt::FieldAttr::Private) \
    F(vexrt::ArrayOf<vexrt::String*>*, m_SeenNames, vexrt::FieldAttr::Private)
class MemberPlan : public vexrt::Object
{
    VX_CLASS(MemberPlan, vexrt::Object, "Parvex.Serialization", "MemberPlan", kSerializerImage, vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

    // One per (policy, type) for the process; a null policy means MarkedOnly.
    static MemberPlan* Get(vexrt::Class* type, vexrt::Object* policy);

    vexrt::Object* Policy() const { return m_Policy; }
    int32_t Count() const { return int32_t(m_Members->Length()); }
    vexrt::MemberInfo* Member(int32_t i) const { return m_Members->Elements()[i]; }
    vexrt::String* Name(int32_t i) const { return m_Names->Elements()[i]; }
    MemberAccess Access(int32_t i) const { return MemberAccess(m_Access->Elements()[i]); }
    uint32_t Offset(int32_t i) const { return m_Offsets->Elements()[i]; }
    // Found once; a member whose serializer could not be made looks it up again where it is used,
    // so the failure is met there.
    Serializer* SerializerOf(int32_t i) const
    {
        vexrt::Object* found = m_Serializers->Elements()[i];
        return found ? static_cast<Serializer*>(found) : Serializer::Get(vexrt::ClassFromTypeObject(m_ValueTypes->Elements()[i]));
    }
    // The member an entry name stands for (its name, alias or former name), or -1; `expected` is
    // tried first, as entries mostly come in member order.
    int32_t IndexOf(vexrt::String* name, int32_t expected) const;

private:
    static MemberPlan* Make(vexrt::Class* type, vexrt::Object* policy);
};

// Writes and reads a member of a class instance in place, by its access kind; false for Boxed.
bool WriteMemberInPlace(const MemberPlan* plan, int32_t i, vexrt::Object* instance, IDataWriter* writer);
bool ReadMemberInPlace(const MemberPlan* plan, int32_t i, vexrt::Object* instance, IDataReader* reader);

} // namespace Parvex::Serialization
