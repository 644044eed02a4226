#include <gtest/gtest.h>
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Utilities/VersionNumber.h"

namespace
{
struct Fields
{
    int32_t major, minor, patch, releaseType, revision;
};

void ExpectFields(const VersionNumber& v, Fields f)
{
    EXPECT_EQ(v.major, f.major);
    EXPECT_EQ(v.minor, f.minor);
    EXPECT_EQ(v.patch, f.patch);
    EXPECT_EQ(v.releaseType, f.releaseType);
    EXPECT_EQ(v.revision, f.revision);
}
} // namespace

class VersionNumberTests : public LogCaptureTest
{
};

TEST_F(VersionNumberTests, WellFormedTexts)
{
    struct Case
    {
        const char* text;
        Fields fields;
    };
    const Case cases[] = {
        {"2018.4.10v1", {2018, 4, 10, 2, 1}},
        {"5.0.0a1", {5, 0, 0, 0, 1}},
        {"2017.3", {2017, 3, 0, 2, 0}},
        {"7", {7, 0, 0, 2, 0}},
        {"", {0, 0, 0, 2, 0}},
        {"1.2.3B4", {1, 2, 3, 1, 4}},
        {"1.2.3F4", {1, 2, 3, 2, 4}},
        {"1.2.3p12", {1, 2, 3, 3, 12}},
        {"1.2.3x99", {1, 2, 3, 4, 0}}, // "x" ends the parse
        {"1.2.3f", {1, 2, 3, 2, 0}},
        {"1.2.3f7-beta", {1, 2, 3, 2, 7}}, // the rest is ignored
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        VersionNumber v;
        EXPECT_TRUE(v.Parse(c.text));
        ExpectFields(v, c.fields);
    }
    EXPECT_TRUE(writes.empty());
}

TEST_F(VersionNumberTests, ErrorsLogAndKeepTheEarlierFields)
{
    struct Case
    {
        const char* text;
        Fields fields;
        const char* message;
    };
    const Case cases[] = {
        {"2018,4", {2018, 0, 0, 0, 0}, "Invalid version provided - separator (.) or end of string expected, got ,"},
        {"2018.q", {2018, 0, 0, 0, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got q"},
        {"v5", {0, 0, 0, 0, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got v"},
        {"1.2.3z1", {1, 2, 3, 0, 0}, "Invalid version provided - release type(a|b|f|p|x) or end of string expected, got z"},
        {"1.2.3aq", {1, 2, 3, 0, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got q"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        writes.clear();
        VersionNumber v;
        EXPECT_FALSE(v.Parse(c.text));
        ExpectFields(v, c.fields);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].type, LogType_Error);
        EXPECT_EQ(writes[0].text, std::string(c.message) + "\n\n");
    }
}

TEST_F(VersionNumberTests, HugeNumbersClampInsteadOfOverflowing)
{
    VersionNumber v("99999999999.2147483647.2147483648a4294967297");
    ExpectFields(v, {INT32_MAX, INT32_MAX, INT32_MAX, 0, INT32_MAX});
    // A clamped version still orders above any real one.
    EXPECT_LT(VersionNumber(kEngineVersionText), VersionNumber("99999999999999"));
}

TEST_F(VersionNumberTests, OrderingComparesFieldsInTurn)
{
    VersionNumber engine(kEngineVersionText);
    VersionNumber oldest(kOldestSupportedDataVersionText);
    EXPECT_FALSE(engine < oldest);
    EXPECT_TRUE(oldest < engine);
    EXPECT_FALSE(engine < engine);

    const char* ascending[] = {"4.9.9p9", "5.0.0a1", "5.0.0a2", "5.0.0b1", "5.0.0", "5.0.0p1", "5.0.0x", "5.0.1a0", "5.1", "2018.4.10v1"};
    for (size_t i = 0; i + 1 < sizeof(ascending) / sizeof(ascending[0]); ++i)
    {
        EXPECT_TRUE(VersionNumber(ascending[i]) < VersionNumber(ascending[i + 1])) << ascending[i];
        EXPECT_FALSE(VersionNumber(ascending[i + 1]) < VersionNumber(ascending[i])) << ascending[i];
    }
}
