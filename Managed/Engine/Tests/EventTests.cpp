#include <gtest/gtest.h>
#include <string>
#include "Managed/Engine/Events.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"

using namespace managedtests;
using namespace VexalEngine::Events;

namespace eventtests2
{
namespace FieldAttr = vexrt::FieldAttr;
namespace MethodAttr = vexrt::MethodAttr;
namespace TypeAttr = vexrt::TypeAttr;

#define VX_MEMBERS_Receiver(F, S, M, X) \
    F(int32_t, id, FieldAttr::Public) \
    M("Hidden", &Receiver::Hidden, MethodAttr::Private) \
    M("TakeInt", &Receiver::TakeInt, MethodAttr::Public) \
    M("TakeFloat", &Receiver::TakeFloat, MethodAttr::Public) \
    M("TakeObject", &Receiver::TakeObject, MethodAttr::Public) \
    M("TakeReceiver", &Receiver::TakeReceiver, MethodAttr::Public) \
    M("TakeEngineObject", &Receiver::TakeEngineObject, MethodAttr::Public)
class Receiver : public VexalEngine::Object
{
    VX_CLASS(Receiver, VexalEngine::Object, "Tests", "Receiver", "ManagedEngineTests.dll", TypeAttr::Public)
    void Hidden() { Journal().push_back("hidden " + std::to_string(id)); }
    void TakeInt(int32_t v) { Journal().push_back("int " + std::to_string(v)); }
    void TakeFloat(float v) { Journal().push_back("float " + std::to_string(v)); }
    void TakeObject(vexrt::Object*) { Journal().push_back("object"); }
    void TakeReceiver(Receiver* r) { Journal().push_back(r ? "receiver " + std::to_string(r->id) : "receiver null"); }
    void TakeEngineObject(VexalEngine::Object* o) { Journal().push_back(o ? "engine object" : "engine null"); }
};
#define VX_MEMBERS_DerivedReceiver(F, S, M, X)
class DerivedReceiver : public Receiver
{
    VX_CLASS(DerivedReceiver, Receiver, "Tests", "DerivedReceiver", "ManagedEngineTests.dll", TypeAttr::Public)
};
} // namespace eventtests2

namespace
{
using namespace eventtests2;

template <class R = Receiver>
R* Live(int32_t id)
{
    auto* r = vexrt::New<R>();
    r->id = id;
    r->m_CachedPtr = reinterpret_cast<void*>(0x20);
    return r;
}

SerializedEventCall* Serialized(VexalEngine::Object* target, const char* method, EventArgumentMode mode, int32_t state = 2)
{
    auto* call = NewCall<SerializedEventCall>();
    call->m_TargetObject = target;
    call->m_TargetMethodName = vexrt::NewStringUTF8(method);
    call->m_ArgumentMode = mode;
    call->m_State = EventCallState(state);
    return call;
}

template <class E>
void AddSerialized(E* event, SerializedEventCall* call)
{
    event->m_SerializedCalls->m_Entries->Add(call);
    event->OnAfterDeserialize();
}

void Tag(vexrt::Object* tag) { Journal().push_back(Utf8(static_cast<vexrt::String*>(tag))); }
void TagInt(vexrt::Object* tag, int32_t v) { Journal().push_back(Utf8(static_cast<vexrt::String*>(tag)) + std::to_string(v)); }

TEST(VexalEventTest, SerializedCallsRunBeforeRuntimeCallbacksInOrder)
{
    Journal().clear();
    auto* event = NewCall<VexalEvent<>>();
    event->Invoke(); // nothing yet
    EXPECT_EQ(TakeJournal(), "");
    event->AddCallback(VexalEventCallback<>::Create(vexrt::NewStringUTF8("X"), &Tag));
    // A private method on the base class is found, and FromEvent on the plain event takes none.
    AddSerialized(event, Serialized(Live<DerivedReceiver>(1), "Hidden", EventArgumentMode::FromEvent));
    AddSerialized(event, Serialized(Live(2), "Hidden", EventArgumentMode::NoArgument));
    event->AddCallback(VexalEventCallback<>::Create(vexrt::NewStringUTF8("Y"), &Tag));
    event->Invoke();
    EXPECT_EQ(TakeJournal(), "hidden 1; hidden 2; X; Y");
}

TEST(VexalEventTest, StatesModesAndTargetsDecideWhatIsBound)
{
    Journal().clear();
    struct Case
    {
        const char* method;
        int32_t mode;
        int32_t state;
        bool alive;
        const char* heard;
    };
    const Case cases[] = {
        {"Hidden", 1, 0, true, ""},
        {"Hidden", 1, 1, true, "hidden 5"},
        {"Hidden", 1, 7, true, "hidden 5"},
        {"Hidden", 7, 2, true, ""},
        {"Hidden", -1, 2, true, ""},
        {"Hidden", 1, 2, false, ""},
        {"Missing", 1, 2, true, ""},
        {"", 1, 2, true, ""},
        {"TakeInt", 3, 2, true, "int 0"},
        {"TakeObject", 3, 2, true, ""}, // not primitive: never bound to an int
    };
    for (const Case& c : cases)
    {
        auto* event = NewCall<VexalEvent<>>();
        Receiver* r = Live(5);
        if (!c.alive)
            r->m_CachedPtr = nullptr;
        AddSerialized(event, Serialized(r, c.method, EventArgumentMode(c.mode), c.state));
        EXPECT_EQ(RaisedBy([&] { event->Invoke(); }), nullptr) << c.method << " " << c.mode;
        EXPECT_EQ(TakeJournal(), c.heard) << c.method << " mode " << c.mode << " state " << c.state;
    }
}

TEST(VexalEventTest, BoundArgumentsAndTheEventsOwnArgument)
{
    Journal().clear();
    auto* ints = NewCall<VexalEvent<int32_t>>();
    auto* bound = Serialized(Live(1), "TakeInt", EventArgumentMode::IntArgument);
    bound->m_StoredArgument->m_IntValue = 7;
    AddSerialized(ints, bound);
    AddSerialized(ints, Serialized(Live(1), "TakeInt", EventArgumentMode::FromEvent));
    ints->Invoke(3);
    EXPECT_EQ(TakeJournal(), "int 7; int 3");

    // A float event with an int-bound call goes through the array and still passes its int.
    auto* floats = NewCall<VexalEvent<float>>();
    AddSerialized(floats, bound);
    AddSerialized(floats, Serialized(Live(1), "TakeFloat", EventArgumentMode::FromEvent));
    floats->Invoke(0.5f);
    EXPECT_EQ(TakeJournal(), "int 7; float 0.500000");
}

TEST(VexalEventTest, RebuildsAfterLoadingAndSkipsTargetsDestroyedLater)
{
    Journal().clear();
    auto* event = NewCall<VexalEvent<>>();
    Receiver* r = Live(4);
    AddSerialized(event, Serialized(r, "Hidden", EventArgumentMode::NoArgument));
    event->Invoke();
    event->m_SerializedCalls->m_Entries->get_Item(0)->m_TargetMethodName = vexrt::NewStringUTF8("Missing");
    event->Invoke(); // data changes take effect only after the next load
    EXPECT_EQ(TakeJournal(), "hidden 4; hidden 4");
    event->OnAfterDeserialize();
    event->Invoke();
    EXPECT_EQ(TakeJournal(), "");

    event->m_SerializedCalls->m_Entries->get_Item(0)->m_TargetMethodName = vexrt::NewStringUTF8("Hidden");
    event->OnAfterDeserialize();
    event->Invoke();
    r->m_CachedPtr = nullptr;
    event->Invoke();
    EXPECT_EQ(TakeJournal(), "hidden 4");
}

TEST(VexalEventTest, AFailedRebuildRunsNothingAndIsRetriedWhole)
{
    Journal().clear();
    auto* event = NewCall<VexalEvent<>>();
    auto* entries = event->m_SerializedCalls->m_Entries;
    entries->Add(Serialized(Live(6), "Hidden", EventArgumentMode::NoArgument));
    entries->Add(nullptr);
    event->OnAfterDeserialize();
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { event->Invoke(); })), "System.NullReferenceException");
    EXPECT_EQ(TakeJournal(), "");
    entries->set_Item(1, Serialized(Live(7), "Hidden", EventArgumentMode::NoArgument));
    event->Invoke(); // still dirty: rebuilt without the first attempt's call
    EXPECT_EQ(TakeJournal(), "hidden 6; hidden 7");
}

struct Reentry
{
    static inline VexalEvent<int32_t>* event = nullptr;
    static inline bool added = false;
};
void AddLate(vexrt::Object*, int32_t v)
{
    Journal().push_back("adder" + std::to_string(v));
    if (!Reentry::added)
    {
        Reentry::added = true;
        Reentry::event->AddCallback(VexalEventCallback<int32_t>::Create(vexrt::NewStringUTF8("late"), &TagInt));
    }
}

void AddAndReenter(vexrt::Object*, int32_t v)
{
    Journal().push_back("outer" + std::to_string(v));
    if (!Reentry::added)
    {
        Reentry::added = true;
        Reentry::event->AddCallback(VexalEventCallback<int32_t>::Create(vexrt::NewStringUTF8("late"), &TagInt));
        Reentry::event->Invoke(v + 1);
    }
}

TEST(VexalEventTest, AReentrantInvocationRebuildsTheSharedListInPlace)
{
    Journal().clear();
    auto* event = NewCall<VexalEvent<int32_t>>();
    vexrt::Handle<VexalEvent<int32_t>> keep(event);
    Reentry::event = event;
    Reentry::added = false;
    event->AddCallback(VexalEventCallback<int32_t>::Create(nullptr, &AddAndReenter));
    event->Invoke(1);
    // The outer walk goes on at index 1 of the rebuilt list.
    EXPECT_EQ(TakeJournal(), "outer1; outer2; late2; late1");
}

TEST(VexalEventTest, CallbacksAddedOrRemovedDuringAnInvocation)
{
    Journal().clear();
    auto* event = NewCall<VexalEvent<int32_t>>();
    vexrt::Handle<VexalEvent<int32_t>> keep(event);
    Reentry::event = event;
    Reentry::added = false;
    event->AddCallback(VexalEventCallback<int32_t>::Create(nullptr, &AddLate));
    event->Invoke(1);
    EXPECT_EQ(TakeJournal(), "adder1");
    event->Invoke(2);
    EXPECT_EQ(TakeJournal(), "adder2; late2");

    // Removal matches target and method, every entry added with them.
    vexrt::String* twice = vexrt::NewStringUTF8("t");
    auto* other = NewCall<VexalEvent<int32_t>>();
    other->AddCallback(VexalEventCallback<int32_t>::Create(twice, &TagInt));
    other->AddCallback(VexalEventCallback<int32_t>::Create(twice, &TagInt));
    other->AddCallback(VexalEventCallback<int32_t>::Create(vexrt::NewStringUTF8("k"), &TagInt));
    other->RemoveCallback(VexalEventCallback<int32_t>::Create(twice, &TagInt));
    other->Invoke(9);
    EXPECT_EQ(TakeJournal(), "k9");
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { other->RemoveCallback(nullptr); })), "System.NullReferenceException");
}

TEST(VexalEventTest, ErrorsFromACallEndTheInvocation)
{
    Journal().clear();
    auto* event = NewCall<VexalEvent<>>();
    event->AddCallback(VexalEventCallback<>::Create(nullptr, [](vexrt::Object*) { vexrt::Raise<vexrt::InvalidOperationException>("boom"); }));
    event->AddCallback(VexalEventCallback<>::Create(vexrt::NewStringUTF8("after"), &Tag));
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { event->Invoke(); })), "System.InvalidOperationException");
    EXPECT_EQ(TakeJournal(), "");
}

TEST(VexalEventTest, StoredObjectsBindByTheirDeclaredType)
{
    Journal().clear();
    auto* event = NewCall<VexalEvent<>>();
    auto objectCall = [](const char* method, const char* typeName, VexalEngine::Object* value) {
        auto* call = Serialized(Live(1), method, EventArgumentMode::ObjectArgument);
        call->m_StoredArgument->m_ObjectValueTypeName = typeName ? vexrt::NewStringUTF8(typeName) : nullptr;
        call->m_StoredArgument->m_ObjectValue = value;
        return call;
    };
    VexalEngine::Object* plainEngineObject = vexrt::New<VexalEngine::Object>();
    plainEngineObject->m_CachedPtr = reinterpret_cast<void*>(0x30);
    AddSerialized(event, objectCall("TakeReceiver", "Tests.Receiver", Live(8)));
    AddSerialized(event, objectCall("TakeReceiver", "Tests.Receiver", plainEngineObject));   // doesn't fit: null
    AddSerialized(event, objectCall("TakeEngineObject", "", plainEngineObject));             // no name: the engine base
    AddSerialized(event, objectCall("TakeReceiver", nullptr, Live(8)));                      // base type finds no such method
    AddSerialized(event, objectCall("TakeEngineObject", "System.Int32", plainEngineObject)); // a value type never binds
    event->Invoke();
    EXPECT_EQ(TakeJournal(), "receiver 8; receiver null; engine object");
}

TEST(VexalEventTest, TextNamesTheEventType)
{
    auto* event = NewCall<VexalEvent<int32_t>>();
    std::string text = Utf8(event->ToString());
    EXPECT_EQ(text, Utf8(event->vexrt::Object::ToString()) + " " + Utf8(vexrt::Type::FullName(event->GetClass())));
    EXPECT_NE(text.find("VexalEvent`1"), std::string::npos) << text;
}

TEST(SerializedEventArgumentTest, TypeNamesAreTidied)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Game.Door, Game, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null", "Game.Door, Game"},
        {"VexalEngine.Transform, VexalEngine", "VexalEngine.Transform, VexalEngine.CoreModule"},
        {"VexalEngine.Transform, VexalEngine, Version=0.0.0.0", "VexalEngine.Transform, VexalEngine.CoreModule"},
        {"Game.Door", "Game.Door"},
    };
    for (const auto& [stored, tidied] : cases)
    {
        auto* argument = NewCall<SerializedEventArgument>();
        argument->m_ObjectValueTypeName = vexrt::NewStringUTF8(stored);
        argument->OnAfterDeserialize();
        EXPECT_EQ(Utf8(argument->get_ObjectValueTypeName()), tidied);
    }
}
} // namespace
