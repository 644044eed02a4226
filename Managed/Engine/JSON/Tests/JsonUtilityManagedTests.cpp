// The managed JSON front end over the engine's JSON transfer: what may be written, what may be
// read into, and the empty cases that never reach the native side.
#include <gtest/gtest.h>
#include "Managed/Engine/Events.h"
#include "Managed/Engine/JSON/JsonUtility.h"
#include "Managed/Engine/MonoBehaviour.h"
#include "Managed/Engine/PlayerConnection.h"
#include "Managed/Engine/ScriptableObject.h"
#include "Managed/Engine/Transform.h"
#include "Runtime/Scripting/ScriptFieldJSON.h"
#include "Tests/Fixtures/ManagedModuleTestEngine.h"

using namespace moduletests;
namespace VE = VexalEngine;

namespace jsontests
{
namespace FieldAttr = vexrt::FieldAttr;
namespace TypeAttr = vexrt::TypeAttr;
#define VX_MEMBERS_JsonPoint(F, S, M, X) F(int32_t, x, FieldAttr::Public) F(float, y, FieldAttr::Public)
class JsonPoint : public vexrt::Object
{
    VX_CLASS(JsonPoint, vexrt::Object, "JsonTests", "JsonPoint", "JsonTests.dll", TypeAttr::Public | TypeAttr::Serializable)
};
#define VX_MEMBERS_JsonShape(F, S, M, X) F(int32_t, corners, FieldAttr::Public)
class JsonShape : public vexrt::Object
{
    VX_CLASS(JsonShape, vexrt::Object, "JsonTests", "JsonShape", "JsonTests.dll", TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Serializable)
};
#define VX_MEMBERS_JsonScript(F, S, M, X) F(int32_t, lives, FieldAttr::Public)
class JsonScript : public VexalEngine::MonoBehaviour
{
    VX_CLASS(JsonScript, VexalEngine::MonoBehaviour, "JsonTests", "JsonScript", "JsonTests.dll", TypeAttr::Public | TypeAttr::Serializable)
};
#define VX_MEMBERS_JsonSettings(F, S, M, X) F(float, volume, FieldAttr::Public)
class JsonSettings : public VexalEngine::ScriptableObject
{
    VX_CLASS(JsonSettings, VexalEngine::ScriptableObject, "JsonTests", "JsonSettings", "JsonTests.dll", TypeAttr::Public | TypeAttr::Serializable)
};
// Holds a stored call as a scene's event holds its calls.
#define VX_MEMBERS_JsonCallHolder(F, S, M, X) F(VexalEngine::Events::SerializedEventCall*, call, FieldAttr::Public)
class JsonCallHolder : public vexrt::Object
{
    VX_CLASS(JsonCallHolder, vexrt::Object, "JsonTests", "JsonCallHolder", "JsonTests.dll", TypeAttr::Public | TypeAttr::Serializable)
};
// A plain event beside an event class of its own.
#define VX_MEMBERS_JsonEventHolder(F, S, M, X) \
    F(VexalEngine::Events::VexalEvent<>*, plain, FieldAttr::Public) \
    F(VexalEngine::Networking::PlayerConnection::PlayerConnectionChangeEvent*, counted, FieldAttr::Public)
class JsonEventHolder : public vexrt::Object
{
    VX_CLASS(JsonEventHolder, vexrt::Object, "JsonTests", "JsonEventHolder", "JsonTests.dll", TypeAttr::Public | TypeAttr::Serializable)
};
} // namespace jsontests

namespace
{
using jsontests::JsonPoint;
using jsontests::JsonScript;
using jsontests::JsonSettings;
using jsontests::JsonShape;

class JsonUtilityManagedTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartEngineForManagedModules();
        BuildJSONFieldTransferTables();
    }
};

TEST_F(JsonUtilityManagedTest, WritesPlainObjectsAndReadsThemBack)
{
    auto* point = vexrt::New<JsonPoint>();
    point->x = 3;
    point->y = 0.5f;
    EXPECT_EQ(Ascii(VE::JsonUtility::ToJson(point)), "{\"x\":3,\"y\":0.5}");
    EXPECT_NE(Ascii(VE::JsonUtility::ToJson(point, true)).find("\n"), std::string::npos);

    auto* read = VE::JsonUtility::FromJson<JsonPoint>(vexrt::NewStringUTF8("{\"x\":7,\"y\":2}"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->x, 7);
    EXPECT_EQ(read->y, 2.0f);
}

TEST_F(JsonUtilityManagedTest, EmptyCasesAndRefusals)
{
    EXPECT_EQ(Ascii(VE::JsonUtility::ToJson(nullptr)), "");
    EXPECT_NE(VE::JsonUtility::ToJson(nullptr), nullptr);

    // A transform is an engine object that is neither a script component nor a scriptable object.
    auto* transform = vexrt::New<VE::Transform>();
    EXPECT_EQ(ClassName(Raised([&] { VE::JsonUtility::ToJson(transform); })), "System.ArgumentException");

    // Of the engine objects, script components and scriptable objects are written.
    auto* script = vexrt::New<JsonScript>();
    script->lives = 3;
    EXPECT_EQ(Ascii(VE::JsonUtility::ToJson(script)), "{\"lives\":3}");
    auto* settings = vexrt::New<JsonSettings>();
    settings->volume = 0.5f;
    EXPECT_EQ(Ascii(VE::JsonUtility::ToJson(settings)), "{\"volume\":0.5}");
    // The engine's base object itself passes the check: only its subclasses are refused.
    vexrt::Object* baseType = vexrt::TypeObjectOf(vexrt::ClassOf<VE::Object>());
    vexrt::Exception* refusal = Raised([&] { VE::JsonUtility::FromJson(vexrt::NewStringUTF8("{}"), baseType); });
    EXPECT_TRUE(refusal == nullptr || MessageOf(refusal).find("Cannot deserialize JSON to new instances") == std::string::npos) << MessageOf(refusal);

    vexrt::Object* shapeType = vexrt::TypeObjectOf(vexrt::ClassOf<JsonShape>());
    vexrt::Object* transformType = vexrt::TypeObjectOf(vexrt::ClassOf<VE::Transform>());
    vexrt::String* text = vexrt::NewStringUTF8("{\"corners\":3}");
    for (vexrt::Object* type : {shapeType, transformType})
    {
        EXPECT_EQ(VE::JsonUtility::FromJson(vexrt::NewStringUTF8(""), type), nullptr);
        EXPECT_EQ(VE::JsonUtility::FromJson(nullptr, type), nullptr);
        vexrt::Exception* e = Raised([&] { VE::JsonUtility::FromJson(text, type); });
        EXPECT_EQ(ClassName(e), "System.ArgumentException");
    }
    EXPECT_NE(MessageOf(Raised([&] { VE::JsonUtility::FromJson(text, shapeType); })).find("JsonShape"), std::string::npos);
    EXPECT_EQ(VE::JsonUtility::FromJson(vexrt::NewStringUTF8(""), nullptr), nullptr); // no text answers first
    EXPECT_EQ(ClassName(Raised([&] { VE::JsonUtility::FromJson(text, nullptr); })), "System.ArgumentNullException");
}
TEST_F(JsonUtilityManagedTest, AStoredEventCallReadsUnderItsEarlierFieldNames)
{
    using VE::Events::SerializedEventCall;
    struct Case
    {
        const char* text;
        int32_t state;
    } cases[] = {
        {R"({"methodName":"Go","mode":3,"arguments":{"objectArgumentAssemblyTypeName":"T","intArgument":5,"floatArgument":1.5,"stringArgument":"s"},"m_Enabled":0})", 0},
        {R"({"methodName":"Go","mode":3,"arguments":{"objectArgumentAssemblyTypeName":"T","intArgument":5,"floatArgument":1.5,"stringArgument":"s"},"enabled":1})", 1},
        // The current name wins over an earlier one.
        {R"({"m_TargetMethodName":"Go","methodName":"Old","m_ArgumentMode":3,"m_StoredArgument":{"m_ObjectValueTypeName":"T","m_IntValue":5,"m_FloatValue":1.5,"m_StringValue":"s"},"m_State":2})", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        auto* holder = VE::JsonUtility::FromJson<jsontests::JsonCallHolder>(vexrt::NewStringUTF8((std::string("{\"call\":") + c.text + "}").c_str()));
        ASSERT_NE(holder, nullptr);
        SerializedEventCall* call = holder->call;
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(Ascii(call->get_TargetMethodName()), "Go");
        EXPECT_EQ(int32_t(call->get_ArgumentMode()), 3);
        EXPECT_EQ(int32_t(call->m_State), c.state);
        VE::Events::SerializedEventArgument* argument = call->get_StoredArgument();
        ASSERT_NE(argument, nullptr);
        EXPECT_EQ(Ascii(argument->get_ObjectValueTypeName()), "T");
        EXPECT_EQ(argument->get_IntValue(), 5);
        EXPECT_EQ(argument->get_FloatValue(), 1.5f);
        EXPECT_EQ(Ascii(argument->get_StringValue()), "s");
    }
}
} // namespace

TEST_F(JsonUtilityManagedTest, AStoredEventReadsItsCallsUnderTheListsEarlierNames)
{
    // The list's own entries also under their earlier name in one of them.
    const char* call = R"({"m_TargetMethodName":"Go","m_ArgumentMode":1,"m_State":2})";
    std::string text = std::string("{\"plain\":{\"m_PersistentListeners\":{\"m_Listeners\":[") + call + "]}},\"counted\":{\"m_PersistentListeners\":{\"m_Entries\":[" +
                       call + "]}}}";
    auto* holder = VE::JsonUtility::FromJson<jsontests::JsonEventHolder>(vexrt::NewStringUTF8(text.c_str()));
    ASSERT_NE(holder, nullptr);
    // Written back under the current name, each event still holds its one call.
    std::string written = Ascii(VE::JsonUtility::ToJson(holder));
    size_t first = written.find("\"m_TargetMethodName\":\"Go\"");
    ASSERT_NE(first, std::string::npos) << written;
    EXPECT_NE(written.find("\"m_TargetMethodName\":\"Go\"", first + 1), std::string::npos) << written;
    EXPECT_EQ(written.find("m_PersistentListeners"), std::string::npos) << written;
}
