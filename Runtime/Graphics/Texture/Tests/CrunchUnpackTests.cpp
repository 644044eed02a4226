#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Host/TextureCodecs/CrunchCodec.h"
#include "Runtime/Graphics/Texture/CrunchUnpack.h"
#include "Runtime/Graphics/Texture/Tests/CrunchTestFile.h"
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
using crunchtest::Fill;
using crunchtest::MakeFile;
using crunchtest::Put16;
using crunchtest::Put32;

class CrunchUnpackTest : public LogCaptureTest
{
protected:
    uint8_t* Unpack(const std::vector<uint8_t>& file, uint32_t& size, TextureFormat& format, int mips, int width, int height, int faces,
                    int firstMip)
    {
        size = uint32_t(file.size());
        format = kTexFormatETC_RGB4Crunched;
        return static_cast<uint8_t*>(UnpackCrunchTexture(file.data(), size, format, mips, width, height, faces, kMemTempAlloc, firstMip));
    }
};
} // namespace

TEST_F(CrunchUnpackTest, UnpacksEveryLevelOfEveryFaceIntoOneChainPerFace)
{
    // Six faces, three levels of an 8x8 ETC RGB texture: levels of 32, 8 and 8 bytes; the
    // chain (down to 1x1) is 32 + 8 + 8 + 8 = 56 bytes per face.
    const std::vector<uint8_t> file = MakeFile(10, 3, 6, 8, 8, 8);
    uint32_t size;
    TextureFormat format;
    uint8_t* buffer = Unpack(file, size, format, 3, 8, 8, 6, 0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(format, kTexFormatETC_RGB4);
    EXPECT_EQ(size, 6u * 56u);
    for (int face = 0; face < 6; ++face)
    {
        const uint8_t* chain = buffer + face * 56;
        EXPECT_EQ(std::vector<uint8_t>(chain, chain + 32), Fill(32, 0, face)) << face;
        EXPECT_EQ(std::vector<uint8_t>(chain + 32, chain + 40), Fill(8, 1, face)) << face;
        EXPECT_EQ(std::vector<uint8_t>(chain + 40, chain + 48), Fill(8, 2, face)) << face;
    }
    MemFree(buffer, kMemTempAlloc);
    EXPECT_TRUE(ErrorTexts().empty());
    EXPECT_EQ(texcodecs::CrunchLiveContextCount(), 0);
}

TEST_F(CrunchUnpackTest, TheFirstLevelIsClampedToTheChain)
{
    // ETC2 RGBA8 (code 12, 16-byte blocks), 16x16 with 3 levels: asking for level 7 unpacks
    // only level 2 (4x4, one block), into its own chain of 4x4, 2x2 and 1x1 blocks.
    std::vector<uint8_t> file = MakeFile(12, 3, 1, 16, 16, 16);
    uint32_t size;
    TextureFormat format;
    uint8_t* buffer = Unpack(file, size, format, 3, 16, 16, 1, 7);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(format, kTexFormatETC2_RGBA8);
    EXPECT_EQ(size, 48u);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 16), Fill(16, 2, 0));
    MemFree(buffer, kMemTempAlloc);

    // A negative first level counts as 0: the whole chain.
    buffer = Unpack(file, size, format, 3, 16, 16, 1, -4);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(size, uint32_t(256 + 64 + 16 + 16 + 16));
    EXPECT_EQ(std::vector<uint8_t>(buffer + 256 + 64, buffer + 256 + 64 + 16), Fill(16, 2, 0));
    MemFree(buffer, kMemTempAlloc);

    // 1x1 with one level: one block per face.
    const std::vector<uint8_t> tiny = MakeFile(0, 1, 2, 1, 1, 8);
    buffer = Unpack(tiny, size, format, 1, 1, 1, 2, 0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(format, kTexFormatDXT1);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(std::vector<uint8_t>(buffer + 8, buffer + 16), Fill(8, 0, 1));
    MemFree(buffer, kMemTempAlloc);
    EXPECT_EQ(texcodecs::CrunchLiveContextCount(), 0);
}

TEST_F(CrunchUnpackTest, DamagedFilesAreRefusedWithTheirMessageAndNothingLeftOpen)
{
    const char* kInfo = "Failed getting crunch texture info.";
    const char* kLevel = "Failed unpacking crunch mip level.";
    const char* kOlder =
        "The texture could not be loaded because it has been encoded with an older version of Crunch. This can happen when loading "
        "RuvudAvizive containing Crunch-compressed textures built with Vexal version prior to 2017.3";
    const std::vector<uint8_t> good = MakeFile(10, 2, 1, 8, 8, 8);
    const std::vector<uint8_t> bigger = MakeFile(10, 1, 1, 16, 16, 8); // level 0 inflates to 128 bytes
    struct Case
    {
        const char* what;
        size_t at;
        int width; // of the field: 1, 2 or 4 bytes; 0 for no change
        uint32_t value;
        int mips, faces;
        const char* message;
    } cases[] = {
        {"magic", 3, 1, 'S', 2, 1, kInfo},
        {"header size", 4, 2, 31, 2, 1, kInfo},
        {"version", 6, 2, 2, 2, 1, kInfo},
        {"user value", 8, 4, 0, 2, 1, kOlder},
        {"format code", 12, 1, 3, 2, 1, kInfo},
        {"no levels", 13, 1, 0, 2, 1, kInfo},
        {"more faces than the table holds", 14, 1, 6, 2, 1, kInfo},
        {"width", 16, 2, 16, 2, 1, kLevel},
        {"height", 18, 2, 4, 2, 1, kLevel},
        {"file size", 20, 4, 9999, 2, 1, kInfo},
        {"table offset", 24, 4, 0xFFFFFFF0u, 2, 1, kInfo},
        {"entry past the end", 36, 4, 0x7FFFFFFF, 2, 1, kInfo},
        {"truncated entry", 36, 4, 3, 2, 1, kLevel},
        {"more levels asked than stored", 0, 0, 0, 3, 1, kLevel},
        {"other face count", 0, 0, 0, 2, 6, kLevel},
    };
    for (const Case& c : cases)
    {
        writes.clear();
        std::vector<uint8_t> file = good;
        if (c.width == 1)
            file[c.at] = uint8_t(c.value);
        else if (c.width == 2)
            Put16(file, c.at, c.value);
        else if (c.width == 4)
            Put32(file, c.at, c.value);
        uint32_t size;
        TextureFormat format;
        EXPECT_EQ(Unpack(file, size, format, c.mips, 8, 8, c.faces, 0), nullptr) << c.what;
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{c.message}) << c.what;
        EXPECT_EQ(texcodecs::CrunchLiveContextCount(), 0) << c.what;
    }

    // A level that inflates to more than its size is refused, not written past the buffer.
    writes.clear();
    std::vector<uint8_t> file = good;
    const uint32_t bigOffset = uint32_t(bigger[32]) | uint32_t(bigger[33]) << 8;
    const uint32_t bigSize = uint32_t(bigger[36]) | uint32_t(bigger[37]) << 8;
    Put32(file, 32, uint32_t(file.size()));
    Put32(file, 36, bigSize);
    file.insert(file.end(), bigger.begin() + bigOffset, bigger.begin() + bigOffset + bigSize);
    Put32(file, 20, uint32_t(file.size()));
    uint32_t size;
    TextureFormat format;
    EXPECT_EQ(Unpack(file, size, format, 2, 8, 8, 1, 0), nullptr);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{kLevel});
    EXPECT_EQ(texcodecs::CrunchLiveContextCount(), 0);
}
