#include "Managed/Serializer/Collections/CollectionReads.h"
#include <climits>
#include <string>
#include "Managed/Serializer/Core/SerializationPolicies.h"

namespace Parvex::Serialization::collections
{

DebugContext* DebugOf(IDataReader* reader) { return reader->get_Context()->get_Config()->get_DebugContext(); }
DebugContext* DebugOf(IDataWriter* writer) { return writer->get_Context()->get_Config()->get_DebugContext(); }

bool IsAbort(const vexrt::ManagedException& e) { return vexrt::IsSubclassOf(e.Get()->GetClass(), vexrt::ClassOf<SerializationAbortException>()); }

void ReportShortArray(IDataReader* reader, int32_t read, int64_t length)
{
    DebugOf(reader)->LogError(vexrt::NewStringUTF8(("The stored array ended after " + std::to_string(read) + " of its " +
                                                    std::to_string(length) + " elements.")
                                                       .c_str()));
}

void ReportLeftArray(IDataReader* reader)
{
    DebugOf(reader)->LogError(vexrt::String::Concat(vexrt::NewStringUTF8("Reading an element left its array; the rest of the array is not read. Data: "),
                                                    reader->DumpData()));
}

int32_t CheckedCount(int64_t length)
{
    if (length > INT32_MAX)
        vexrt::Raise<vexrt::InvalidOperationException>("A stored count above 2147483647 is not supported.");
    return int32_t(length);
}

bool EnterArrayOrSkip(IDataReader* reader, int64_t& length)
{
    length = 0;
    if (reader->PeekEntry() != EntryType::ArrayStart)
    {
        reader->SkipEntry();
        return false;
    }
    reader->EnterArray(length);
    return true;
}

} // namespace Parvex::Serialization::collections
