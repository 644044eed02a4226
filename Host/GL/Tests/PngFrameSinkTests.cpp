#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include "Host/GL/PngFrameSink.h"
#include "Tests/Fixtures/TemporaryFolder.h"

namespace
{
using host::gl::Frame;

std::vector<uint8_t> Decode(const std::vector<uint8_t>& bytes, png_image& image)
{
    image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return {};
    return pixels;
}

const Frame kTwoByOne{2, 1, {0x10, 0x20, 0x30, 0xFF, 0xFE, 0x00, 0x7F, 0x80}};

TEST(PngFrameSink, StartsWithTheSignatureAndAnRGBA8Header)
{
    const std::vector<uint8_t> bytes = host::gl::EncodePng(kTwoByOne);
    // Signature, then IHDR: length 13, type, width 2, height 1, depth 8, colour type 6
    // (RGBA), compression 0, filter 0, no interlace.
    const std::vector<uint8_t> expected = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                                           0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                           0, 0, 0, 2, 0, 0, 0, 1, 8, 6, 0, 0, 0};
    ASSERT_GE(bytes.size(), expected.size() + 4);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + expected.size()), expected);
    // The chunk's CRC covers its type and data.
    const uLong crc = crc32(0, expected.data() + 12, 17);
    const uint8_t* stored = bytes.data() + expected.size();
    EXPECT_EQ((uLong(stored[0]) << 24) | (uLong(stored[1]) << 16) | (uLong(stored[2]) << 8) | stored[3], crc);
}

TEST(PngFrameSink, DecodesToTheSamePixelsTopRowFirst)
{
    Frame frame{3, 2, {}};
    for (int i = 0; i < 3 * 2 * 4; ++i)
        frame.rgba.push_back(static_cast<uint8_t>(i * 11));
    png_image image;
    EXPECT_EQ(Decode(host::gl::EncodePng(frame), image), frame.rgba);
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    // One fixed level: the same frame gives the same bytes.
    EXPECT_EQ(host::gl::EncodePng(frame), host::gl::EncodePng(frame));
}

TEST(PngFrameSink, RefusesFramesWhosePixelsDoNotMatchTheirSize)
{
    for (const Frame& frame : {Frame{}, Frame{2, 1, {1, 2, 3}}, Frame{0, 1, {}}, Frame{-1, -1, {0, 0, 0, 0}}})
        EXPECT_TRUE(host::gl::EncodePng(frame).empty()) << frame.width << "x" << frame.height;
    std::string error;
    EXPECT_FALSE(host::gl::WritePng("/tmp/unused.png", Frame{}, &error));
    EXPECT_FALSE(error.empty());
}

TEST(PngFrameSink, FileSinkNumbersItsFrames)
{
    TemporaryFolder folder("png-sink");
    auto sink = host::gl::MakePngFileSink(folder.String());
    sink(kTwoByOne);
    sink(Frame{1, 1, {1, 2, 3, 4}});
    for (auto [name, pixels] : {std::pair{"frame-00000.png", kTwoByOne.rgba}, std::pair{"frame-00001.png", std::vector<uint8_t>{1, 2, 3, 4}}})
    {
        std::ifstream in(folder.String() + "/" + name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        png_image image;
        EXPECT_EQ(Decode(bytes, image), pixels) << name;
    }
    std::string error;
    EXPECT_FALSE(host::gl::WritePng(folder.String() + "/missing/frame.png", kTwoByOne, &error));
    EXPECT_NE(error.find("missing/frame.png"), std::string::npos) << error;
}

// A frame given names is written under each of them even when its number is not kept.
TEST(PngFrameSink, NamedFramesAreWrittenWhateverTheNumbersKept)
{
    TemporaryFolder folder("png-sink-named");
    std::vector<std::string> names = {"first", "again"};
    host::gl::PngFileSinkOptions options;
    options.frameNumber = [] { return uint64_t(7); };
    options.keep = [](uint64_t) { return false; };
    options.names = [&] { return std::exchange(names, {}); };
    auto sink = host::gl::MakePngFileSink(folder.String(), options);
    sink(kTwoByOne);
    sink(Frame{1, 1, {1, 2, 3, 4}});
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"again.png", "first.png"}));
    std::ifstream in(folder.String() + "/first.png", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    png_image image;
    EXPECT_EQ(Decode(bytes, image), kTwoByOne.rgba);
}
} // namespace
