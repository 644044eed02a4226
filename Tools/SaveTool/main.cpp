// vxsave: inspects the game's binary save files.
//   vxsave dump FILE   one line per entry; exit 1, with the errors on standard error, when an
//                      entry fails to read or the data reports an error
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/GeneratedRegistration.h"
#include "Tools/SaveTool/Dump/SaveDump.h"

int main(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "dump") != 0)
    {
        std::fprintf(stderr, "usage: vxsave dump FILE\n");
        return 1;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "vxsave: cannot open %s\n", argv[2]);
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    RecordMainThread();
    GetMemoryManager().InitializeMainThread();
    RegisterBuild();
    vexrt::Initialize();
    savetool::DumpResult result = savetool::DumpSave(bytes);
    std::fwrite(result.lines.data(), 1, result.lines.size(), stdout);
    std::fwrite(result.errors.data(), 1, result.errors.size(), stderr);
    return result.ok ? 0 : 1;
}
