// The save tool's conversions between the binary save format and the JSON form, entry by entry:
// every entry read is written again with the same name, kind and value.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Managed/Serializer/Config/TypeBinder.h"

namespace Parvex::Serialization
{
class IDataReader;
class IDataWriter;
} // namespace Parvex::Serialization

namespace savetool
{

#define VX_MEMBERS_ConvertingBinder(F, S, M, X)
// The default binder, with an error for a type name it cannot bind: the converted copy could
// not name the node's type, and a copy that loses it must fail.
class ConvertingBinder : public Parvex::Serialization::TypeBinder
{
    VX_CLASS(ConvertingBinder, Parvex::Serialization::TypeBinder, "VexalTools.SaveTool", "ConvertingBinder", "vxsave.dll",
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    static ConvertingBinder* Create();
    vexrt::String* TypeToName(vexrt::Class* type, Parvex::Serialization::DebugContext* debugContext) override
    {
        return Default()->TypeToName(type, debugContext);
    }
    vexrt::Class* NameToType(vexrt::String* name, Parvex::Serialization::DebugContext* debugContext) override;
    bool IsNameCached(vexrt::String* name) override { return Default()->IsNameCached(name); }
};

struct ConvertResult
{
    std::vector<uint8_t> output; // standard output
    std::string errors;          // standard error, one line each
    bool ok = true;              // every entry was read and no error was reported
};

// Run on a thread attached to the managed runtime.
ConvertResult BinaryToJson(const std::vector<uint8_t>& bytes);
ConvertResult JsonToBinary(const std::vector<uint8_t>& text);

// Copies entries up to the end of the enclosing node (of type `node`, null when unknown) or array
// (or of the data); false when an entry could not be read. The JSON form keeps no widths:
// integers go to the narrowest signed width that holds them (unsigned beyond), other numbers as
// doubles, but for a Single of the binary form and a member the node's type declares a Single.
bool CopyEntries(Parvex::Serialization::IDataReader* reader, Parvex::Serialization::IDataWriter* writer, vexrt::Class* node);

} // namespace savetool
