// Feeds arbitrary bytes to the binary save reader three ways: the save inspector's walk, which
// reads every entry as its kind; a walk that only skips; and a strict run whose first reported
// error aborts. None may read outside the data, loop, or raise anything but the abort.
#include <cstdint>
#include <cstdlib>
#include <vector>
#include "Managed/Serializer/DataFormats/BinaryDataReader.h"
#include "Managed/Serializer/Fuzz/FuzzSupport.h"
#include "Tools/SaveTool/Dump/SaveDump.h"

namespace
{
using namespace vexrt;
using namespace Parvex::Serialization;

BinaryDataReader* ReaderOver(const uint8_t* data, size_t size, ErrorHandlingPolicy policy)
{
    auto* bytes = ArrayOf<uint8_t>::New(int32_t(size));
    std::copy(data, data + size, bytes->Elements());
    BinaryDataReader* reader = BinaryDataReader::Create(MemoryStream::Create(bytes, false), fuzzsupport::QuietContext(policy));
    reader->PrepareNewSession();
    return reader;
}

void SkipToTheEnd(BinaryDataReader* reader, size_t size)
{
    // Every step consumes at least a byte, or ends a node or array.
    for (size_t steps = 0; reader->PeekEntry() != EntryType::StreamEnd || reader->Position() < reader->End(); ++steps)
    {
        if (steps > 4 * size + 8)
            std::abort();
        EntryType kind = reader->PeekEntry();
        if (kind == EntryType::NodeEnd || kind == EntryType::ArrayEnd || kind == EntryType::StreamEnd)
            reader->MoveToNextEntry();
        else
            reader->SkipEntry();
        if (reader->Position() > reader->End())
            std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::StartRuntimeOnce();
    if (size > (1u << 20))
        return 0;
    savetool::DumpSave(std::vector<uint8_t>(data, data + size));
    SkipToTheEnd(ReaderOver(data, size, ErrorHandlingPolicy::Continue), size);
    fuzzsupport::RunStrictly([&] { SkipToTheEnd(ReaderOver(data, size, ErrorHandlingPolicy::ThrowOnErrors), size); });
    return 0;
}
