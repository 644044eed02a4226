#include <gtest/gtest.h>
#include <lz4.h>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include "Runtime/File/ArchiveFileSystem.h"
#include "Runtime/File/ArchiveStorageReader.h"
#include "Tests/Fixtures/TemporaryFolder.h"
#include "Tools/DataBuilder/Writers/ArchiveWriter.h"

namespace
{
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

uint32_t BigEndian32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

// Compresses well but is not all alike, so LZ4 and LZMA blocks really get compressed.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed)
{
    static const char* const words[] = {"level ", "beat ", "enemy ", "jump ", "stage ", "tempo ", "score "};
    std::vector<uint8_t> out;
    while (out.size() < size)
    {
        seed = seed * 1103515245u + 12345u;
        const char* word = words[(seed >> 16) % 7];
        out.insert(out.end(), word, word + std::strlen(word));
    }
    out.resize(size);
    return out;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
}

// One 3-byte file, laid out by hand from the format's tables.
TEST(ArchiveWriter, HeaderBlockTableAndDirectoryMatchTheFormat)
{
    ArchiveWriter writer(ArchiveBlockCompression::kLz4);
    writer.SetEngineVersion("1", "r");
    writer.AddFile("a", Bytes("xyz"), 4);
    std::string problem;
    const std::vector<uint8_t> archive = writer.Build(problem);
    ASSERT_TRUE(problem.empty()) << problem;

    // "VexalFS", version 6, engine version "1", revision "r"; then 8 + 4 + 4 + 4 bytes: 36.
    const uint8_t prefix[] = {'V', 'e', 'x', 'a', 'l', 'F', 'S', 0, 0, 0, 0, 6, '1', 0, 'r', 0};
    ASSERT_GT(archive.size(), 36u + 3u);
    EXPECT_EQ(std::memcmp(archive.data(), prefix, sizeof(prefix)), 0);
    EXPECT_EQ(BigEndian32(archive, 16), 0u) << "archive size, high word";
    EXPECT_EQ(BigEndian32(archive, 20), archive.size()) << "archive size, low word";
    const uint32_t storedInfo = BigEndian32(archive, 24);
    EXPECT_EQ(storedInfo, archive.size() - 36 - 3) << "block info right after the header, then the content";
    EXPECT_EQ(BigEndian32(archive, 28), 56u);
    EXPECT_EQ(BigEndian32(archive, 32), 0x42u) << "directory combined with the blocks, block info LZ4";

    const uint8_t info[56] = {
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0, // not interpreted
        0,
        0,
        0,
        1, // one block
        0,
        0,
        0,
        3,
        0,
        0,
        0,
        3,
        0,
        0, // 3 bytes, stored: "xyz" does not shrink
        0,
        0,
        0,
        1, // one node
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0, // offset
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        3, // size
        0,
        0,
        0,
        4, // serialized file
        'a',
        0,
    };
    char decoded[64] = {};
    ASSERT_EQ(LZ4_decompress_safe(reinterpret_cast<const char*>(archive.data() + 36), decoded, int(storedInfo), int(sizeof(decoded))), 56);
    EXPECT_EQ(std::memcmp(decoded, info, sizeof(info)), 0);
    EXPECT_EQ(std::string(archive.end() - 3, archive.end()), "xyz");
}

// What the writer packs, the engine's archive reader and file system give back byte
// for byte, across block boundaries and with every compression.
TEST(ArchiveWriter, EngineReaderReadsEveryFileBack)
{
    const std::vector<uint8_t> files[] = {Pattern(2500, 1), Bytes("boot"), Pattern(7001, 2), {}};
    const char* names[] = {"globalgamemanagers", "Resources/note.txt", "level0", "empty"};
    for (ArchiveBlockCompression compression : {ArchiveBlockCompression::kStored, ArchiveBlockCompression::kLz4, ArchiveBlockCompression::kLzma})
    {
        SCOPED_TRACE(int(compression));
        TemporaryFolder temp("vx_archivewriter");
        ArchiveWriter writer(compression, 1000);
        writer.SetEngineVersion("2018.4.10v1", "rev");
        for (size_t i = 0; i < 4; ++i)
            writer.AddFile(names[i], files[i], i == 1 ? 0 : 4);
        std::string problem;
        const std::vector<uint8_t> archive = writer.Build(problem);
        ASSERT_TRUE(problem.empty()) << problem;
        const std::string path = temp.String() + "/data.vexal3d";
        WriteFile(path, archive);

        ArchiveStorageReader* reader = VX_NEW(ArchiveStorageReader, kMemFile, kMemFile);
        ASSERT_EQ(reader->Initialize(FileSystemEntry(path.c_str()), true, true), 0);
        EXPECT_EQ(reader->GetBlocks().size(), 10u) << "9,505 bytes of content in blocks of 1,000";
        for (const StorageBlock& block : reader->GetBlocks())
        {
            EXPECT_EQ(block.flags & kBlockCompressionMask, int(compression));
            if (compression != ArchiveBlockCompression::kStored)
            {
                EXPECT_LT(block.compressedSize, block.uncompressedSize);
            }
        }
        ASSERT_EQ(reader->GetDirectory().size(), 4u);
        EXPECT_EQ(reader->GetDirectory()[1].flags, 0u);
        EXPECT_EQ(reader->GetDirectory()[2].flags, uint32_t(kNodeSerializedFile));
        reader->Release();

        ArchiveFileSystem* archiveFS = VX_NEW(ArchiveFileSystem, kMemFile, kMemFile, temp.String().c_str());
        ASSERT_TRUE(archiveFS->MountArchive(path.c_str(), nullptr));
        for (size_t i = 0; i < 4; ++i)
        {
            FileSystemEntry entry;
            entry.SetPathUnconverted((temp.String() + "/" + names[i]).c_str());
            archiveFS->InitEntry(entry);
            ASSERT_TRUE(entry.Exists()) << names[i];
            EXPECT_EQ(entry.Size(), files[i].size()) << names[i];
            if (files[i].empty())
                continue;
            FileAccessor file;
            ASSERT_TRUE(file.Open(entry, kFileOpenRead)) << names[i];
            std::vector<uint8_t> read(files[i].size() + 16);
            uint64_t got = 0;
            ASSERT_TRUE(file.Read(read.size(), read.data(), got)) << names[i];
            read.resize(size_t(got));
            EXPECT_TRUE(read == files[i]) << names[i];
        }
        archiveFS->Release();
    }
}

TEST(ArchiveWriter, SameFilesGiveTheSameBytes)
{
    auto build = [](ArchiveBlockCompression compression) {
        ArchiveWriter writer(compression, 4096);
        writer.AddFile("level0", Pattern(20000, 7), 4);
        std::string problem;
        return writer.Build(problem);
    };
    EXPECT_TRUE(build(ArchiveBlockCompression::kLzma) == build(ArchiveBlockCompression::kLzma));
    EXPECT_TRUE(build(ArchiveBlockCompression::kLz4) == build(ArchiveBlockCompression::kLz4));
}
