// Feeds arbitrary text to the JSON form's reader three ways: the save tool's conversion to the
// binary format, which reads every entry as its kind; a walk that only skips; and a strict run
// whose first reported error aborts. None may read outside the text, loop, or raise anything but
// the abort.
#include <cstdint>
#include <cstdlib>
#include <vector>
#include "Managed/Serializer/DataFormats/JsonDataReader.h"
#include "Managed/Serializer/Fuzz/FuzzSupport.h"
#include "Tools/SaveTool/Dump/SaveConvert.h"

namespace
{
using namespace vexrt;
using namespace Parvex::Serialization;

JsonDataReader* ReaderOver(const uint8_t* data, size_t size, ErrorHandlingPolicy policy)
{
    auto* bytes = ArrayOf<uint8_t>::New(int32_t(size));
    std::copy(data, data + size, bytes->Elements());
    JsonDataReader* reader = JsonDataReader::Create(MemoryStream::Create(bytes, false), fuzzsupport::QuietContext(policy));
    reader->PrepareNewSession();
    return reader;
}

void SkipToTheEnd(JsonDataReader* reader, size_t size)
{
    // Every step consumes at least a character, or ends a node or array.
    for (size_t steps = 0; reader->PeekEntry() != EntryType::StreamEnd; ++steps)
    {
        if (steps > 4 * size + 8)
            std::abort();
        EntryType kind = reader->PeekEntry();
        if (kind == EntryType::NodeEnd || kind == EntryType::ArrayEnd)
            reader->MoveToNextEntry();
        else
            reader->SkipEntry();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::StartRuntimeOnce();
    if (size > (1u << 20))
        return 0;
    savetool::JsonToBinary(std::vector<uint8_t>(data, data + size));
    SkipToTheEnd(ReaderOver(data, size, ErrorHandlingPolicy::Continue), size);
    fuzzsupport::RunStrictly([&] { SkipToTheEnd(ReaderOver(data, size, ErrorHandlingPolicy::ThrowOnErrors), size); });
    return 0;
}
