#include <gtest/gtest.h>
#include <string>
#include "PlatformDependent/iPhonePlayer/SystemFonts.h"

namespace
{
const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu";

class SystemFontsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!host::fonts::UseFontFolderOnly(kDejaVu))
            GTEST_SKIP() << "fonts-dejavu-core is not installed";
    }
    void TearDown() override { host::fonts::UseFontFolderOnly(""); }
};

TEST_F(SystemFontsTest, FindsTheFamilyFontForTheWantedStyle)
{
    struct Case
    {
        bool bold, italic;
        const char* file;
    };
    const Case cases[] = {
        {false, false, "/DejaVuSans.ttf"},
        {true, false, "/DejaVuSans-Bold.ttf"},
        {false, true, "/DejaVuSans-Oblique.ttf"},
        {true, true, "/DejaVuSans-BoldOblique.ttf"},
    };
    for (const Case& c : cases)
    {
        const SystemFontInfo info = FindSystemFont("DejaVu Sans", c.bold, c.italic);
        EXPECT_STREQ(info.familyName.c_str(), "DejaVu Sans");
        EXPECT_EQ(info.bold, c.bold);
        EXPECT_EQ(info.italic, c.italic);
        EXPECT_EQ(std::string(info.filePath.c_str()), std::string(kDejaVu) + c.file);
    }
}

TEST_F(SystemFontsTest, MissingFamilyGivesAnEmptyRecordNotAnotherFamily)
{
    const SystemFontInfo info = FindSystemFont("Helvetica Neue", true, false);
    EXPECT_TRUE(info.filePath.empty());
    EXPECT_TRUE(info.familyName.empty());
    EXPECT_TRUE(info.fontName.empty());
    EXPECT_FALSE(info.bold);
}

TEST_F(SystemFontsTest, EnumerationDescribesEveryInstalledFace)
{
    const dynamic_array<SystemFontInfo> fonts = EnumerateSystemFonts();
    ASSERT_GE(fonts.size(), 20u);
    bool sawBoldSerif = false;
    for (const SystemFontInfo& f : fonts)
    {
        EXPECT_FALSE(f.familyName.empty());
        EXPECT_EQ(std::string(f.filePath.c_str()).rfind(kDejaVu, 0), 0u) << f.fontName.c_str();
        if (std::string(f.fontName.c_str()) == "DejaVuSerif-BoldItalic")
            sawBoldSerif = f.bold && f.italic;
    }
    EXPECT_TRUE(sawBoldSerif);
}

TEST(SystemFonts, DescriptorTraitsAndPaths)
{
    host::fonts::FontDescriptor d;
    d.traits = 3;
    d.path = std::string(255, 'p');
    d.family = "F";
    SystemFontInfo info = DescribeFontDescriptor(d);
    EXPECT_TRUE(info.bold);
    EXPECT_TRUE(info.italic);
    EXPECT_EQ(info.filePath.size(), 255u);
    EXPECT_TRUE(info.styleName.empty());
    d.path = std::string(256, 'p');
    d.traits.reset();
    info = DescribeFontDescriptor(d);
    EXPECT_TRUE(info.filePath.empty());
    EXPECT_FALSE(info.bold);
    EXPECT_FALSE(info.italic);
}
} // namespace
