// The fallback formatter: one named entry per member the policy selects, read back by name in
// any order into the node the caller has opened.
#pragma once
#include "Managed/Serializer/Core/Formatter.h"
#include "Managed/Serializer/Core/FormatterHelpers.h"
#include "Managed/Serializer/Core/Serializer.h"

namespace Parvex::Serialization
{

VX_GENERIC_DEFINITION(MemberwiseFormatterDefinition, "Parvex.Serialization", "MemberwiseFormatter`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

void ReportNamelessEntry(BaseDataReader* reader, EntryType kind);
void ReportUnknownMember(BaseDataReader* reader, vexrt::String* name, EntryType kind);

template <class T>
class MemberwiseFormatter : public CallbackBaseFormatter<T>
{
public:
#define VX_MEMBERS_MemberwiseFormatter(F, S, M, X) \
    F(vexrt::Object*, m_PolicyOverride, vexrt::FieldAttr::Private) \
    X(vexrt::GenericInstanceOf<&MemberwiseFormatterDefinition, T>)
    VX_CLASS(MemberwiseFormatter, CallbackBaseFormatter<T>, "Parvex.Serialization", "MemberwiseFormatter`1", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

    static MemberwiseFormatter* Create(vexrt::Object* policy = nullptr)
    {
        auto* formatter = vexrt::New<MemberwiseFormatter>();
        formatter->m_PolicyOverride = policy;
        return formatter;
    }
    // Null: the policy of the configuration in use.
    vexrt::Object* get_PolicyOverride() const { return m_PolicyOverride; }
    void set_PolicyOverride(vexrt::Object* policy) { m_PolicyOverride = policy; }

protected:
    void Write(T& value, BaseDataWriter* writer) override
    {
        vexrt::Object* policy = m_PolicyOverride ? m_PolicyOverride : writer->get_Context()->get_Config()->get_SerializationPolicy();
        DebugContext* debug = writer->get_Context()->get_Config()->get_DebugContext();
        for (vexrt::MemberInfo* member : *FormatterHelpers::GetSerializedMembers(vexrt::ClassOf<T>(), policy))
        {
            // A value type is read from a copy of its own for each member.
            vexrt::Object* member_value = FormatterHelpers::ReadMemberValue(member, ToObject(value));
            Serializer* serializer = Serializer::Get(FormatterHelpers::GetMemberValueType(member));
            Guarded(debug, [&] { serializer->WriteUntyped(member->get_Name(), member_value, writer); });
        }
    }

    void Read(T& value, BaseDataReader* reader) override
    {
        vexrt::Object* policy = m_PolicyOverride ? m_PolicyOverride : reader->get_Context()->get_Config()->get_SerializationPolicy();
        DebugContext* debug = reader->get_Context()->get_Config()->get_DebugContext();
        MemberMap* map = FormatterHelpers::GetSerializedMemberMap(vexrt::ClassOf<T>(), policy);
        vexrt::Object* target = ToObject(value);
        while (true)
        {
            vexrt::String* name = nullptr;
            EntryType kind = reader->PeekEntry(name);
            if (kind == EntryType::NodeEnd || kind == EntryType::ArrayEnd || kind == EntryType::StreamEnd)
                break;
            vexrt::MemberInfo* member = nullptr;
            if (!name || name->Length() == 0)
            {
                ReportNamelessEntry(reader, kind);
                reader->SkipEntry();
            }
            else if (map->TryGetValue(name, member))
            {
                vexrt::Class* type = FormatterHelpers::GetMemberValueType(member);
                Guarded(debug, [&] { FormatterHelpers::WriteMemberValue(member, target, Serializer::Get(type)->ReadUntyped(reader)); });
            }
            else
            {
                ReportUnknownMember(reader, name, kind);
                reader->SkipEntry();
            }
        }
        value = FromObject<T>(target);
    }
};

} // namespace Parvex::Serialization
