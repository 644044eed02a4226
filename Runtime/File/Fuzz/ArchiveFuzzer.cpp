// Feeds arbitrary bytes to the archive reader as a bundle file: its header, block table and
// directory, then every node's bytes read through the block cache in pieces that cross blocks.
#include <cstdint>
#include <cstdlib>
#include <vector>
#include "Runtime/File/ArchiveStorageReader.h"
#include "Tests/Fixtures/FuzzStartup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartFileFuzzTargetOnce();
    const std::string path = WriteFuzzFile(data, size, ".vexal3d");
    ArchiveStorageReader* reader = VX_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    if (reader->Initialize(FileSystemEntry(path.c_str()), false, false) == 0)
    {
        std::vector<uint8_t> buffer(4096);
        for (const ArchiveNode& node : reader->GetDirectory())
        {
            for (uint64_t at = node.offset, read = 0; read < node.size && read < (uint64_t(1) << 20); read += 1000, at += 1000)
            {
                uint64_t got = 0;
                if (!reader->Read(at, 1000, buffer.data(), got))
                    break;
                if (got > 1000)
                    std::abort();
            }
        }
    }
    reader->Release();
    return 0;
}
