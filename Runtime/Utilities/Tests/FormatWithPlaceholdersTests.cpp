#include <gtest/gtest.h>
#include <string>
#include "Runtime/Utilities/FormatWithPlaceholders.h"

namespace
{
std::string FormatInt(int32_t value, const char* format)
{
    core::string out;
    uint64_t cell = 0;
    std::memcpy(&cell, &value, sizeof(value));
    FormatInt32Argument(out, format, &cell);
    return std::string(out.c_str());
}

TEST(FormatInt32, Forms)
{
    struct Case
    {
        int32_t value;
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {10, "X", "0A"},
        {256, "x", "0100"},
        {255, "x6", "0000ff"},
        {7, "D3", "007"},
        {-7, "d3", "-007"},
        {12, "F2", "12.00"},
        {12, "F", "12"},
        {12345, "E2", "1.23E+004"},
        {12355, "e2", "1.24e+004"},
        {5, "E", "5.000000E+000"},
        {99999, "E1", "1.0E+005"}, // the rounding carries past the first digit
        {-42, "", "-42"},
        {2147483647, "G", "2147483647"},
        {12345, "G3", "1.235E+04"},
        {12345, "g3", "1.235e+04"},
        {1000, "G3", "1000"},
        {INT32_MIN, "D", "-2147483648"},
        {INT32_MIN, "X", "-80000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatInt(c.value, c.format), c.expected) << c.value << " " << c.format;
}

const FormatArgumentType kStringIntString[] = {kFormatCString, kFormatInt32, kFormatCString};

std::string Format3(const char* format, const char* a, int32_t b, const char* c)
{
    uint64_t cells[3] = {reinterpret_cast<uint64_t>(a), uint64_t(uint32_t(b)), reinterpret_cast<uint64_t>(c)};
    FormatArgumentsDescriptor descriptor = {3, 0, kStringIntString};
    core::string out = FormatWithPlaceholders(format, descriptor, cells);
    EXPECT_EQ(out.get_memory_label(), kMemTempAlloc);
    return std::string(out.c_str());
}

TEST(FormatWithPlaceholders, Grammar)
{
    struct Case
    {
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {"{0}.{2} {1}", "Worker.ab 7"},
        {"{{0}}", "{0}"},
        {"{0", "{0"},
        {"x}y", "x}y"},
        {"a}}b", "a}b"},
        {"{5}", "{5}"},
        {"{-1}", "{-1}"},
        {"{2,5}", "   ab"},
        {"{2,-5}|", "ab   |"},
        {"{2,1}", "ab"},
        {"{1,6:D3}", "   007"},
        {"{1:X}", "07"},
        {"{nobody}", "{nobody}"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format3(c.format, "Worker", 7, "ab"), c.expected) << c.format;
    EXPECT_EQ(Format3("{1}", "", -42, ""), "-42");
}

TEST(FormatWithPlaceholders, NamedArguments)
{
    NamedFormatArgument count = {{uint64_t(uint32_t(-3)), 0, 0}, "count"};
    const char* text = "jobs";
    NamedFormatArgument name = {{reinterpret_cast<uint64_t>(text), 0, 0}, "name"};
    const FormatArgumentType types[] = {kFormatInt32, kFormatCString, kFormatInt32};
    uint64_t cells[3] = {reinterpret_cast<uint64_t>(&count), reinterpret_cast<uint64_t>(&name), 9};
    FormatArgumentsDescriptor descriptor = {3, 0x3, types};
    core::string out = FormatWithPlaceholders("{name}={count:D2} {2} {counts} {0}", descriptor, cells);
    EXPECT_STREQ(out.c_str(), "jobs=-03 9 {counts} -3");
}
} // namespace
