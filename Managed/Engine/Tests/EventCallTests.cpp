#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include "Managed/Engine/Events.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"

using namespace managedtests;
using namespace VexalEngine::Events;

namespace eventtests
{
namespace FieldAttr = vexrt::FieldAttr;
namespace MethodAttr = vexrt::MethodAttr;
namespace TypeAttr = vexrt::TypeAttr;
std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}

#define VX_MEMBERS_Listener(F, S, M, X) \
    F(int32_t, id, FieldAttr::Public) \
    M("Ping", &Listener::Ping, MethodAttr::Public) \
    M("TakeFloat", &Listener::TakeFloat, MethodAttr::Public) \
    M("TakeInt", &Listener::TakeInt, MethodAttr::Public) \
    M("TakeString", &Listener::TakeString, MethodAttr::Public) \
    M("TakeTwo", &Listener::TakeTwo, MethodAttr::Public) \
    M("StaticPing", &Listener::StaticPing, MethodAttr::Public | MethodAttr::Static)
// An engine object whose native side a test can destroy.
class Listener : public VexalEngine::Object
{
    VX_CLASS(Listener, VexalEngine::Object, "Tests", "Listener", "ManagedEngineTests.dll", TypeAttr::Public)
    void Ping() { Heard().push_back("ping " + std::to_string(id)); }
    void TakeFloat(float f) { Heard().push_back("float " + std::to_string(f)); }
    void TakeInt(int32_t i) { Heard().push_back("int " + std::to_string(i)); }
    void TakeString(vexrt::String* s) { Heard().push_back(s ? "string " + Utf8(s) : "string null"); }
    void TakeTwo(int32_t i, vexrt::String* s) { Heard().push_back("two " + std::to_string(i) + " " + (s ? Utf8(s) : "null")); }
    static void StaticPing() { Heard().push_back("static"); }
};

#define VX_MEMBERS_PlainListener(F, S, M, X) M("Ping", &PlainListener::Ping, MethodAttr::Public)
class PlainListener : public vexrt::Object
{
    VX_CLASS(PlainListener, vexrt::Object, "Tests", "PlainListener", "ManagedEngineTests.dll", TypeAttr::Public)
    void Ping() { Heard().push_back("plain"); }
};
} // namespace eventtests

namespace
{
using namespace eventtests;
using ObjectArray = vexrt::ArrayOf<vexrt::Object*>;

std::string TakeHeard()
{
    std::string all;
    for (const auto& h : Heard())
        all += (all.empty() ? "" : "; ") + h;
    Heard().clear();
    return all;
}

class EventCallTest : public ::testing::Test
{
protected:
    void SetUp() override { Heard().clear(); }
    static Listener* Live(int32_t id)
    {
        auto* l = vexrt::New<Listener>();
        l->id = id;
        l->m_CachedPtr = reinterpret_cast<void*>(0x10);
        return l;
    }
    template <class C = Listener>
    static vexrt::RuntimeMethodInfo* Method(const char* name)
    {
        return vexrt::Type::GetMethod(vexrt::ClassOf<C>(), vexrt::NewStringUTF8(name), vexrt::BindingFlags::Public | vexrt::BindingFlags::Instance | vexrt::BindingFlags::Static);
    }
    static ObjectArray* Args(std::initializer_list<vexrt::Object*> items)
    {
        auto* array = ObjectArray::New(int32_t(items.size()));
        int32_t i = 0;
        for (auto* o : items)
            (*array)[i++] = o;
        return array;
    }
};

TEST_F(EventCallTest, ConstructionChecksTargetThenMethod)
{
    auto* call = vexrt::New<EventListenerCall<>>();
    auto* nullBoth = RaisedBy([&] { call->Ctor(nullptr, nullptr); });
    ASSERT_NE(nullBoth, nullptr);
    EXPECT_EQ(ClassNameOf(nullBoth), "System.ArgumentNullException");
    EXPECT_EQ(Utf8(static_cast<vexrt::ArgumentException*>(nullBoth)->get_ParamName()), "target");
    auto* nullMethod = RaisedBy([&] { call->Ctor(Live(1), nullptr); });
    ASSERT_NE(nullMethod, nullptr);
    EXPECT_EQ(Utf8(static_cast<vexrt::ArgumentException*>(nullMethod)->get_ParamName()), "method");
    // A method whose parameters don't fit the call is refused, not invoked later.
    auto* wrongShape = RaisedBy([&] { vexrt::New<EventListenerCall<int32_t>>()->Ctor(Live(1), Method("TakeFloat")); });
    ASSERT_NE(wrongShape, nullptr);
    EXPECT_EQ(ClassNameOf(wrongShape), "System.ArgumentException");
}

TEST_F(EventCallTest, DestroyedEngineTargetsStopRunningOthersAlwaysRun)
{
    Listener* target = Live(1);
    auto* call = NewCall<EventListenerCall<>>(static_cast<vexrt::Object*>(target), Method("Ping"));
    call->Invoke();
    call->Invoke(static_cast<ObjectArray*>(nullptr)); // the array is never looked at
    call->Invoke(Args({nullptr, nullptr, nullptr}));
    EXPECT_EQ(TakeHeard(), "ping 1; ping 1; ping 1");
    target->m_CachedPtr = nullptr;
    call->Invoke();
    call->Invoke(Args({}));
    EXPECT_EQ(TakeHeard(), "");

    auto* plain = NewCall<EventListenerCall<>>(static_cast<vexrt::Object*>(vexrt::New<PlainListener>()), Method<PlainListener>("Ping"));
    plain->Invoke();
    auto* code = NewCall<EventListenerCall<>>(VexalEventCallback<>::Create(nullptr, [](vexrt::Object*) { Heard().push_back("static code"); }));
    code->Invoke();
    EXPECT_EQ(TakeHeard(), "plain; static code");
}

TEST_F(EventCallTest, ArrayFormChecksCountThenTypesThenLiveness)
{
    Listener* target = Live(2);
    auto* floats = NewCall<EventListenerCall<float>>(static_cast<vexrt::Object*>(target), Method("TakeFloat"));
    auto* strings = NewCall<EventListenerCall<vexrt::String*>>(static_cast<vexrt::Object*>(target), Method("TakeString"));
    auto* two = NewCall<EventListenerCall<int32_t, vexrt::String*>>(static_cast<vexrt::Object*>(target), Method("TakeTwo"));

    floats->Invoke(Args({vexrt::Box(1.5f)}));
    strings->Invoke(Args({nullptr}));
    two->Invoke(Args({vexrt::Box(int32_t(4)), vexrt::NewStringUTF8("x")}));
    floats->Invoke(0.25f);
    EXPECT_EQ(TakeHeard(), "float 1.500000; string null; two 4 x; float 0.250000");

    struct Case
    {
        const char* what;
        std::function<void()> call;
        const char* raised;
    };
    const Case cases[] = {
        {"null for a value parameter", [&] { floats->Invoke(Args({nullptr})); }, "System.NullReferenceException"},
        {"count before types", [&] { two->Invoke(Args({vexrt::NewStringUTF8("not an int")})); }, "System.ArgumentException"},
        {"wrong element type", [&] { floats->Invoke(Args({vexrt::Box(int32_t(1))})); }, "System.ArgumentException"},
        {"second element's type", [&] { two->Invoke(Args({vexrt::Box(int32_t(1)), vexrt::Box(2.0f)})); }, "System.ArgumentException"},
        {"null array", [&] { floats->Invoke(static_cast<ObjectArray*>(nullptr)); }, "System.ArgumentException"},
    };
    for (const Case& c : cases)
    {
        auto* raised = RaisedBy(c.call);
        ASSERT_NE(raised, nullptr) << c.what;
        EXPECT_EQ(ClassNameOf(raised), c.raised) << c.what;
    }
    // The length message is one text whatever the count.
    EXPECT_EQ(MessageOf(RaisedBy([&] { two->Invoke(Args({})); })), MessageOf(RaisedBy([&] { floats->Invoke(Args({})); })));
    EXPECT_EQ(TakeHeard(), "");

    target->m_CachedPtr = nullptr;
    EXPECT_EQ(RaisedBy([&] { floats->Invoke(Args({nullptr})); }), nullptr); // dead: quiet
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { floats->Invoke(Args({vexrt::NewStringUTF8("s")})); })), "System.ArgumentException");
    EXPECT_EQ(TakeHeard(), "");
}

TEST_F(EventCallTest, BoundArgumentAlwaysPassesItsValue)
{
    auto* call = NewCall<BoundArgumentCall<int32_t>>(static_cast<vexrt::Object*>(Live(3)), Method("TakeInt"), int32_t(5));
    call->Invoke(int32_t(9));
    static_cast<EventListenerCall<int32_t>*>(call)->Invoke(int32_t(9)); // through the virtual slot too
    call->Invoke(Args({}));
    static_cast<EventCall*>(call)->Invoke(Args({vexrt::NewStringUTF8("ignored"), nullptr}));
    EXPECT_EQ(TakeHeard(), "int 5; int 5; int 5; int 5");
}

TEST_F(EventCallTest, MatchesByTargetReferenceAndMethod)
{
    Listener* a = Live(1);
    Listener* b = Live(1); // equal in every field, another reference
    auto* call = NewCall<EventListenerCall<>>(static_cast<vexrt::Object*>(a), Method("Ping"));
    EXPECT_TRUE(call->Matches(a, DelegateHelpers::MethodIdentity(Method("Ping"))));
    EXPECT_FALSE(call->Matches(b, DelegateHelpers::MethodIdentity(Method("Ping"))));
    EXPECT_FALSE(call->Matches(a, DelegateHelpers::MethodIdentity(Method("StaticPing"))));

    auto* empty = vexrt::New<EventListenerCall<>>();
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { empty->Matches(a, nullptr); })), "System.NullReferenceException");
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { empty->Invoke(); })), "System.NullReferenceException");
}

TEST_F(EventCallTest, AttachDetachCombineInOrder)
{
    auto make = [](const char* name) {
        return VexalEventCallback<int32_t>::Create(vexrt::NewStringUTF8(name), [](vexrt::Object* t, int32_t v) {
            Heard().push_back(Utf8(static_cast<vexrt::String*>(t)) + std::to_string(v));
        });
    };
    auto* first = make("a");
    auto* second = make("b");
    auto* call = NewCall<EventListenerCall<int32_t>>(first);
    call->AttachCallback(second);
    call->Invoke(int32_t(1));
    call->DetachCallback(first);
    call->Invoke(int32_t(2));
    EXPECT_EQ(TakeHeard(), "a1; b1; b2");
}

TEST_F(EventCallTest, ConcurrentAttachesAllLand)
{
    auto* call = vexrt::New<EventListenerCall<>>();
    vexrt::Handle<EventListenerCall<>> keep(call);
    constexpr int kPerThread = 200;
    auto attachMany = [call] {
        vexrt::ThreadAttachScope attached;
        for (int i = 0; i < kPerThread; ++i)
            call->AttachCallback(VexalEventCallback<>::Create(nullptr, [](vexrt::Object*) { Heard().push_back("x"); }));
    };
    std::thread one(attachMany), two(attachMany);
    one.join();
    two.join();
    EXPECT_EQ(call->m_Callback->InvocationCount(), 2 * kPerThread);
}
} // namespace
