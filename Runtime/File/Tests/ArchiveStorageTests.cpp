// Archive container parsing, block decoding and the storage reader's cache.
#include <gtest/gtest.h>
#include <cstring>
#include <thread>
#include "Runtime/File/ArchiveStorageReader.h"
#include "Runtime/File/Decompressor.h"
#include "Runtime/File/Tests/ArchiveTestSupport.h"
#include "Runtime/File/Tests/FileTestSupport.h"

using namespace archivetest;

namespace
{
// Worked out by hand: header of 39 bytes (8 + 4 + 4 + 3 + 8 + 4 + 4 + 4), block info of
// 56 (16 + 4 + 10 + 4 + 22), then the 5 stored content bytes.
const uint8_t kHandArchive[100] = {
    0x56, 0x65, 0x78, 0x61, 0x6C, 0x46, 0x53, 0x00,             // "VexalFS"
    0x00, 0x00, 0x00, 0x06,                                     // version 6
    0x31, 0x2E, 0x30, 0x00,                                     // "1.0"
    0x72, 0x31, 0x00,                                           // "r1"
    0, 0, 0, 0, 0, 0, 0, 100,                                   // archive size
    0x00, 0x00, 0x00, 0x38, 0x00, 0x00, 0x00, 0x38,             // block info 56 / 56
    0x00, 0x00, 0x00, 0x40,                                     // blocks and directory combined
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,             // 16 bytes not interpreted
    0x00, 0x00, 0x00, 0x01,                                     // one block
    0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, // 5 / 5, stored
    0x00, 0x00, 0x00, 0x01,                                     // one node
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5,             // offset 0, size 5
    0x00, 0x00, 0x00, 0x04, 0x61, 0x00,                         // serialized file "a"
    0x68, 0x65, 0x6C, 0x6C, 0x6F,                               // "hello"
};

std::string HandArchive() { return std::string(reinterpret_cast<const char*>(kHandArchive), sizeof(kHandArchive)); }

class ArchiveStorageTest : public FileSystemTest
{
protected:
    ArchiveStorageReader* reader = nullptr;

    void TearDown() override
    {
        if (reader)
            reader->Release();
        FileSystemTest::TearDown();
    }
    int Open(const std::string& bytes, bool closeWhenIdle = false)
    {
        WriteFile("test.vexal3d", bytes);
        if (reader)
            reader->Release();
        reader = VX_NEW(ArchiveStorageReader, kMemFile, kMemFile);
        return reader->Initialize(FileSystemEntry(Path("test.vexal3d").c_str()), closeWhenIdle, true);
    }
    std::string ReadContent(uint64_t offset, uint64_t size, bool* ok = nullptr)
    {
        std::string out(size, '\0');
        uint64_t got = 0;
        const bool result = reader->Read(offset, size, out.data(), got);
        if (ok)
            *ok = result;
        out.resize(result ? got : 0);
        return out;
    }
};
}

TEST_F(ArchiveStorageTest, HandAssembledArchiveParsesFieldByField)
{
    ASSERT_EQ(Open(HandArchive()), 0);
    const ArchiveStorageHeader& h = reader->GetHeader();
    EXPECT_STREQ(h.signature.c_str(), "VexalFS");
    EXPECT_EQ(h.version, 6u);
    EXPECT_STREQ(h.engineVersion.c_str(), "1.0");
    EXPECT_STREQ(h.engineRevision.c_str(), "r1");
    EXPECT_EQ(h.archiveSize, 100u);
    EXPECT_EQ(h.GetHeaderLength(), 39u);
    EXPECT_EQ(h.GetDataOffset(), 95u);
    ASSERT_EQ(reader->GetBlocks().size(), 1u);
    EXPECT_EQ(reader->GetBlocks()[0].uncompressedSize, 5u);
    ASSERT_EQ(reader->GetDirectory().size(), 1u);
    EXPECT_STREQ(reader->GetDirectory()[0].path.c_str(), "a");
    EXPECT_EQ(reader->GetDirectory()[0].flags, uint32_t(kNodeSerializedFile));
    EXPECT_EQ(ReadContent(1, 10), "ello");
    bool ok = true;
    EXPECT_EQ(ReadContent(5, 1, &ok), "");
    EXPECT_FALSE(ok) << "a read at the end of the content fails";
}

TEST_F(ArchiveStorageTest, BuilderMatchesTheHandFixture)
{
    // The helper the other tests use writes exactly the hand-computed bytes.
    std::string built = BuildArchive({{"hello", 0, false, ""}}, {{0, 5, 4, "a"}});
    std::memset(built.data() + 39, 0, 16);
    EXPECT_EQ(built, HandArchive());
}

TEST_F(ArchiveStorageTest, HeaderVariants)
{
    for (uint32_t version = 0; version <= 7; ++version)
        EXPECT_EQ(Open(BuildArchive({{"x", 0, false, ""}}, {}, version)), version <= 6 ? 0 : -1) << version;

    // Without the combined flag no directory is read.
    std::string noDirectory = HandArchive();
    noDirectory[38] = 0;
    ASSERT_EQ(Open(noDirectory), 0);
    EXPECT_TRUE(reader->GetDirectory().empty());

    // The legacy web header length is 36 plus the two version strings, whatever the signature.
    ArchiveStorageHeader header;
    header.signature = "VexalFS";
    header.engineVersion = "1.0";
    header.engineRevision = "r1";
    header.flags = kArchiveLegacyWebHeader;
    EXPECT_EQ(header.GetHeaderLength(), 41u);

    // "VexalWeb" version 6 reads as the current form (one byte longer signature, so the
    // legacy header length applies).
    std::string webArchive = std::string("VexalWeb\0", 9) + HandArchive().substr(8, 31);
    webArchive[webArchive.size() - 2] = 0x01; // flags 0x140
    webArchive += '\0';                       // the legacy length counts one byte more than the fields
    webArchive += HandArchive().substr(39);
    ASSERT_EQ(Open(webArchive), 0);
    EXPECT_STREQ(reader->GetHeader().signature.c_str(), "VexalFS");
    EXPECT_EQ(ReadContent(0, 5), "hello");

    EXPECT_EQ(Open("NotAnArchive\0rest"), -1);
    EXPECT_EQ(ErrorsContaining("Unable to read header from archive file"), 2u);
}

TEST_F(ArchiveStorageTest, BlockInfoAtTheEnd)
{
    // Header, content, then the block info; its offset comes from the archive size.
    const std::string original = HandArchive();
    std::string moved = original.substr(0, 39) + original.substr(95) + original.substr(39, 56);
    moved[38] = char(0x40 | 0x80);
    ASSERT_EQ(Open(moved), 0);
    EXPECT_EQ(reader->GetDataOffset(), 39u);
    EXPECT_EQ(ReadContent(0, 5), "hello");
}

TEST_F(ArchiveStorageTest, DamagedArchivesFailCleanly)
{
    const std::string good = HandArchive();
    struct Case
    {
        const char* name;
        std::string bytes;
        int expected;
    };
    std::string hugeCount = good;
    hugeCount[39 + 16] = char(0x7f); // block count 0x7f000001
    std::string hugeNodes = good;
    hugeNodes[69] = char(0x40); // node count 0x40000001
    std::string nodeOutside = good;
    nodeOutside[88] = 6; // node size 6 over 5 content bytes
    std::string blockPastEnd = good;
    blockPastEnd[66] = 6; // block stored size 6, one byte more than the file holds
    std::string infoPastEnd = good;
    infoPastEnd[30] = 0x39;
    infoPastEnd[34] = 0x39; // block info 57 bytes
    std::string infoAtEndNoSize = good;
    infoAtEndNoSize[38] = char(0xC0);
    std::memset(infoAtEndNoSize.data() + 19, 0, 8); // archive size 0
    std::string compressedLarger = good;
    compressedLarger[30] = 0x39; // compressed 57 > uncompressed 56
    std::string unknownInfoCode = good;
    unknownInfoCode[38] = 0x45;
    std::string hugeCompressedInfo = good;
    hugeCompressedInfo[31] = char(0xC0); // LZ4 block info said to decode to 3 GiB
    hugeCompressedInfo[38] = 0x42;
    const Case cases[] = {
        {"truncated header", good.substr(0, 20), 1},
        {"truncated block info", good.substr(0, 60), 1},
        {"block count past the data", hugeCount, 1},
        {"node count past the data", hugeNodes, 1},
        {"node outside the content", nodeOutside, 1},
        {"block stored past the end", blockPastEnd, 1},
        {"block info past the end", infoPastEnd, 1},
        {"block info at the end of an archive of size 0", infoAtEndNoSize, 1},
        {"compressed block info larger than uncompressed", compressedLarger, -1},
        {"block info code without a decoder", unknownInfoCode, -1},
        {"compressed block info decoding past the ceiling", hugeCompressedInfo, 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Open(c.bytes), c.expected) << c.name;
        bool ok = true;
        EXPECT_EQ(ReadContent(0, 5, &ok), "") << c.name;
        EXPECT_FALSE(ok) << c.name;
    }
}

TEST_F(ArchiveStorageTest, CompressedBlockInfoMustDecodeToTheAnnouncedSize)
{
    std::string archive = BuildArchive({{"hello", 0, false, ""}}, {{0, 5, 4, "a"}}, 6, true);
    ASSERT_EQ(Open(archive), 0);
    EXPECT_EQ(reader->GetDirectory().size(), 1u);
    EXPECT_EQ(ReadContent(0, 5), "hello");

    // Announce one byte more than the stream decodes to.
    const size_t sizeField = 8 + 4 + 4 + 3 + 8 + 4;
    archive[sizeField + 3] = char(uint8_t(archive[sizeField + 3]) + 1);
    EXPECT_EQ(Open(archive), 1);
}

TEST_F(ArchiveStorageTest, ReadsAcrossStoredLz4AndLzmaBlocks)
{
    std::vector<TestBlock> blocks;
    std::string content;
    for (int i = 0; i < 6; ++i)
    {
        const int code = i % 3; // stored, LZMA, LZ4, ...
        blocks.push_back({Pattern(3000 + 100 * i, unsigned(i)), code, false, ""});
        content += blocks.back().content;
    }
    ASSERT_EQ(Open(BuildArchive(blocks, {{0, content.size(), 0, "all"}})), 0);

    // Starts inside block 3 and ends inside block 5.
    const uint64_t start = reader->GetUncompressedOffset(3) + 17;
    const uint64_t end = reader->GetUncompressedOffset(5) + 40;
    EXPECT_EQ(ReadContent(start, end - start), content.substr(start, end - start));
    EXPECT_EQ(ReadContent(0, content.size() + 50), content);
    EXPECT_EQ(ReadContent(content.size() - 3, 10), content.substr(content.size() - 3));
}

TEST_F(ArchiveStorageTest, WholeBlockReadsBypassTheCache)
{
    const std::string a = Pattern(5000, 1), b = Pattern(6000, 2);
    ASSERT_EQ(Open(BuildArchive({{a, 2, false, ""}, {b, 1, false, ""}}, {})), 0);
    EXPECT_EQ(ReadContent(0, a.size()), a);
    EXPECT_EQ(reader->GetCachedBlockCount(), 0u);
    EXPECT_EQ(ReadContent(a.size(), b.size()), b);
    EXPECT_EQ(reader->GetCachedBlockCount(), 0u);
    EXPECT_EQ(ReadContent(10, 100), a.substr(10, 100));
    EXPECT_EQ(reader->GetCachedBlockCount(), 1u);
    EXPECT_EQ(ReadContent(20, 100), a.substr(20, 100));
    EXPECT_EQ(reader->GetCachedBlockCount(), 1u) << "a second part of the same block reuses its record";
}

TEST_F(ArchiveStorageTest, EqualSizesAreReadAsStoredWhateverTheCode)
{
    const std::string plain = Pattern(300, 9);
    ASSERT_EQ(Open(BuildArchive({{plain, 2, false, plain}, {plain, 1, false, plain}}, {})), 0);
    EXPECT_EQ(ReadContent(0, 600), plain + plain);
    EXPECT_EQ(ReadContent(5, 10), plain.substr(5, 10));
}

TEST_F(ArchiveStorageTest, BlockDecodingToTheWrongSizeFailsTheRead)
{
    const std::string content = Pattern(1000, 4);
    TestBlock lz4{content + "!", 2, false, Lz4Compress(content)}; // announces one byte more
    ASSERT_EQ(Open(BuildArchive({lz4}, {})), 0);
    bool ok = true;
    EXPECT_EQ(ReadContent(0, 1001, &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadContent(10, 10, &ok), "");
    EXPECT_FALSE(ok);

    TestBlock garbage{content, 2, false, std::string(200, '\xff')};
    ASSERT_EQ(Open(BuildArchive({garbage}, {})), 0);
    EXPECT_EQ(ReadContent(0, 1000, &ok), "");
    EXPECT_FALSE(ok);
}

TEST_F(ArchiveStorageTest, StreamedLzmaBlockDecodesWindowByWindow)
{
    const std::string content = Pattern(300000, 5);
    ASSERT_EQ(Open(BuildArchive({{content, 1, true, ""}}, {})), 0);
    EXPECT_EQ(ReadContent(200000, 5000), content.substr(200000, 5000));
    EXPECT_EQ(ReadContent(205000, 70000), content.substr(205000, 70000)) << "continues the same stream";
    EXPECT_EQ(reader->GetCachedBlockCount(), 1u);
    EXPECT_EQ(ReadContent(100, 50), content.substr(100, 50)) << "restarts from the block's start";
    EXPECT_EQ(ReadContent(0, content.size()), content);
}

TEST_F(ArchiveStorageTest, ClosingTheLastUserDropsTheCache)
{
    const std::string content = Pattern(4000, 6);
    ASSERT_EQ(Open(BuildArchive({{content, 2, false, ""}}, {}), true), 0);
    reader->CloseArchiveFile(); // the opener's count
    EXPECT_EQ(reader->GetOpenCount(), 0);
    ASSERT_TRUE(reader->OpenArchiveFile(true));
    EXPECT_EQ(ReadContent(1, 10), content.substr(1, 10));
    EXPECT_EQ(reader->GetCachedBlockCount(), 1u);
    reader->CloseArchiveFile();
    EXPECT_EQ(reader->GetCachedBlockCount(), 0u);
    bool ok = true;
    ReadContent(1, 10, &ok);
    EXPECT_FALSE(ok) << "the archive file is closed";
    ASSERT_TRUE(reader->OpenArchiveFile(true));
    EXPECT_EQ(ReadContent(1, 10), content.substr(1, 10));
    reader->CloseArchiveFile();
}

TEST_F(ArchiveStorageTest, ThreadsShareOneDecodedBlock)
{
    const std::string content = Pattern(200000, 7);
    ASSERT_EQ(Open(BuildArchive({{content, 1, false, ""}}, {})), 0);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i)
            {
                const uint64_t offset = uint64_t(t * 1000 + i * 37);
                std::string out(500, '\0');
                uint64_t got = 0;
                if (!reader->Read(offset, 500, out.data(), got) || out != content.substr(offset, 500))
                    ++mismatches;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_LE(reader->GetCachedBlockCount(), 4u);
}

TEST_F(ArchiveStorageTest, LegacyRawArchiveWithItsDirectory)
{
    // "VexalRaw" version 1: header, then the directory at the data offset.
    std::string directory;
    // Serialized files: no extension, "assets" or "sharedAssets" exactly; a dot before
    // the last '/' is no extension.
    const struct
    {
        const char* name;
        uint32_t flags;
    } nodes[] = {{"globalgamemanagers", kNodeSerializedFile}, {"sharedassets0.assets", kNodeSerializedFile}, {"data/readme.txt", 0}, {"level.sharedAssets", kNodeSerializedFile}, {"level.SharedAssets", 0}, {"dir.v/level0", kNodeSerializedFile}};
    Put32(directory, uint32_t(std::size(nodes)));
    for (int i = 0; i < int(std::size(nodes)); ++i)
    {
        PutString(directory, nodes[i].name);
        Put32(directory, uint32_t(i));
        Put32(directory, 1);
    }
    std::string header;
    PutString(header, "VexalRaw");
    Put32(header, 1);
    PutString(header, "1.0");
    PutString(header, "r1");
    const uint32_t headerSize = uint32_t(header.size() + 4 * 4 + 8);
    Put32(header, 0);
    Put32(header, headerSize);
    Put32(header, 1); // levels before streaming
    Put32(header, 1); // level count
    Put32(header, uint32_t(directory.size() + 6));
    Put32(header, uint32_t(directory.size() + 6));
    ASSERT_EQ(header.size(), headerSize);
    ASSERT_EQ(Open(header + directory + "xyzuvw"), 0);
    ASSERT_EQ(reader->GetDirectory().size(), std::size(nodes));
    for (size_t i = 0; i < std::size(nodes); ++i)
        EXPECT_EQ(reader->GetDirectory()[i].flags, nodes[i].flags) << nodes[i].name;
    EXPECT_EQ(reader->GetBlocks()[0].flags, uint16_t(kBlockStreamed));

    // Levels before streaming above the level count.
    header[headerSize - 13] = 2;
    EXPECT_EQ(Open(header + directory + "xyzuvw"), 1);
}

// Worked out by hand: the signature (13 bytes), the header position 21, the header there
// (version 5, "1", "r", 16 + 4 + 4 bytes, directory offset 36), then at 57 the data offset 163,
// one node, two blocks (boundaries 0, 3, 5 both ways; the second streamed) and the 5 content bytes.
const uint8_t kHandV5Archive[168] = {
    0x56, 0x65, 0x78, 0x61, 0x6C, 0x41, 0x72, 0x63, 0x68, 0x69, 0x76, 0x65, 0x00, // "VexalArchive"
    0, 0, 0, 0, 0, 0, 0, 21,                                                      // header position
    0x00, 0x00, 0x00, 0x05,                                                       // version 5
    0x31, 0x00, 0x72, 0x00,                                                       // "1", "r"
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                               // 16 bytes not interpreted
    0, 0, 0, 0, 0, 0, 0, 0,                                                       // two values not interpreted
    0x00, 0x00, 0x00, 0x24,                                                       // directory at 21 + 36
    0x00, 0x00, 0x00, 0xA3,                                                       // data offset 163
    0x00, 0x00, 0x00, 0x01,                                                       // one node
    0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 3,                               // offset 1, size 3
    0x00, 0x00, 0x00, 0x04, 0x61, 0x00,                                           // serialized file "a"
    0x00, 0x00, 0x00, 0x02,                                                       // two blocks
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 5,       // uncompressed 0, 3, 5
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                               // stored from 0, not streamed
    0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1,                               // stored from 3, streamed
    0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0,                               // the end boundary
    0x68, 0x65, 0x6C, 0x6C, 0x6F,                                                 // "hello"
};

TEST_F(ArchiveStorageTest, VersionFiveArchiveReadsItsHeaderDirectoryAndBoundaries)
{
    const std::string bytes(reinterpret_cast<const char*>(kHandV5Archive), sizeof(kHandV5Archive));
    ASSERT_EQ(Open(bytes), 0);
    const ArchiveStorageHeader& h = reader->GetHeader();
    EXPECT_STREQ(h.signature.c_str(), "VexalArchive");
    EXPECT_EQ(h.version, 5u);
    EXPECT_STREQ(h.engineVersion.c_str(), "1");
    EXPECT_STREQ(h.engineRevision.c_str(), "r");
    EXPECT_EQ(h.flags, uint32_t(kArchiveBlocksAndDirectoryCombined));
    EXPECT_EQ(reader->GetDataOffset(), 163u);
    ASSERT_EQ(reader->GetBlocks().size(), 2u);
    EXPECT_EQ(reader->GetBlocks()[0].uncompressedSize, 3u);
    EXPECT_EQ(reader->GetBlocks()[0].compressedSize, 3u);
    EXPECT_EQ(reader->GetBlocks()[0].flags, 0u);
    EXPECT_EQ(reader->GetBlocks()[1].uncompressedSize, 2u);
    EXPECT_EQ(reader->GetBlocks()[1].flags, uint16_t(kBlockStreamed));
    ASSERT_EQ(reader->GetDirectory().size(), 1u);
    EXPECT_STREQ(reader->GetDirectory()[0].path.c_str(), "a");
    EXPECT_EQ(reader->GetDirectory()[0].offset, 1u);
    EXPECT_EQ(ReadContent(0, 5), "hello");
    EXPECT_EQ(ReadContent(1, 3), "ell");

    // Only version 5 is this form.
    std::string version4 = bytes;
    version4[24] = 4;
    EXPECT_EQ(Open(version4), -1);
}

class DecompressorTest : public LogCaptureTest
{
};

TEST_F(DecompressorTest, FactoryCodes)
{
    EXPECT_EQ(CreateDecompressor(0, kMemFile), nullptr);
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(CreateDecompressor(4, kMemFile), nullptr);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_NE(writes[0].text.find("Decompressing this format (4) is not supported on this platform."), std::string::npos);
    for (int code : {1, 2, 3})
    {
        IDecompressor* d = CreateDecompressor(code, kMemFile);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->GetCompressionType(), code == 1 ? 1 : 2);
        VX_DELETE(d, kMemFile);
    }
}

TEST(Decompressors, Lz4Limits)
{
    const std::string content = Pattern(1000, 3);
    const std::string stored = Lz4Compress(content);
    Lz4Decompressor lz4;
    std::string out(1000, '\0');
    uint64_t src = stored.size(), dst = 2147483647u;
    EXPECT_FALSE(lz4.DecompressMemory(stored.data(), src, out.data(), dst));
    src = stored.size();
    dst = out.size();
    ASSERT_TRUE(lz4.DecompressMemory(stored.data(), src, out.data(), dst));
    EXPECT_EQ(dst, 1000u);
    EXPECT_EQ(out, content);
    dst = 999;
    EXPECT_FALSE(lz4.DecompressMemory(stored.data(), src, out.data(), dst)) << "too little room";
    void* context = nullptr;
    EXPECT_FALSE(lz4.CreateStreamContext(&context));
}

TEST(Decompressors, LzmaStreamInPiecesMatchesOneShot)
{
    const std::string content = Pattern(100000, 8);
    const std::string stored = LzmaCompress(content);
    LzmaDecompressor lzma;

    std::string whole(content.size(), '\0');
    uint64_t src = stored.size(), dst = whole.size();
    ASSERT_TRUE(lzma.DecompressMemory(stored.data(), src, whole.data(), dst));
    EXPECT_EQ(dst, content.size());
    EXPECT_EQ(whole, content);
    src = 4;
    EXPECT_FALSE(lzma.DecompressMemory(stored.data(), src, whole.data(), dst));

    void* context = nullptr;
    ASSERT_TRUE(lzma.CreateStreamContext(&context));
    src = 4;
    dst = 10;
    EXPECT_FALSE(lzma.DecompressStream(context, stored.data(), src, whole.data(), dst, false)) << "fewer than 5 property bytes";

    void* const first = context;
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(lzma.CreateStreamContext(&context));
        EXPECT_EQ(context, first) << "the context is reused";
        std::string pieces;
        size_t in = 0;
        while (pieces.size() < content.size())
        {
            char out[7000];
            uint64_t piece = std::min<uint64_t>(3001, stored.size() - in);
            uint64_t room = std::min<uint64_t>(sizeof(out), content.size() - pieces.size());
            const bool final = pieces.size() + room == content.size();
            ASSERT_TRUE(lzma.DecompressStream(context, stored.data() + in, piece, out, room, final));
            ASSERT_TRUE(piece > 0 || room > 0);
            in += piece;
            pieces.append(out, room);
        }
        EXPECT_EQ(pieces, content);
    }
    lzma.DestroyStreamContext(context);
    lzma.DestroyStreamContext(nullptr);
}
