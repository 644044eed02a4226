#include <numeric>
#include <vector>
#include "Runtime/File/CacheCursor.h"
#include "Runtime/File/FileCacherRead.h"
#include "Runtime/File/MemoryCacher.h"
#include "Runtime/File/ResourceImage.h"
#include "Runtime/File/Tests/FileTestSupport.h"

namespace
{
// A stream of `length` bytes (value = index) cut into blocks of `blockSize`.
struct BlockStream
{
    std::vector<std::vector<uint8_t>> storage;
    std::vector<uint8_t*> blocks;
    BlockStream(size_t length, size_t blockSize)
    {
        for (size_t start = 0; start < length; start += blockSize)
        {
            storage.emplace_back(blockSize, 0xEE);
            for (size_t i = 0; i < blockSize && start + i < length; ++i)
                storage.back()[i] = uint8_t(start + i);
        }
        for (auto& block : storage)
            blocks.push_back(block.data());
    }
};

class CacheCursorTest : public FileSystemTest
{
};

TEST_F(CacheCursorTest, ValuesAreMachineOrderBytes)
{
    // Bytes 00 01 02 ... : worked out by hand for a little-endian machine.
    BlockStream stream(64, 16);
    MemoryCacherReadBlocks reader(stream.blocks.data(), 64, 16);
    CacheCursorReader cursor;
    cursor.Init(reader, 0, 64);
    EXPECT_EQ(cursor.ReadUInt8(), 0x00u);
    EXPECT_EQ(cursor.ReadUInt16(), 0x0201u);
    EXPECT_EQ(cursor.ReadUInt32(), 0x06050403u);
    EXPECT_EQ(cursor.ReadInt64(), 0x0E0D0C0B0A090807ll);
    EXPECT_EQ(cursor.GetPosition(), 15u);
    EXPECT_EQ(cursor.ReadUInt32At(32), 0x23222120u);
    EXPECT_EQ(cursor.GetPosition(), 36u);
    cursor.Align();
    EXPECT_EQ(cursor.GetPosition(), 36u);
    cursor.Skip(1);
    cursor.Align();
    EXPECT_EQ(cursor.GetPosition(), 40u);
    EXPECT_EQ(cursor.End(), 40u);
    EXPECT_FALSE(cursor.HasFailed());
}

TEST_F(CacheCursorTest, ReadAcrossABlockEnd)
{
    BlockStream stream(64, 16);
    MemoryCacherReadBlocks reader(stream.blocks.data(), 64, 16);
    CacheCursorReader cursor;
    cursor.Init(reader, 0, 64);
    cursor.SetPosition(14);
    EXPECT_EQ(cursor.ReadUInt32(), 0x11100F0Eu); // 0E 0F | 10 11
    EXPECT_EQ(cursor.GetBlock(), 1);
    EXPECT_EQ(cursor.GetPosition(), 18u);

    // Large reads: whole blocks bypass the cache.
    std::vector<uint8_t> out(45, 0);
    cursor.SetPosition(3);
    cursor.ReadDirect(out.data(), out.size());
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], uint8_t(3 + i)) << i;
    EXPECT_EQ(cursor.GetPosition(), 48u);
    EXPECT_EQ(cursor.ReadUInt8(), 48u);
    EXPECT_FALSE(cursor.HasFailed());
}

TEST_F(CacheCursorTest, OutOfBoundsReadsGiveZerosAndStayFailed)
{
    // One block holds the whole file, so the cursor's first block is cut to the stream.
    BlockStream stream(512, 1024);
    MemoryCacherReadBlocks reader(stream.blocks.data(), 512, 1024);
    const char* message = "The file 'none' is corrupted! Remove it and launch vexal again!\n[Position out of bounds!]";

    // The stream ends 100 bytes before the file.
    CacheCursorReader inside;
    inside.Init(reader, 0, 412);
    inside.SetPosition(408);
    EXPECT_EQ(inside.ReadUInt64(), 0u);
    EXPECT_TRUE(inside.HasFailed());
    EXPECT_EQ(ErrorsContaining(message), 1u);
    inside.SetPosition(0);
    EXPECT_EQ(inside.ReadUInt32(), 0u);
    EXPECT_EQ(ErrorsContaining(message), 1u);
    inside.End();

    // Ending with the file: both the file and the stream bound break.
    CacheCursorReader whole;
    whole.Init(reader, 0, 512);
    whole.SetPosition(508);
    EXPECT_EQ(whole.ReadUInt64(), 0u);
    EXPECT_EQ(ErrorsContaining(message), 3u);
    whole.End();

    // Before the stream begins.
    CacheCursorReader range;
    range.Init(reader, 100, 100);
    EXPECT_EQ(range.ReadUInt8(), 100u);
    range.SetPosition(99);
    uint8_t byte = 0xFF;
    range.Read(&byte, 1);
    EXPECT_TRUE(range.HasFailed());
    EXPECT_EQ(byte, 0u);
    range.End();
}

TEST_F(CacheCursorTest, MemoryBlocksAndTheirLastBlock)
{
    BlockStream stream(600, 256);
    MemoryCacherReadBlocks reader(stream.blocks.data(), 600, 256);
    uint8_t *begin, *end;
    reader.LockCacheBlock(2, &begin, &end);
    EXPECT_EQ(end - begin, 88);
    EXPECT_EQ(reader.GetAddressOfMemory(), stream.blocks[0]);
    std::vector<uint8_t> out(300);
    reader.DirectRead(out.data(), 250, 300);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], uint8_t(250 + i));
}

TEST_F(CacheCursorTest, WriterBlocksAlignmentAndReadingBack)
{
    BlockMemoryCacheWriter writer(kMemFile);
    CacheCursorWriter cursor;
    cursor.InitWrite(writer);
    std::vector<uint8_t> data(300);
    std::iota(data.begin(), data.end(), uint8_t(1));
    cursor.WriteDirect(data.data(), data.size());
    EXPECT_EQ(cursor.GetPosition(), 300u);
    EXPECT_EQ(writer.GetBlockCount(), 2u);
    EXPECT_EQ(writer.GetBlocks()[1][43], uint8_t(300));

    // Align at offset 300 % 256 = 44 writes nothing; after one more byte, three zeros.
    cursor.Align();
    EXPECT_EQ(cursor.GetPosition(), 300u);
    cursor.WriteValue(uint8_t(0xAB));
    cursor.Align();
    EXPECT_EQ(cursor.GetPosition(), 304u);
    cursor.WriteValue(uint32_t(0x11223344));
    ASSERT_TRUE(cursor.CompleteWriting());
    EXPECT_EQ(writer.GetFileLength(), 308u);
    EXPECT_EQ(writer.GetBlockCount(), 2u);
    EXPECT_EQ(writer.GetLockedCount(), 0);
    const uint8_t expected[8] = {0xAB, 0, 0, 0, 0x44, 0x33, 0x22, 0x11};
    EXPECT_EQ(std::memcmp(writer.GetBlocks()[1] + 44, expected, 8), 0);
    EXPECT_EQ(writer.GetAddressOfMemory(), nullptr);
    EXPECT_EQ(ErrorsContaining("GetAddressOfMemory called on CacheWriterBase which does not support it"), 1u);

    MemoryCacherReadBlocks reader(writer.GetBlocks(), writer.GetFileLength(), writer.GetCacheSize());
    CacheCursorReader back;
    back.Init(reader, 0, writer.GetFileLength());
    std::vector<uint8_t> copy(300);
    back.ReadDirect(copy.data(), copy.size());
    EXPECT_EQ(copy, data);
    EXPECT_EQ(back.ReadUInt32At(304), 0x11223344u);
    back.End();
}

TEST_F(CacheCursorTest, WriteEndingAtABlockEndLocksTheNextBlock)
{
    BlockMemoryCacheWriter writer(kMemFile);
    CacheCursorWriter cursor;
    cursor.InitWrite(writer);
    std::vector<uint8_t> data(256, 7);
    cursor.Write(data.data(), 256);
    EXPECT_EQ(cursor.GetPosition(), 256u);
    EXPECT_EQ(writer.GetBlockCount(), 2u);
    EXPECT_EQ(writer.GetLockedCount(), 1);
    cursor.CompleteWriting();
    // 256 / 256 + 1 blocks are kept.
    EXPECT_EQ(writer.GetBlockCount(), 2u);
}

class FileCacherReadTest : public FileSystemTest
{
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        AsyncReadManager::Create();
    }
    void TearDown() override
    {
        AsyncReadManager::Destroy();
        FileSystemTest::TearDown();
    }
};

TEST_F(FileCacherReadTest, ReadAheadFillsTheOtherSlot)
{
    std::string content(100, 0);
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = char(i);
    WriteFile("blocks", content);
    {
        FileCacherRead reader(kMemFile, core::string(Path("blocks").c_str()), 16, true);
        EXPECT_EQ(reader.GetFileLength(), 100u);
        uint8_t *begin, *end;
        reader.LockCacheBlock(3, &begin, &end);
        EXPECT_EQ(begin[0], 48);
        EXPECT_EQ(end - begin, 16);
        int slot3 = reader.GetSlotBlock(0) == 3 ? 0 : 1;
        EXPECT_EQ(reader.GetSlotBlock(1 - slot3), 4);
        reader.UnlockCacheBlock(3);
        reader.LockCacheBlock(4, &begin, &end);
        EXPECT_EQ(begin[0], 64);
        EXPECT_FALSE(reader.IsSlotInFlight(1 - slot3));
        EXPECT_EQ(reader.GetSlotBlock(slot3), 5);
        reader.UnlockCacheBlock(4);
        reader.LockCacheBlock(6, &begin, &end);
        EXPECT_EQ(end - begin, 4); // the short last block

        CacheCursorReader cursor;
        cursor.Init(reader, 0, 100);
        std::vector<uint8_t> all(100);
        cursor.ReadDirect(all.data(), 100);
        for (size_t i = 0; i < all.size(); ++i)
            ASSERT_EQ(all[i], uint8_t(i));
        EXPECT_FALSE(cursor.HasFailed());
        cursor.End();
    }
    // Destroying the reader closed its cached open file.
    EXPECT_EQ(GetAsyncReadManager()->GetSyncCache().FindSlot(core::string(Path("blocks").c_str())), -1);
}

TEST_F(FileCacherReadTest, CursorParkedAtTheEndReadsNoOtherBlock)
{
    WriteFile("two", std::string(32, 'z'));
    FileCacherRead reader(kMemFile, core::string(Path("two").c_str()), 16, false);
    CacheCursorReader cursor;
    cursor.Init(reader, 0, 32);
    cursor.SetPosition(32); // exactly the end, at a block start
    EXPECT_FALSE(cursor.HasFailed());
    EXPECT_EQ(cursor.ReadUInt32(), 0u);
    EXPECT_TRUE(cursor.HasFailed());
    cursor.End();

    EXPECT_EQ(reader.GetAddressOfMemory(), nullptr);
    EXPECT_EQ(ErrorsContaining("GetAddressOfMemory called on CacheReaderBase which does not support it"), 1u);
    char buffer[8] = {};
    reader.DirectRead(buffer, 28, 8);
    EXPECT_EQ(ErrorsContaining("m_FileSize - position < size"), 1u);
    EXPECT_EQ(std::string(buffer, 4), "zzzz"); // what could be read was
}

TEST_F(FileCacherReadTest, ResourceImageLoadsTheWholeFile)
{
    WriteFile("res", "resource!");
    ResourceImage image(core::string(Path("res").c_str()));
    EXPECT_EQ(image.GetSize(), 9u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(image.GetData()), 9), "resource!");
    EXPECT_EQ(ErrorsContaining("Resource image"), 0u);
    ResourceImage missing(core::string(Path("absent").c_str()));
    EXPECT_EQ(missing.GetSize(), 0u);
}
} // namespace
