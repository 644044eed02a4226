#include <gtest/gtest.h>
#include <string>
#include "Runtime/Scripting/GUIStyleJSON.h"

namespace
{
// The stored part of the GUI module's native style, as its records start.
using TestStyle = GUIStyleData;

std::string Write(TestStyle& style, uint32_t flags = 0)
{
    JSONWrite writer(flags);
    guistylejson::TransferGUIStyle(writer, style, "style", 0);
    core::string out;
    writer.OutputToString(out, false);
    return out.c_str();
}

void Read(TestStyle& style, const std::string& json)
{
    JSONRead reader(json.data(), json.size(), 0);
    guistylejson::TransferGUIStyle(reader, style, "style", 0);
}

TEST(GUIStyleJSON, WritesEveryMemberInOrder)
{
    TestStyle style;
    style.m_States[GUIStyleData::kNormal].m_Background.SetInstanceID(12);
    style.m_Font.SetInstanceID(7);
    std::string json = Write(style, 0x1); // references stay instance IDs under any flags
    const std::string state = R"({"m_Background":{"instanceID":0},"m_TextColor":{"r":0.0,"g":0.0,"b":0.0,"a":1.0}})";
    const std::string offset = R"({"m_Left":0,"m_Right":0,"m_Top":0,"m_Bottom":0})";
    std::string expected = R"({"style":{"m_Name":"","m_Normal":{"m_Background":{"instanceID":12},"m_TextColor":{"r":0.0,"g":0.0,"b":0.0,"a":1.0}},)";
    for (const char* name : {"m_Hover", "m_Active", "m_Focused", "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"})
        expected += std::string("\"") + name + "\":" + state + ",";
    for (const char* name : {"m_Border", "m_Margin", "m_Padding", "m_Overflow"})
        expected += std::string("\"") + name + "\":" + offset + ",";
    expected += R"("m_Font":{"instanceID":7},"m_FontSize":0,"m_FontStyle":0,"m_Alignment":0,"m_WordWrap":false,"m_RichText":true,)"
                R"("m_TextClipping":0,"m_ImagePosition":0,"m_ContentOffset":{"x":0.0,"y":0.0},"m_FixedWidth":0.0,"m_FixedHeight":0.0,)"
                R"("m_StretchWidth":true,"m_StretchHeight":false}})";
    EXPECT_EQ(expected, json);

    TestStyle copy;
    Read(copy, json);
    EXPECT_EQ(12, copy.m_States[GUIStyleData::kNormal].m_Background.GetInstanceID());
    EXPECT_EQ(7, copy.m_Font.GetInstanceID());
}

TEST(GUIStyleJSON, ReadsLeniently)
{
    struct Case
    {
        const char* wordWrap;
        bool expected;
    };
    const Case cases[] = {{"true", true}, {"\"TRUE\"", true}, {"2", true}, {"\"yes\"", false}, {"0", false}, {"null", false}, {"{}", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.wordWrap);
        TestStyle style;
        style.m_WordWrap = !c.expected;
        Read(style, std::string(R"({"style":{"m_WordWrap":)") + c.wordWrap + "}}");
        EXPECT_EQ(c.expected, style.m_WordWrap);
    }

    TestStyle style;
    style.m_Font.SetInstanceID(5);
    style.m_FontSize = 3;
    Read(style, R"({"style":{}})");
    EXPECT_EQ(5, style.m_Font.GetInstanceID()); // absent: unchanged
    Read(style, R"({"style":{"m_FontSize":"14","m_Font":{},"m_Hover":{"m_Background":{"instanceID":9}},"m_Name":"Box"}})");
    EXPECT_EQ(0, style.m_Font.GetInstanceID()); // present without an ID
    EXPECT_EQ(14, style.m_FontSize);
    EXPECT_EQ(9, style.m_States[GUIStyleData::kHover].m_Background.GetInstanceID());
    EXPECT_STREQ("Box", style.m_Name.c_str());
    EXPECT_EQ(1.0f, style.m_States[GUIStyleData::kHover].m_TextColor.a);
}
} // namespace
