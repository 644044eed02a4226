#include <gtest/gtest.h>
#include <cstring>
#include <optional>
#include <string>
#include <vector>
#include "Runtime/Interfaces/IIMGUI.h"
#include "Runtime/Scripting/ScriptFieldJSON.h"
#include "Runtime/Scripting/Tests/ScriptFieldTestFixture.h"
#include "Runtime/Serialize/TransferFunctions/ConvertingBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/JSONRead.h"
#include "Runtime/Serialize/TransferFunctions/JSONWrite.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/Slot.h"

namespace
{
using namespace fieldtests;

// The GUI module as the style row sees it: only its style class matters.
class StyleModule : public IIMGUI
{
public:
    int32_t GetGUIClassValue(ScriptingClassPtr) override { return 0; }
    void AddGUIBehaviour(ObjectListNode<::MonoBehaviour>&) override {}
    void* CreateGUIState(GUIStateDestroyer&) override { return nullptr; }
    bool RunOnGUI(int32_t, void*, int32_t, int32_t, ScriptingMethodPtr, int32_t) override { return false; }
    ScriptingClassPtr GetGUIStyleClass() override { return reinterpret_cast<ScriptingClassPtr>(vexrt::ClassOf<TestGUIStyle>()); }
};

// Little-endian bytes laid out field by field.
struct Layout
{
    std::vector<uint8_t> bytes;
    void I32(int32_t v) { Raw(&v, 4); }
    void I64(int64_t v) { Raw(&v, 8); }
    void F32(float v) { Raw(&v, 4); }
    void U8(uint8_t v) { bytes.push_back(v); }
    void Pad()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }
    void Raw(const void* p, size_t n) { bytes.insert(bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); }
    // A reference held in memory: the instance ID in m_FileID, path ID 0.
    void Reference(int32_t id)
    {
        I32(id);
        I64(0);
    }
};

struct StyleValues
{
    const char* name = "";
    int32_t background = 0;
    float color[4] = {0, 0, 0, 1};
    int32_t border[4] = {0, 0, 0, 0};
    int32_t fontSize = 0;
    bool wordWrap = false, richText = true;
    float contentX = 0, contentY = 0;
    float fixedWidth = 0;
    bool stretchHeight = false;
};

// The style's stored form, from the order and types its record stores.
void LayStyle(Layout& out, const StyleValues& v)
{
    const int32_t length = int32_t(std::strlen(v.name));
    out.I32(length);
    out.Raw(v.name, size_t(length));
    out.Pad();
    for (int state = 0; state < 8; ++state)
    {
        out.Reference(state == 0 ? v.background : 0);
        for (int c = 0; c < 4; ++c)
            out.F32(state == 0 ? v.color[c] : (c == 3 ? 1.0f : 0.0f));
    }
    for (int offset = 0; offset < 4; ++offset)
        for (int side = 0; side < 4; ++side)
            out.I32(offset == 0 ? v.border[side] : 0);
    out.Reference(0); // font
    out.I32(v.fontSize);
    out.I32(0); // font style
    out.I32(0); // alignment
    out.U8(v.wordWrap);
    out.U8(v.richText);
    out.Pad();
    out.I32(0); // text clipping
    out.I32(0); // image position
    out.F32(v.contentX);
    out.F32(v.contentY);
    out.F32(v.fixedWidth);
    out.F32(0); // fixed height
    out.U8(1);  // stretch width
    out.U8(v.stretchHeight);
    out.Pad();
}

// Hears every ID a remap reports and gives back its double.
struct DoublingIDs : GenerateIDFunctor
{
    int32_t GenerateInstanceID(int32_t id, uint32_t) override
    {
        seen.push_back(id);
        return id * 2;
    }
    std::vector<int32_t> seen;
};

class ScriptFieldStyleTest : public ScriptFieldTest
{
protected:
    void SetUp() override
    {
        m_Install.emplace(gIIMGUI, &m_Module);
        ScriptFieldTest::SetUp();
        gStyleAfterReads = 0;
    }
    void TearDown() override
    {
        ScriptFieldTest::TearDown();
        m_Install.reset();
    }

    StyleModule m_Module;
    std::optional<ScopedSlotInstall<IIMGUI>> m_Install;
};

TEST_F(ScriptFieldStyleTest, AStyleFieldIsStoredAsItsRecordAndReadBackWithItsAfterReadStep)
{
    auto* holder = vexrt::New<StyleHolder>();
    holder->style = vexrt::New<TestGUIStyle>();
    holder->style->Ctor();
    GUIStyleData& style = holder->style->Native();
    style.m_Name = "Box";
    style.m_States[GUIStyleData::kNormal].m_Background.SetInstanceID(7);
    style.m_States[GUIStyleData::kNormal].m_TextColor = ColorRGBAf(1, 0.5f, 0, 1);
    style.m_Border = RectOffsetData{2, 3, 0, 0};
    style.m_FontSize = 14;
    style.m_WordWrap = true;
    style.m_RichText = false;
    style.m_ContentOffset = Vector2f(1.5f, -2);
    style.m_FixedWidth = 40;
    style.m_StretchHeight = true;

    StyleValues values;
    values.name = "Box";
    values.background = 7;
    values.color[1] = 0.5f;
    values.color[0] = 1;
    values.border[0] = 2;
    values.border[1] = 3;
    values.fontSize = 14;
    values.wordWrap = true;
    values.richText = false;
    values.contentX = 1.5f;
    values.contentY = -2;
    values.fixedWidth = 40;
    values.stretchHeight = true;
    Layout expected;
    LayStyle(expected, values);
    expected.I32(0); // no styles yet: an empty array
    const std::vector<uint8_t> written = Write(holder);
    EXPECT_EQ(Hex(expected.bytes), Hex(written));
    EXPECT_EQ(0, gStyleAfterReads) << "writing runs no after-read step";

    auto* copy = vexrt::New<StyleHolder>();
    EXPECT_EQ(written.size(), Read(copy, written));
    ASSERT_NE(nullptr, copy->style) << "a missing style is made by its constructor";
    const GUIStyleData& read = copy->style->Native();
    EXPECT_STREQ("Box", read.m_Name.c_str());
    EXPECT_EQ(7, read.m_States[GUIStyleData::kNormal].m_Background.GetInstanceID());
    EXPECT_EQ(0.5f, read.m_States[GUIStyleData::kNormal].m_TextColor.g);
    EXPECT_EQ(3, read.m_Border.right);
    EXPECT_EQ(14, read.m_FontSize);
    EXPECT_TRUE(read.m_WordWrap);
    EXPECT_FALSE(read.m_RichText);
    EXPECT_EQ(-2.0f, read.m_ContentOffset.y);
    EXPECT_EQ(40.0f, read.m_FixedWidth);
    EXPECT_TRUE(read.m_StretchHeight);
    EXPECT_EQ(1, gStyleAfterReads);

    // An array of three styles: each gets its after-read step, in order, after the copy.
    Layout three;
    LayStyle(three, StyleValues{});
    three.I32(3);
    for (int i = 0; i < 3; ++i)
        LayStyle(three, StyleValues{});
    gStyleAfterReads = 0;
    auto* many = vexrt::New<StyleHolder>();
    EXPECT_EQ(three.bytes.size(), Read(many, three.bytes));
    ASSERT_NE(nullptr, many->styles);
    EXPECT_EQ(3, GetScriptingArraySize(reinterpret_cast<ScriptingArrayPtr>(many->styles)));
    EXPECT_EQ(4, gStyleAfterReads);
}

TEST_F(ScriptFieldStyleTest, TheTypeTreeNamesTheStylesStoredFields)
{
    std::string tree = BuildTree(Class<StyleHolder>(), nullptr);
    const char* const fragments[] = {
        "  style GUIStyle",
        "    m_Name string",
        "    m_Normal GUIStyleState 28 0\n      m_Background PPtr<Texture2D> 12 0\n        m_FileID int 4 800001\n",
        "      m_TextColor ColorRGBA 16 200000\n",
        "    m_OnFocused GUIStyleState 28 0\n",
        "    m_Overflow RectOffset 16 0\n      m_Left int 4 0\n",
        "    m_Font PPtr<Font> 12 0\n",
        "    m_WordWrap bool 1 0\n    m_RichText bool 1 4000\n    m_TextClipping int 4 0\n",
        "    m_ContentOffset Vector2f 8 200000\n      x float 4 200000\n",
        "    m_StretchWidth bool 1 0\n    m_StretchHeight bool 1 4000\n",
        "  styles vector -1 8000\n    Array Array -1 c000\n      size int 4 0\n      data GUIStyle -1 8000\n        m_Name string",
    };
    for (const char* fragment : fragments)
        EXPECT_NE(std::string::npos, tree.find(fragment)) << fragment << "\nin\n"
                                                          << tree;
}

TEST_F(ScriptFieldStyleTest, RemappingReachesTheStylesTextureAndFontReferences)
{
    auto* holder = vexrt::New<StyleHolder>();
    holder->style = vexrt::New<TestGUIStyle>();
    holder->style->Ctor();
    holder->style->Native().m_States[GUIStyleData::kHover].m_Background.SetInstanceID(11);
    holder->style->Native().m_Font.SetInstanceID(12);

    DoublingIDs functor;
    ReferenceRemapTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&functor);
    TransferScriptObject(remap, reinterpret_cast<ScriptingObjectPtr>(holder), Class<StyleHolder>(), nullptr);
    EXPECT_EQ((std::vector<int32_t>{0, 11, 0, 0, 0, 0, 0, 0, 12}), functor.seen);
    EXPECT_EQ(22, holder->style->Native().m_States[GUIStyleData::kHover].m_Background.GetInstanceID());
    EXPECT_EQ(24, holder->style->Native().m_Font.GetInstanceID());
}

// A missing style, in a field or an array, is given a new default one whose nine empty
// references are reported like any stored style's.
TEST_F(ScriptFieldStyleTest, RemappingGivesANullStyleFieldOrElementANewDefaultStyle)
{
    auto* holder = vexrt::New<StyleHolder>();
    holder->styles = vexrt::ArrayOf<TestGUIStyle*>::New(2);
    TestGUIStyle* second = vexrt::New<TestGUIStyle>();
    second->Ctor();
    second->Native().m_Font.SetInstanceID(5);
    holder->styles->Elements()[1] = second;

    DoublingIDs functor;
    ReferenceRemapTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&functor);
    TransferScriptObject(remap, reinterpret_cast<ScriptingObjectPtr>(holder), Class<StyleHolder>(), nullptr);
    std::vector<int32_t> expected(27, 0);
    expected[26] = 5;
    EXPECT_EQ(expected, functor.seen);
    ASSERT_NE(nullptr, holder->style);
    EXPECT_EQ(0, holder->style->Native().m_Font.GetInstanceID());
    ASSERT_NE(nullptr, holder->styles->Elements()[0]);
    EXPECT_EQ(second, holder->styles->Elements()[1]);
    EXPECT_EQ(10, second->Native().m_Font.GetInstanceID());
}

// The JSON tables take the style's own JSON form; a read starts from the style already there.
TEST_F(ScriptFieldStyleTest, TheJSONFormOfAStyleFieldAndArrayIsTheStylesOwn)
{
    BuildJSONFieldTransferTables();
    auto* holder = vexrt::New<StyleHolder>();
    holder->style = vexrt::New<TestGUIStyle>();
    holder->style->Ctor();
    holder->style->Native().m_Name = "Box";
    holder->style->Native().m_Font.SetInstanceID(4);
    holder->styles = vexrt::ArrayOf<TestGUIStyle*>::New(1);
    JSONWrite writer(0);
    TransferScriptObjectJSON(writer, reinterpret_cast<ScriptingObjectPtr>(holder), Class<StyleHolder>(), nullptr);
    core::string json;
    writer.OutputToString(json, false);
    const std::string text = json.c_str();
    EXPECT_EQ(0u, text.find(R"({"style":{"m_Name":"Box","m_Normal":{"m_Background":{"instanceID":0},)")) << text;
    EXPECT_NE(std::string::npos, text.find(R"("m_Font":{"instanceID":4},"m_FontSize":0,)")) << text;
    // An empty element is written as a new style's values.
    EXPECT_NE(std::string::npos, text.find(R"(,"styles":[{"m_Name":"","m_Normal":)")) << text;

    const std::string input = R"({"style":{"m_FontSize":12},"styles":[{"m_Name":"A"},{"m_WordWrap":true}]})";
    JSONRead reader(input.data(), input.size(), 0);
    TransferScriptObjectJSON(reader, reinterpret_cast<ScriptingObjectPtr>(holder), Class<StyleHolder>(), nullptr);
    EXPECT_EQ(12, holder->style->Native().m_FontSize);
    EXPECT_STREQ("Box", holder->style->Native().m_Name.c_str()) << "members not in the JSON keep their values";
    ASSERT_EQ(2, GetScriptingArraySize(reinterpret_cast<ScriptingArrayPtr>(holder->styles)));
    EXPECT_STREQ("A", holder->styles->Elements()[0]->Native().m_Name.c_str());
    EXPECT_TRUE(holder->styles->Elements()[1]->Native().m_WordWrap);
    EXPECT_EQ(3, gStyleAfterReads);
}

// A stored style read through the stored type tree (the converting path of older layouts) takes
// the same values and after-read step.
TEST_F(ScriptFieldStyleTest, AConvertingReadTakesTheStyleByItsStoredTree)
{
    TypeTree tree;
    {
        TypeTreeBuildTransfer builder(tree, 0);
        builder.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
        TransferScriptObject(builder, nullptr, Class<StyleHolder>(), nullptr);
        builder.EndTransfer();
    }
    StyleValues values;
    values.name = "Tab";
    values.fontSize = 9;
    values.border[3] = 5;
    Layout stored;
    LayStyle(stored, values);
    stored.I32(1);
    LayStyle(stored, StyleValues{});

    auto* holder = vexrt::New<StyleHolder>();
    ConvertingBinaryRead reader;
    reader.Init(tree.Root(), 0, stored.bytes.size(), 0, kMemBaseObject).Init(stored.bytes.data(), stored.bytes.size());
    reader.BeginTransfer("Base", "MonoBehaviour", nullptr, true);
    TransferScriptObject(reader, reinterpret_cast<ScriptingObjectPtr>(holder), Class<StyleHolder>(), nullptr);
    reader.EndTransfer();
    ASSERT_NE(nullptr, holder->style);
    EXPECT_STREQ("Tab", holder->style->Native().m_Name.c_str());
    EXPECT_EQ(9, holder->style->Native().m_FontSize);
    EXPECT_EQ(5, holder->style->Native().m_Border.bottom);
    ASSERT_NE(nullptr, holder->styles);
    EXPECT_EQ(1, GetScriptingArraySize(reinterpret_cast<ScriptingArrayPtr>(holder->styles)));
    EXPECT_EQ(2, gStyleAfterReads);
}

// Without the GUI module the style class is a class like any other: its private pointer is not
// a serialized field, so nothing of the style is stored.
TEST_F(ScriptFieldTest, WithoutTheGUIModuleAStyleIsAnOrdinaryClass)
{
    ASSERT_EQ(nullptr, GetIIMGUI());
    auto* holder = vexrt::New<StyleHolder>();
    holder->style = vexrt::New<TestGUIStyle>();
    holder->style->Ctor();
    holder->style->Native().m_FontSize = 14;
    const std::vector<uint8_t> written = Write(holder);
    EXPECT_EQ(Hex(Bytes({0, 0, 0, 0})), Hex(written)) << "only the empty styles array's count";
}
} // namespace
