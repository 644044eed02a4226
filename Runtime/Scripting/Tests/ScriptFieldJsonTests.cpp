#include <gtest/gtest.h>
#include "Runtime/Scripting/JsonUtility.h"
#include "Runtime/Scripting/ScriptFieldJSON.h"
#include "Runtime/Scripting/Tests/ScriptFieldTestFixture.h"
#include "Runtime/Serialize/TransferFunctions/JSONRead.h"

namespace
{
using namespace fieldtests;

class JsonUtilityTest : public ScriptFieldReferenceTest
{
protected:
    void SetUp() override
    {
        ScriptFieldReferenceTest::SetUp();
        BuildJSONFieldTransferTables();
    }

    static ScriptingObjectPtr H(void* object) { return reinterpret_cast<ScriptingObjectPtr>(object); }
    static std::string ToJson(void* object, bool pretty = false) { return ToJsonString(H(object), pretty).c_str(); }

    // The object read into, and the exception message ("" when none).
    template <class T>
    static T* FromJson(const std::string& text, T* overwrite, std::string& message)
    {
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr result = FromJsonString(text.data(), text.size(), H(overwrite), Class<T>(), &exception);
        message = exception ? ScriptingExceptionGetMessage(exception).c_str() : "";
        return reinterpret_cast<T*>(result);
    }

    SaveGame* Filled()
    {
        auto* save = vexrt::New<SaveGame>();
        save->level = 3;
        save->speed = 0.5f;
        save->title = vexrt::NewStringUTF8("hero \"one\"");
        save->alive = true;
        save->lives = 2;
        save->big = -1;
        save->position = fakeengine::Vector2{1.0f, -2.5f};
        save->scores = vexrt::ArrayOf<int32_t>::New(2);
        save->scores->Elements()[0] = 10;
        save->points = vexrt::New<vexrt::List<Point>>();
        save->points->Add(Point{4, 5});
        save->target = reinterpret_cast<fakeengine::EngineObject*>(m_Wrapper);
        save->mask.m_Mask = 32;
        save->tint = Color32{200, 0, 0, 255};
        return save;
    }
};

TEST_F(JsonUtilityTest, WritesEveryFieldInOrderWithItsForm)
{
    SaveGame* save = Filled();
    int32_t id = m_Widget->GetInstanceID();
    std::string expected = std::string(R"({"level":3,"speed":0.5,"title":"hero \"one\"","alive":true,"lives":2,"big":-1,)") +
                           R"("position":{"x":1.0,"y":-2.5},"scores":[10,0],"points":[{"x":4,"y":5}],"item":{"id":0,"label":""},)" +
                           R"("target":{"m_FileID":)" + std::to_string(id) + R"(,"m_PathID":0},"mask":{"serializedVersion":"2","m_Bits":32},)" +
                           R"("tint":{"r":200,"g":0,"b":0,"a":255},"curve":{"serializedVersion":"2","m_Curve":[],"m_PreInfinity":2,)" +
                           R"("m_PostInfinity":2,"m_RotationOrder":4},"gradient":{"serializedVersion":"2",)";
    std::string json = ToJson(save);
    EXPECT_EQ(expected, json.substr(0, expected.size())) << json;
    EXPECT_NE(std::string::npos, json.find(R"("m_NumColorKeys":2,"m_NumAlphaKeys":2},"tags":[]})")) << json;
    EXPECT_EQ(1, save->beforeCalls);
    EXPECT_EQ(0, save->afterCalls);
    // Writing created the missing nested instance but left the wrapped values and arrays empty.
    EXPECT_NE(nullptr, save->item);
    EXPECT_EQ(nullptr, save->curve);
    EXPECT_EQ(nullptr, save->tags);
    EXPECT_EQ("", ToJson(nullptr));
}

TEST_F(JsonUtilityTest, PrettyFormIndentsByFourSpaces)
{
    auto* one = vexrt::New<OneInt>();
    one->x = 1;
    EXPECT_EQ("{\n    \"x\": 1\n}", ToJson(one, true));
}

TEST_F(JsonUtilityTest, ReadsBackWhatItWrote)
{
    SaveGame* save = Filled();
    std::string message;
    SaveGame* copy = FromJson<SaveGame>(ToJson(save), nullptr, message);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ("", message);
    EXPECT_EQ(ToJson(save), ToJson(copy));
    EXPECT_EQ(reinterpret_cast<fakeengine::EngineObject*>(m_Wrapper), copy->target);
    EXPECT_TRUE(copy->alive);
    EXPECT_EQ(32u, copy->mask.m_Mask);
    ASSERT_NE(nullptr, copy->curve); // present members create the wrapped objects
    EXPECT_EQ(0, copy->curve->Native().GetKeyCount());
    EXPECT_EQ(1, copy->afterCalls);
}

TEST_F(JsonUtilityTest, EmptyObjectGivesAFreshInstanceAfterItsCallback)
{
    std::string message;
    SaveGame* fresh = FromJson<SaveGame>("{}", nullptr, message);
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ("", message);
    EXPECT_EQ(0, fresh->level);
    EXPECT_NE(nullptr, fresh->item); // null class fields get default instances
    EXPECT_EQ(nullptr, fresh->scores);
    EXPECT_EQ(1, fresh->afterCalls);
    EXPECT_EQ("{}", ToJson(vexrt::New<NoFields>()));
}

TEST_F(JsonUtilityTest, RefusedTextChangesNothing)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "JSON parse error: The document is empty."},
        {R"({"level":1} 2)", "JSON parse error: The document root must not follow by other values."},
        {R"({"level":1,})", "JSON parse error: Missing a name for object member."},
        {R"({"level":tru})", "JSON parse error: Invalid value."},
        {R"({"level" 1})", "JSON parse error: Missing a colon after a name of object member."},
        {R"({"level":1 "speed":2})", "JSON parse error: Missing a comma or '}' after an object member."},
        {R"({"scores":[1 2]})", "JSON parse error: Missing a comma or ']' after an array element."},
        {R"({"title":"\u12G4"})", "JSON parse error: Incorrect hex digit after \\u escape in string."},
        {R"({"title":"\uD800x"})", "JSON parse error: The surrogate pair in string is invalid."},
        {R"({"title":"\q"})", "JSON parse error: Invalid escape character in string."},
        {R"({"title":"open)", "JSON parse error: Missing a closing quotation mark in string."},
        {R"({"speed":1.})", "JSON parse error: Miss fraction part in number."},
        {R"({"speed":1e})", "JSON parse error: Miss exponent in number."},
        {"[1,2]", "JSON must represent an object type."},
        {"null", "JSON must represent an object type."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        auto* save = vexrt::New<SaveGame>();
        save->level = 9;
        std::string message;
        ScriptingExceptionPtr exception = nullptr;
        EXPECT_EQ(nullptr, FromJsonString(c.text, std::strlen(c.text), H(save), Class<SaveGame>(), &exception));
        ASSERT_NE(nullptr, exception);
        EXPECT_STREQ("ArgumentException", ScriptingClassGetName(ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(exception))));
        EXPECT_EQ(nullptr, FromJson<SaveGame>(c.text, save, message));
        EXPECT_EQ(c.message, message);
        EXPECT_EQ(9, save->level);
        EXPECT_EQ(nullptr, save->item);
        EXPECT_EQ(0, save->afterCalls);
        EXPECT_EQ(nullptr, FromJson<SaveGame>(c.text, nullptr, message));
        EXPECT_EQ(c.message, message);
    }
}

TEST_F(JsonUtilityTest, ReadingIsLenient)
{
    auto* save = vexrt::New<SaveGame>();
    save->speed = 4.0f;
    save->position = fakeengine::Vector2{7.0f, 8.0f};
    auto* three = vexrt::ArrayOf<int32_t>::New(3);
    save->scores = three;
    save->tags = vexrt::ArrayOf<vexrt::String*>::New(1);
    ScriptLogCapture log;
    std::string message;
    const char* text = R"({"level":" 12abc","alive":2,"lives":true,"title":3.5,"position":{"x":1},"scores":[1,2,3],)"
                       R"("tags":5,"big":"x","unknown":[{}],"target":{"m_FileID":0}})";
    ASSERT_EQ(save, FromJson<SaveGame>(text, save, message));
    EXPECT_EQ(12, save->level);
    EXPECT_EQ(4.0f, save->speed); // absent: unchanged
    EXPECT_EQ(2, *reinterpret_cast<uint8_t*>(&save->alive));
    EXPECT_EQ(0, save->lives); // true is a number only for booleans
    EXPECT_EQ("3.500000", Utf8(save->title));
    EXPECT_EQ(1.0f, save->position.x);
    EXPECT_EQ(8.0f, save->position.y);
    EXPECT_EQ(three, save->scores); // same length: reused
    EXPECT_EQ(3, three->Elements()[2]);
    ASSERT_NE(nullptr, save->tags); // wrong kind: logged, emptied
    EXPECT_EQ(0, GetScriptingArraySize(reinterpret_cast<ScriptingArrayPtr>(save->tags)));
    EXPECT_EQ(1, log.Count("Unexpected node type."));
    EXPECT_EQ(nullptr, save->target);
    ASSERT_NE(nullptr, save->item); // absent nested class: a new default instance
    EXPECT_EQ(0, save->item->id);

    FromJson<SaveGame>(R"({"scores":[1,2,3,4],"points":null})", save, message);
    EXPECT_NE(three, save->scores);
    EXPECT_EQ(4, GetScriptingArraySize(reinterpret_cast<ScriptingArrayPtr>(save->scores)));
    ASSERT_NE(nullptr, save->points);
    EXPECT_EQ(0, save->points->get_Count());
}

TEST_F(JsonUtilityTest, NullMembersEmptyArraysAndLeaveNestedClassesAlone)
{
    auto* save = vexrt::New<SaveGame>();
    auto* empty = vexrt::ArrayOf<int32_t>::New(0);
    save->scores = empty;
    std::string message;
    FromJson<SaveGame>(R"({"scores":null,"item":null})", save, message);
    EXPECT_EQ(empty, save->scores);  // already empty: kept
    EXPECT_EQ(nullptr, save->curve); // absent: a wrapped value is not created
    ASSERT_NE(nullptr, save->item);  // a null class field gets a default instance, present or not
    EXPECT_EQ(0, save->item->id);

    save->scores = vexrt::ArrayOf<int32_t>::New(2);
    save->item->id = 7;
    FromJson<SaveGame>(R"({"scores":null,"item":null})", save, message);
    ASSERT_NE(nullptr, save->scores);
    EXPECT_EQ(0, GetScriptingArraySize(reinterpret_cast<ScriptingArrayPtr>(save->scores)));
    EXPECT_EQ(7, save->item->id); // null is not an object: nothing in it is read
}

TEST_F(JsonUtilityTest, EngineValueFormsReadTheirOlderShapes)
{
    struct Case
    {
        const char* text;
        uint32_t mask;
        uint8_t red;
    };
    // A mask without a version is version 1, whose bit 5 carried the upper half; channels keep their low 8 bits.
    const Case cases[] = {
        {R"({"mask":{"m_Bits":32},"tint":{"r":300}})", 4294901792u, 44},
        {R"({"mask":{"m_Bits":16},"tint":{"r":"7"}})", 16u, 7},
        {R"({"mask":{"serializedVersion":"2","m_Bits":32}})", 32u, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        auto* save = vexrt::New<SaveGame>();
        save->tint.r = 1;
        std::string message;
        FromJson<SaveGame>(c.text, save, message);
        EXPECT_EQ(c.mask, save->mask.m_Mask);
        EXPECT_EQ(c.red, save->tint.r);
    }

    // The old gradient form holds 8-bit keys; one colour key becomes two.
    auto* save = vexrt::New<SaveGame>();
    std::string message;
    FromJson<SaveGame>(R"({"gradient":{"key0":{"r":255,"g":0,"b":0,"a":255},"m_NumColorKeys":1,"m_NumAlphaKeys":2}})", save, message);
    ASSERT_NE(nullptr, save->gradient);
    const ::Gradient& g = save->gradient->Native();
    EXPECT_EQ(1.0f, g.m_Keys[0].r);
    EXPECT_EQ(0.0f, g.m_Keys[0].g);
    EXPECT_EQ(1.0f, g.m_Keys[0].a);
    EXPECT_EQ(2, g.m_NumColorKeys);
    EXPECT_EQ(1.0f, g.m_Keys[1].r);
    EXPECT_EQ(65535, g.m_ColorTimes[1]);

    // A curve read from its member starts from the default curve, not from the old one.
    save->curve = vexrt::New<fieldtests::AnimationCurve>();
    save->curve->Ctor();
    save->curve->Native().AddKey(Keyframe(0.0f, 1.0f));
    save->curve->Native().m_PreInfinity = 0;
    ::AnimationCurve* before = &save->curve->Native();
    FromJson<SaveGame>(R"({"curve":{"m_Curve":[{"time":1}]}})", save, message);
    ASSERT_EQ(before, &save->curve->Native());
    ASSERT_EQ(1, before->GetKeyCount());
    EXPECT_EQ(1.0f, before->GetKey(0).time);
    EXPECT_EQ(0.0f, before->GetKey(0).value);
    EXPECT_FLOAT_EQ(1.0f / 3.0f, before->GetKey(0).inWeight);
    EXPECT_EQ(2, before->m_PreInfinity);
}

TEST_F(JsonUtilityTest, CallbacksAreSkippedUnderTheReadersOption)
{
    auto* save = vexrt::New<SaveGame>();
    std::string text = R"({"level":5})";
    JSONRead reader(text.data(), text.size(), 0x80);
    TransferScriptObjectJSON(reader, H(save), Class<SaveGame>(), nullptr);
    EXPECT_EQ(5, save->level);
    EXPECT_EQ(0, save->afterCalls);
}

// Element (row r, column c) holds 10r + c, so both the member names and their order show.
void FillMatrix(Matrix4x4& m)
{
    float* storage = &m.m00;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            storage[row + 4 * column] = float(10 * row + column);
}

TEST_F(JsonUtilityTest, ValueFormsWriteTheirMembersInOrder)
{
    auto* forms = vexrt::New<ValueForms>();
    forms->rect = Rect{1.0f, 2.0f, 3.5f, 4.0f};
    FillMatrix(forms->matrix);
    forms->bounds = Bounds{{1.0f, 2.0f, 3.0f}, {0.5f, 0.5f, 0.5f}};
    forms->cell = Vector2Int{7, -8};
    forms->property.id = 42;
    forms->packet.kind = 9;
    int32_t* values = &forms->packet.values.FixedElementField;
    for (int i = 0; i < 4; ++i)
        values[i] = i + 1;
    forms->list = vexrt::List<int32_t>::Create(8);
    for (int32_t v : {10, 20, 30})
        forms->list->Add(v);
    forms->items = vexrt::ArrayOf<Item*>::New(2);
    forms->items->Elements()[0] = vexrt::New<Item>();
    forms->items->Elements()[0]->id = 5;

    std::string matrix;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            matrix += std::string(matrix.empty() ? "" : ",") + "\"e" + std::to_string(row) + std::to_string(column) + "\":" + std::to_string(10 * row + column) + ".0";
    const std::string expected = std::string(R"({"rect":{"serializedVersion":"2","x":1.0,"y":2.0,"width":3.5,"height":4.0},)") + R"("matrix":{)" + matrix + "}," +
                                 R"("bounds":{"m_Center":{"x":1.0,"y":2.0,"z":3.0},"m_Extent":{"x":0.5,"y":0.5,"z":0.5}},"cell":{"x":7,"y":-8},)"
                                 R"("property":{"id":42},"mask":{"serializedVersion":"2","m_Bits":0},"target":{"m_FileID":0,"m_PathID":0},)"
                                 R"("packet":{"kind":9,"values":[1,2,3,4]},"offset":{"m_Left":1,"m_Right":2,"m_Top":3,"m_Bottom":4},)"
                                 R"("list":[10,20,30],"items":[{"id":5,"label":""},{"id":0,"label":""}]})";
    EXPECT_EQ(expected, ToJson(forms));
    // The offset was written from a stand-in; the null element was replaced for good.
    EXPECT_EQ(nullptr, forms->offset);
    EXPECT_NE(nullptr, forms->items->Elements()[1]);

    std::string message;
    ValueForms* copy = FromJson<ValueForms>(expected, nullptr, message);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(expected, ToJson(copy));
    ASSERT_NE(nullptr, copy->offset); // present: the field gets an object
    EXPECT_EQ(3, static_cast<RectOffsetNative*>(copy->offset->m_Ptr)->top);

    auto* bare = vexrt::New<ValueForms>();
    EXPECT_NE(std::string::npos, ToJson(bare).find(R"("list":[],"items":[]})"));
    EXPECT_EQ(nullptr, bare->list); // written as empty, not created
    EXPECT_EQ(nullptr, bare->items);
}

TEST_F(JsonUtilityTest, ValueFormsReadByNameWithoutTheirVersion)
{
    auto* forms = vexrt::New<ValueForms>();
    forms->bounds.m_Center = Vector3{1.0f, 1.0f, 1.0f};
    int32_t* values = &forms->packet.values.FixedElementField;
    for (int i = 0; i < 4; ++i)
        values[i] = -1;
    std::string message;
    const char* text = R"({"rect":{"height":8,"width":7,"y":6,"x":5},"matrix":{"e12":9,"e30":3},"bounds":{"m_Center":2,"m_Extent":{"y":4}},)"
                       R"("cell":{"y":3},"packet":{"values":[7,8]}})";
    ASSERT_EQ(forms, FromJson<ValueForms>(text, forms, message));
    EXPECT_EQ(5.0f, forms->rect.m_XMin);
    EXPECT_EQ(6.0f, forms->rect.m_YMin);
    EXPECT_EQ(7.0f, forms->rect.m_Width);
    EXPECT_EQ(8.0f, forms->rect.m_Height);
    EXPECT_EQ(9.0f, forms->matrix.m12);
    EXPECT_EQ(3.0f, forms->matrix.m30);
    EXPECT_EQ(0.0f, forms->matrix.m21);
    EXPECT_EQ(1.0f, forms->bounds.m_Center.y); // not an object: unchanged
    EXPECT_EQ(4.0f, forms->bounds.m_Extents.y);
    EXPECT_EQ(3, forms->cell.m_Y);
    EXPECT_EQ((std::vector<int32_t>{7, 8, -1, -1}), std::vector<int32_t>(values, values + 4));

    FromJson<ValueForms>(R"({"packet":{"values":[1,2,3,4,5,6]}})", forms, message);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4}), std::vector<int32_t>(values, values + 4));
    EXPECT_EQ(nullptr, forms->offset); // the field after the buffer is untouched
}
} // namespace
