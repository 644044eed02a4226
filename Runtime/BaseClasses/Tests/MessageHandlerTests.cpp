#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

namespace
{
TEST(EngineMessages, SupportedMaskMessagesComeFirstInNameOrder)
{
    EngineMessageRegistry& messages = GetEngineMessageRegistry();
    ASSERT_EQ(messages.GetMessageCount(), 62);
    EXPECT_EQ(messages.GetSupportedMaskMessageCount(), 11);
    const char* expected[] = {"OnAnimatorIK", "OnAnimatorMove", "OnCollisionEnter", "OnCollisionEnter2D", "OnCollisionExit",
                              "OnCollisionExit2D", "OnCollisionStay", "OnCollisionStay2D", "OnDidVelocityChange", "OnTriggerStay",
                              "OnWillRenderObject", "ForceRecreateCollider"};
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_STREQ(GetEngineMessageByIndex(i).name, expected[i]) << i;
    EXPECT_EQ(kAnimatorIK.messageIndex, 0);
    EXPECT_EQ(kForceRecreateCollider.messageIndex, 11);
    EXPECT_STREQ(kTerrainChanged.scriptingParameterClassName, "TerrainChangedFlags");
    EXPECT_EQ(kTriggerEnter2D.parameterType, &TypeRecords::Collider2D);
    // "kOnTilemap..." sort after every "On..." name (byte order: 'k' > 'O').
    EXPECT_STREQ(GetEngineMessageByIndex(61).name, "kOnTilemapTilePreChange");
}

TEST(EngineMessages, ConflictingDeclarationsAreReportedAndAllKept)
{
    EngineMessageRegistry local;
    EngineMessage first(local, "OnThing", 1, &MessageParameterTypes::Int, nullptr);
    EngineMessage second(local, "OnThing", 9, &MessageParameterTypes::Float, nullptr);
    EngineMessage other(local, "OnAlpha", 0, nullptr, nullptr);
    LogCapture log;
    local.RegisterAllMessages();
    EXPECT_EQ(log.Count("There are conflicting definitions of the message: OnThing. The parameter of one message has to be the same across all definitions of that message."), 1);
    EXPECT_EQ(log.Count("There are conflicting options of the message: OnThing"), 1);
    EXPECT_EQ(local.GetMessageCount(), 3);
    EXPECT_EQ(second.messageIndex, 0); // option 8 first
    EXPECT_EQ(other.messageIndex, 1);
    EXPECT_EQ(first.messageIndex, 2);

    // One report per differing field: here the parameter type and the scripting class.
    EngineMessageRegistry both;
    EngineMessage plain(both, "OnOther", 0, &MessageParameterTypes::Int, nullptr);
    EngineMessage typed(both, "OnOther", 0, &MessageParameterTypes::Float, "Single");
    EngineMessage sameType(both, "OnOther", 0, &MessageParameterTypes::Int, "Int32");
    log.lines.clear();
    both.RegisterAllMessages();
    EXPECT_EQ(log.Count("There are conflicting definitions of the message: OnOther."), 3);
    EXPECT_EQ(log.Count("conflicting options"), 0);
}

// A small class tree of its own: Root <- Base <- Derived, Root <- Script.
struct LocalMessageWorld
{
    TypeRegistry types{kMemBaseObject};
    EngineMessageRegistry messages;
    RuntimeTypeInfo root, base, derived, script;
    EngineMessage enter{messages, "OnEnter", 1, &MessageParameterTypes::Collision2D, nullptr};
    EngineMessage engineOnly{messages, "OnEngineOnly", 0, nullptr, nullptr};
    EngineMessage scriptOnly{messages, "OnScript", 1, nullptr, nullptr};
    EngineMessage typed{messages, "OnTyped", 0, nullptr, nullptr};
    MessageHandlerTable table{&types, messages};

    LocalMessageWorld()
    {
        Register(root, "Root", 1, nullptr);
        Register(base, "Base", 2, &root);
        Register(derived, "Derived", 3, &base);
        Register(script, "Script", 4, &root);
        types.AssignTypeIndices(nullptr);
        table.Initialize(&root);
    }
    void Register(RuntimeTypeInfo& record, const char* name, int32_t id, const RuntimeTypeInfo* parent)
    {
        TypeRegistrationDesc desc;
        desc.init.className = name;
        desc.init.persistentTypeID = id;
        desc.init.base = parent;
        desc.type = &record;
        types.RegisterType(desc);
    }
};

std::vector<std::string>* s_Calls;
void BaseHandler(void*, int32_t, MessageData&) { s_Calls->push_back("base"); }
void DerivedHandler(void*, int32_t, MessageData&) { s_Calls->push_back("derived"); }
void ScriptDispatch(void*, int32_t index, MessageData&) { s_Calls->push_back("script" + std::to_string(index)); }
bool ScriptQuery(void*, int32_t) { return true; }

TEST(MessageHandlerTable, HandlersAreInheritedOverriddenAndTypeChecked)
{
    std::vector<std::string> calls;
    s_Calls = &calls;
    LocalMessageWorld w;
    w.table.RegisterHandler(&w.base, w.enter, &BaseHandler, &MessageParameterTypes::Collision2D);
    w.table.RegisterHandler(&w.base, w.engineOnly, &BaseHandler, nullptr);
    w.table.RegisterHandler(&w.derived, w.engineOnly, &DerivedHandler, nullptr);
    w.table.RegisterHandler(&w.derived, w.typed, &BaseHandler, &MessageParameterTypes::Int); // wrong type
    w.table.SetScriptHandlers(&w.script, &ScriptDispatch, &ScriptQuery);
    LogCapture log;
    w.table.Build();

    EXPECT_EQ(w.derived.runtimeTypeIndex, 2u);
    EXPECT_EQ(log.Count("The message: OnTyped in the class with type index: 2 uses a parameter type that is different from the message's parameter type: int != null."), 1);
    EXPECT_EQ(log.Count("uses a parameter type"), 1);
    EXPECT_FALSE(w.table.HasHandler(w.derived.runtimeTypeIndex, w.typed.messageIndex));

    EXPECT_TRUE(w.table.HasHandler(w.derived.runtimeTypeIndex, w.enter.messageIndex)); // inherited
    MessageData data;
    w.table.HandleMessage(w.derived.runtimeTypeIndex, nullptr, w.enter.messageIndex, data);
    w.table.HandleMessage(w.derived.runtimeTypeIndex, nullptr, w.engineOnly.messageIndex, data);
    w.table.HandleMessage(w.base.runtimeTypeIndex, nullptr, w.engineOnly.messageIndex, data);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "base");
    EXPECT_EQ(calls[1], "derived");
    EXPECT_EQ(calls[2], "base");

    // Script behaviours get option-1 messages only.
    EXPECT_TRUE(w.table.HasHandler(w.script.runtimeTypeIndex, w.enter.messageIndex));
    EXPECT_TRUE(w.table.HasHandler(w.script.runtimeTypeIndex, w.scriptOnly.messageIndex));
    EXPECT_FALSE(w.table.HasHandler(w.script.runtimeTypeIndex, w.engineOnly.messageIndex));
    EXPECT_TRUE(w.table.WillHandleMessage(w.script.runtimeTypeIndex, nullptr, w.scriptOnly));
    EXPECT_FALSE(w.table.WillHandleMessage(w.script.runtimeTypeIndex, nullptr, w.engineOnly));
    EXPECT_TRUE(w.table.WillHandleMessage(w.derived.runtimeTypeIndex, nullptr, w.engineOnly));
    EXPECT_FALSE(w.table.WillHandleMessage(w.root.runtimeTypeIndex, nullptr, w.enter));

    w.table.Cleanup();
    EXPECT_FALSE(w.table.HasHandler(w.derived.runtimeTypeIndex, w.enter.messageIndex));
}

TEST(MessageHandlerTable, AHandlerOfTheWrongParameterClassIsNeverCalled)
{
    std::vector<std::string> calls;
    s_Calls = &calls;
    LocalMessageWorld w;
    w.table.RegisterHandler(&w.base, w.enter, &BaseHandler, &MessageParameterTypes::Collision); // message takes Collision2D
    LogCapture log;
    w.table.Build();
    // The class and the subclass that inherits the handler are both reported and disabled.
    EXPECT_EQ(log.Count("uses a parameter type that is different from the message's parameter type: Collision != Collision2D."), 2);
    EXPECT_FALSE(w.table.HasHandler(w.base.runtimeTypeIndex, w.enter.messageIndex));
    EXPECT_FALSE(w.table.HasHandler(w.derived.runtimeTypeIndex, w.enter.messageIndex));
}

int s_ThingMessages;
void CountThingMessage(void* receiver, int32_t index, MessageData& data)
{
    EXPECT_EQ(index, kLayersChanged.messageIndex);
    EXPECT_EQ(data.intValue, 5);
    ++s_ThingMessages;
}

TEST(MessageHandlerTable, SendMessageAnyCallsOnlyClassesThatHandleTheMessage)
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(TestThing::GetTypeStatic(), kLayersChanged, &CountThingMessage, nullptr);
    table.Build();
    TestThing* thing = CreateObjectFromCode<TestThing>();
    TestCircle* circle = CreateObjectFromCode<TestCircle>();
    MessageData data = MessageData::Int(5);
    s_ThingMessages = 0;
    SendMessageAny(*thing, kLayersChanged, data);
    SendMessageAny(*circle, kLayersChanged, data);
    SendMessageAny(*thing, kDidModifyMesh, data);
    EXPECT_EQ(s_ThingMessages, 1);
    DeleteObjectInternal(thing);
    DeleteObjectInternal(circle);
}
}
