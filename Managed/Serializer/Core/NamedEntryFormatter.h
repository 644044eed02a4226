// The base of formatters whose contents are entries told apart by name, in any order: each entry
// of the node goes to ReadEntry, at most kEntryBudget of them per value. NoContentFormatter
// stores nothing and passes over whatever the node holds.
#pragma once
#include "Managed/Serializer/Core/Formatter.h"

namespace Parvex::Serialization
{

// The budget ran out: the rest of the node is left to the caller.
void ReportEntryBudgetSpent(IDataReader* reader);

VX_GENERIC_DEFINITION(NamedEntryFormatterDefinition, "Parvex.Serialization", "NamedEntryFormatter`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Abstract)

template <class T>
class NamedEntryFormatter : public FormatterBase<T>
{
public:
#define VX_MEMBERS_NamedEntryFormatter(F, S, M, X) X(vexrt::GenericInstanceOf<&NamedEntryFormatterDefinition, T>)
    VX_CLASS(NamedEntryFormatter, FormatterBase<T>, "Parvex.Serialization", "NamedEntryFormatter`1", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Abstract)
    // Also ends the loop when a ReadEntry leaves its entry where it was.
    static constexpr int32_t kEntryBudget = 1001;

protected:
    // Expected to read or skip the entry it is given; one left in place comes back.
    virtual void ReadEntry(T& value, vexrt::String* name, EntryType kind, IDataReader* reader) = 0;
    virtual void WriteEntries(T& value, IDataWriter* writer) = 0;

    void ReadContents(T& value, IDataReader* reader) override
    {
        for (int32_t budget = kEntryBudget; budget > 0;)
        {
            vexrt::String* name = nullptr;
            EntryType kind = reader->PeekEntry(name);
            if (kind == EntryType::NodeEnd || kind == EntryType::ArrayEnd || kind == EntryType::StreamEnd)
                return;
            ReadEntry(value, name, kind, reader);
            if (--budget == 0)
                ReportEntryBudgetSpent(reader);
        }
    }
    void WriteContents(T& value, IDataWriter* writer) override { WriteEntries(value, writer); }
};

VX_GENERIC_DEFINITION(NoContentFormatterDefinition, "Parvex.Serialization", "NoContentFormatter`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

template <class T>
class NoContentFormatter : public NamedEntryFormatter<T>
{
public:
#define VX_MEMBERS_NoContentFormatter(F, S, M, X) X(vexrt::GenericInstanceOf<&NoContentFormatterDefinition, T>)
    VX_CLASS(NoContentFormatter, NamedEntryFormatter<T>, "Parvex.Serialization", "NoContentFormatter`1", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

protected:
    void ReadEntry(T&, vexrt::String*, EntryType, IDataReader* reader) override { reader->SkipEntry(); }
    void WriteEntries(T&, IDataWriter*) override {}
};

} // namespace Parvex::Serialization
