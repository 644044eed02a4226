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
        {"[1,2]", "JSON must represent an object type."},
        {"null", "JSON must represent an object type."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        auto* save = vexrt::New<SaveGame>();
        save->level = 9;
        std::string message;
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
} // namespace
