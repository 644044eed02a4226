// vxsave: inspects and converts the game's save files.
//   vxsave dump FILE     one line per entry of a binary save; exit 1, with the errors on standard
//                        error, when the file is empty, an entry fails to read or the data
//                        reports an error
//   vxsave json FILE     the binary save in the serializer's JSON form, entry by entry
//   vxsave binary FILE   the JSON form back in the binary format, entry by entry
// The conversions write to standard output and exit as dump does; a conversion that fails
// writes nothing there. The game's save records are linked in, so their types are named.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Utilities/BoundedFileRead.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/GeneratedRegistration.h"
#include "Tools/SaveTool/Dump/SaveConvert.h"
#include "Tools/SaveTool/Dump/SaveDump.h"

int main(int argc, char** argv)
{
    const char* command = argc == 3 ? argv[1] : "";
    if (std::strcmp(command, "dump") != 0 && std::strcmp(command, "json") != 0 && std::strcmp(command, "binary") != 0)
    {
        std::fprintf(stderr, "usage: vxsave dump|json|binary FILE\n");
        return 1;
    }
    // Saves are small: anything past 64 MiB, or not a regular file, is not one.
    constexpr size_t kMaxInputBytes = size_t(64) << 20;
    std::string text;
    if (const BoundedReadResult read = ReadHostFileBounded(argv[2], kMaxInputBytes, text, FileKinds::kRegularOnly); read != BoundedReadResult::kRead)
    {
        std::fprintf(stderr, "vxsave: %s\n", DescribeBoundedRead(read, argv[2], kMaxInputBytes).c_str());
        return 1;
    }
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    RecordMainThread();
    GetMemoryManager().InitializeMainThread();
    RegisterBuild();
    vexrt::Initialize();
    if (std::strcmp(command, "dump") == 0)
    {
        savetool::DumpResult result = savetool::DumpSave(bytes);
        std::fwrite(result.lines.data(), 1, result.lines.size(), stdout);
        std::fwrite(result.errors.data(), 1, result.errors.size(), stderr);
        return result.ok ? 0 : 1;
    }
    savetool::ConvertResult result = std::strcmp(command, "json") == 0 ? savetool::BinaryToJson(bytes) : savetool::JsonToBinary(bytes);
    // A part of a copy is no copy: a script piping it into a file must not keep it. (An empty
    // vector's data may be null, which fwrite must not be given.)
    if (result.ok && !result.output.empty())
        std::fwrite(result.output.data(), 1, result.output.size(), stdout);
    std::fwrite(result.errors.data(), 1, result.errors.size(), stderr);
    return result.ok ? 0 : 1;
}
