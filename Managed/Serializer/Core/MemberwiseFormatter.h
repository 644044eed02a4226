// The fallback formatter: one named entry per member the policy selects, read back by name in
// any order into the node the caller has opened. Members come from the type's plan (MemberPlan.h).
#pragma once
#include "Managed/Serializer/Core/Formatter.h"
#include "Managed/Serializer/Core/MemberPlan.h"

namespace Parvex::Serialization
{

VX_GENERIC_DEFINITION(MemberwiseFormatterDefinition, "Parvex.Serialization", "MemberwiseFormatter`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

void ReportNamelessEntry(IDataReader* reader, EntryType kind);
void ReportUnknownMember(IDataReader* reader, vexrt::String* name, EntryType kind);

template <class T>
class MemberwiseFormatter : public FormatterBase<T>
{
public:
#define VX_MEMBERS_MemberwiseFormatter(F, S, M, X) \
    F(vexrt::Object*, m_PolicyOverride, vexrt::FieldAttr::Private) \
    F(MemberPlan*, m_Plan, vexrt::FieldAttr::Private) \
    X(vexrt::GenericInstanceOf<&MemberwiseFormatterDefinition, T>)
    VX_CLASS(MemberwiseFormatter, FormatterBase<T>, "Parvex.Serialization", "MemberwiseFormatter`1", kSerializerImage,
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
    void WriteContents(T& value, IDataWriter* writer) override
    {
        const MemberPlan* plan = PlanFor(writer->get_Context()->get_Config());
        DebugContext* debug = writer->get_Context()->get_Config()->get_DebugContext();
        vexrt::Object* instance = ToObject(value);
        for (int32_t i = 0; i < plan->Count(); ++i)
        {
            if constexpr (!kIsValue)
                if (plan->Access(i) != MemberAccess::Boxed)
                {
                    Guarded(debug, [&] { WriteMemberInPlace(plan, i, instance, writer); });
                    continue;
                }
            // A value type is read from a copy of its own for each member.
            vexrt::Object* member_value = FormatterHelpers::ReadMemberValue(plan->Member(i), kIsValue ? ToObject(value) : instance);
            Serializer* serializer = plan->SerializerOf(i);
            Guarded(debug, [&] { serializer->WriteUntyped(plan->Name(i), member_value, writer); });
        }
    }

    void ReadContents(T& value, IDataReader* reader) override
    {
        const MemberPlan* plan = PlanFor(reader->get_Context()->get_Config());
        DebugContext* debug = reader->get_Context()->get_Config()->get_DebugContext();
        vexrt::Object* target = ToObject(value);
        BinaryDataReader* binary = BinaryDataReader::AsBinary(reader);
        auto readMember = [&](int32_t i) {
            Guarded(debug, [&] {
                if constexpr (!kIsValue)
                    if (ReadMemberInPlace(plan, i, target, reader))
                        return;
                FormatterHelpers::WriteMemberValue(plan->Member(i), target, plan->SerializerOf(i)->ReadUntyped(reader));
            });
        };
        int32_t expected = 0;
        while (true)
        {
            // Members mostly come in plan order: the binary reader matches the expected name in place.
            if (binary && expected < plan->Count() && binary->TryPeekNamed(plan->Name(expected)))
            {
                readMember(expected++);
                continue;
            }
            vexrt::String* name = nullptr;
            EntryType kind = reader->PeekEntry(name);
            if (kind == EntryType::NodeEnd || kind == EntryType::ArrayEnd || kind == EntryType::StreamEnd)
                break;
            int32_t i = -1;
            if (!name || name->Length() == 0)
            {
                ReportNamelessEntry(reader, kind);
                reader->SkipEntry();
            }
            else if ((i = plan->IndexOf(name, expected)) >= 0)
            {
                expected = i + 1;
                readMember(i);
            }
            else
            {
                ReportUnknownMember(reader, name, kind);
                reader->SkipEntry();
            }
        }
        value = FromObject<T>(target);
    }

private:
    static constexpr bool kIsValue = !kIsReference<T>;

    // The plan of the policy in use, kept by the formatter so that steady use takes no lock.
    const MemberPlan* PlanFor(SerializationConfig* config)
    {
        vexrt::Object* policy = m_PolicyOverride ? m_PolicyOverride : config->get_SerializationPolicy();
        MemberPlan* plan = __atomic_load_n(&m_Plan, __ATOMIC_ACQUIRE);
        if (plan && plan->Policy() == policy)
            return plan;
        plan = MemberPlan::Get(vexrt::ClassOf<T>(), policy);
        __atomic_store_n(&m_Plan, plan, __ATOMIC_RELEASE);
        return plan;
    }
};

} // namespace Parvex::Serialization

// Described once (Core/SharedInstances.cpp).
#define VX_MEMBERWISE_SHARED_INSTANCES(X) X(Parvex::Serialization::MemberwiseFormatter<vexrt::Object*>)
VX_MEMBERWISE_SHARED_INSTANCES(VX_INSTANCE_DESCRIBED_ELSEWHERE)
