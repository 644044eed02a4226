#include <gtest/gtest.h>
#include <vector>
#include "Host/TextureCodecs/CrunchCodec.h"
#include "Tools/DataBuilder/Writers/CrunchFileWriter.h"

TEST(CrunchFileWriterTest, HeaderAndTableFollowTheContainerLayout)
{
    CrunchFileLevels in;
    in.formatCode = 12;
    in.width = 5;
    in.height = 3;
    in.blocks = {{std::vector<uint8_t>(32, 0xA1)}, {std::vector<uint8_t>(16, 0xB2)}, {std::vector<uint8_t>(16, 0xC3)}};
    std::string problem;
    const std::vector<uint8_t> file = WriteCrunchFile(in, problem);
    ASSERT_EQ(problem, "");
    ASSERT_GE(file.size(), 56u);
    const uint32_t size = uint32_t(file.size());
    // Laid out by hand: magic, header size 32, version 1, user value 1, format 12, 3 levels,
    // 1 face, pad, width 5, height 3, file size, table at 32, zero.
    const std::vector<uint8_t> header = {'V', 'X', 'C', 'R', 32, 0, 1, 0, 1, 0, 0, 0, 12, 3, 1, 0,
                                         5, 0, 3, 0, uint8_t(size), uint8_t(size >> 8), 0, 0, 32, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 32), header);
    // The first entry starts right after the three table entries.
    EXPECT_EQ(file[32], 56);

    // The kit reads every level back.
    texcodecs::CrunchContext* context = texcodecs::CrunchUnpackBegin(file.data(), size);
    ASSERT_NE(context, nullptr);
    std::vector<uint8_t> level0(32), level2(16);
    void* face0[1] = {level0.data()};
    void* face2[1] = {level2.data()};
    EXPECT_TRUE(texcodecs::CrunchUnpackLevel(context, face0, 1, 32, 32, 0));
    EXPECT_TRUE(texcodecs::CrunchUnpackLevel(context, face2, 1, 16, 16, 2));
    EXPECT_FALSE(texcodecs::CrunchUnpackLevel(context, face2, 1, 15, 16, 2)); // does not fit
    EXPECT_TRUE(texcodecs::CrunchUnpackEnd(context));
    EXPECT_EQ(level0, std::vector<uint8_t>(32, 0xA1));
    EXPECT_EQ(level2, std::vector<uint8_t>(16, 0xC3));
}

TEST(CrunchFileWriterTest, RefusesWhatTheContainerCannotHold)
{
    struct Case
    {
        uint32_t code;
        int width, height;
        std::vector<std::vector<std::vector<uint8_t>>> blocks;
    } cases[] = {
        {3, 4, 4, {{std::vector<uint8_t>(8)}}},                                                      // unknown code
        {0, 0, 4, {{std::vector<uint8_t>(8)}}},                                                      // empty size
        {0, 70000, 4, {{std::vector<uint8_t>(8)}}},                                                  // too wide
        {0, 4, 4, {}},                                                                               // no levels
        {0, 4, 4, {{std::vector<uint8_t>(9)}}},                                                      // wrong byte count
        {0, 8, 8, {{std::vector<uint8_t>(32)}, {std::vector<uint8_t>(8), std::vector<uint8_t>(8)}}}, // face counts differ
    };
    for (const Case& c : cases)
    {
        CrunchFileLevels in;
        in.formatCode = c.code;
        in.width = c.width;
        in.height = c.height;
        in.blocks = c.blocks;
        std::string problem;
        EXPECT_TRUE(WriteCrunchFile(in, problem).empty());
        EXPECT_NE(problem, "");
    }
}
