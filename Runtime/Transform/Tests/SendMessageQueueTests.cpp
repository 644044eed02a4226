#include <cstdarg>
#include <cstdio>
#include <functional>
#include "Runtime/BaseClasses/SendMessageQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include <optional>
#include "Runtime/Logging/LogHooks.h"

namespace
{
std::vector<std::string>* s_Console = nullptr;
bool CaptureConsole(int, const char* format, va_list args)
{
    char buffer[512];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    if (s_Console)
        s_Console->push_back(buffer);
    return false;
}

// Managed values as tagged records the test can inspect.
struct Value
{
    std::string kind;
    std::vector<Value*> elements;
};

struct FakeScripting : ISendMessageScripting
{
    FakeScripting() : installed(gSendMessageScripting, this) {}
    ~FakeScripting() override
    {
        for (Value* v : values)
            delete v;
    }
    Value* New(const char* kind)
    {
        values.push_back(new Value{kind, {}});
        return values.back();
    }
    ScriptingObjectPtr NewInt(int32_t v) override { return New(("int" + std::to_string(v)).c_str()); }
    ScriptingObjectPtr NewFloat(float) override { return New("float"); }
    ScriptingObjectPtr NewString(const char* s, size_t n) override { return New(std::string(s, n).c_str()); }
    ScriptingObjectPtr NewObjectArray(size_t n) override
    {
        Value* v = New("array");
        v->elements.resize(n);
        return v;
    }
    void SetArrayElement(ScriptingObjectPtr a, size_t i, ScriptingObjectPtr e) override { static_cast<Value*>(a)->elements[i] = static_cast<Value*>(e); }
    bool SendMessage(GameObject& go, const char* method, ScriptingObjectPtr arg) override
    {
        calls.push_back(std::string(go.GetName()) + "." + method);
        args.push_back(static_cast<Value*>(arg));
        if (onSend)
            onSend();
        return std::string(method) != "Missing";
    }
    std::vector<Value*> values;
    ScopedSlotInstall<ISendMessageScripting> installed;
    std::vector<std::string> calls;
    std::vector<Value*> args;
    std::function<void()> onSend;
};

class SendMessageQueueTest : public TransformTest
{
protected:
    void SetUp() override
    {
        TransformTest::SetUp();
        s_Console = &console;
        consoleHook.emplace(gConsoleOutputHook, &CaptureConsole);
    }
    void TearDown() override
    {
        consoleHook.reset();
        s_Console = nullptr;
        TransformTest::TearDown();
    }
    std::vector<std::string> console;
    std::optional<ScopedSlotInstall<ConsoleOutputHook>> consoleHook;
    FakeScripting scripting;
};

TEST_F(SendMessageQueueTest, DeliversByPathAndReportsMissingTargets)
{
    Transform& root = MakeNamed("Player");
    MakeNamed("Hidden", &root, false);
    SendMessageQueue& queue = GetSendMessageQueue();
    queue.Post("Player", "Jump", MessageValue::Int(3));
    queue.Post("Nobody", "Jump", MessageValue::Float(1));
    queue.Post("Player/Hidden", "Jump", MessageValue());
    queue.Post("/Player", "Missing", MessageValue::String("hi", 2));
    // A script posting during delivery takes the queue's lock again.
    scripting.onSend = [&] {
        scripting.onSend = nullptr;
        queue.Post("Player", "Later", MessageValue());
    };
    DeliverQueuedSendMessages();
    EXPECT_EQ(scripting.calls, (std::vector<std::string>{"Player.Jump", "Player.Missing", "Player.Later"}));
    EXPECT_EQ(scripting.args[0]->kind, "int3");
    EXPECT_EQ(scripting.args[1]->kind, "hi");
    EXPECT_EQ(console, (std::vector<std::string>{"SendMessage: object Nobody not found!\n", "SendMessage: object Player/Hidden not found!\n",
                                                 "SendMessage: object /Player does not have receiver for function Missing!\n"}));
    EXPECT_EQ(queue.GetCount(), 0u);
}

TEST_F(SendMessageQueueTest, NestingDeeperThanTenLevelsBecomesNull)
{
    MakeNamed("Target");
    MessageValue v = MessageValue::Int(7);
    for (int level = 0; level < 11; ++level) // twelve levels in all
    {
        MessageValueArray one;
        one.push_back(static_cast<MessageValue&&>(v));
        v = MessageValue::Array(static_cast<MessageValueArray&&>(one));
    }
    GetSendMessageQueue().Post("Target", "Take", static_cast<MessageValue&&>(v));
    DeliverQueuedSendMessages();
    ASSERT_EQ(scripting.args.size(), 1u);
    Value* at = scripting.args[0];
    for (int level = 1; level < 10; ++level)
    {
        ASSERT_NE(at, nullptr) << level;
        EXPECT_EQ(at->kind, "array");
        at = at->elements[0];
    }
    ASSERT_NE(at, nullptr);              // level 10 still converts
    EXPECT_EQ(at->elements[0], nullptr); // level 11 is null
}
}
