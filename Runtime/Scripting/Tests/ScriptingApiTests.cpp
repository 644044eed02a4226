#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <thread>
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingExceptionLogging.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"

namespace
{
using namespace fakeengine;

ScriptingClassPtr K(vexrt::Class* k) { return reinterpret_cast<ScriptingClassPtr>(k); }

ScriptingStringPtr MakeString(const std::u16string& units)
{
    return reinterpret_cast<ScriptingStringPtr>(vexrt::NewString(units.data(), int32_t(units.size())));
}

TEST(ScriptingStrings, ConvertNullShortAndLongStringsAlike)
{
    core::string empty = ScriptingStringToCoreString(nullptr);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(ICallString{nullptr}.Length(), 0);

    // 497 'a' + a surrogate pair = 499 units (stack buffer); one more unit crosses to the heap.
    std::u16string units(497, u'a');
    units += u"\U0001F600";
    std::string expected(497, 'a');
    expected += "\xF0\x9F\x98\x80";
    EXPECT_EQ(std::string(ScriptingStringToCoreString(MakeString(units)).c_str()), expected);
    units += u"\u00e9";
    expected += "\xC3\xA9";
    core::string longer = ScriptingStringToUTF8(MakeString(units));
    EXPECT_EQ(std::string(longer.c_str(), longer.size()), expected);

    ScriptingStringPtr round = ScriptingStringNew("h\xC3\xA9llo!", 6);
    EXPECT_EQ(ScriptingStringGetLength(round), 5);
    EXPECT_EQ(std::string(ICallString{round}.ToUTF8().c_str()), "h\xC3\xA9llo");
}

TEST(ScriptingGCHandles, RecordsFollowTheirWeakness)
{
    ScriptingGCHandle record;
    ScriptingGCHandleAcquire(record, nullptr, kGCHandleStrong);
    EXPECT_EQ(record.handle, -1);
    EXPECT_EQ(record.weakness, kGCHandleStrong);
    EXPECT_EQ(ScriptingGCHandleResolve(record), nullptr);

    ScriptingObjectPtr object = ScriptingObjectNew(K(ClassOf<Outer>()));
    ScriptingGCHandleAcquireStrong(record, object);
    EXPECT_NE(record.handle, -1);
    EXPECT_EQ(record.object, object);
    EXPECT_EQ(ScriptingGCHandleResolve(record), object);
    ScriptingGCHandleReleaseAndClear(record);
    EXPECT_EQ(record.handle, -1);
    EXPECT_EQ(record.weakness, kGCHandleReleased);
    EXPECT_EQ(record.object, nullptr);

    ScriptingGCHandleAcquireWeak(record, object);
    EXPECT_EQ(record.object, nullptr); // weak targets are always asked of the runtime
    EXPECT_EQ(ScriptingGCHandleResolve(record), object);
    uint32_t live = vexrt::LiveHandleCount();
    ScriptingGCHandleReleaseAndClear(record);
    EXPECT_EQ(vexrt::LiveHandleCount(), live - 1);
    ScriptingGCHandleReleaseAndClear(record); // no handle: nothing freed
    EXPECT_EQ(vexrt::LiveHandleCount(), live - 1);
}

TEST(ScriptingClasses, QueriesAnswerFromMetadata)
{
    ScriptingClassPtr calc = K(ClassOf<Calculator>());
    EXPECT_STREQ(ScriptingClassGetNamespace(K(ClassOf<Outer>())), "Game");
    EXPECT_EQ(ScriptingClassGetParent(K(ClassOf<FancyCalculator>())), calc);
    EXPECT_EQ(ScriptingClassGetDeclaringType(K(ClassOf<OuterInner>())), K(ClassOf<Outer>()));
    EXPECT_STREQ(ScriptingClassGetAssemblyName(calc), "Game");
    ScriptingMethodPtr add = GetScriptingMethodByName(calc, "Add", 2);
    ASSERT_NE(add, nullptr);
    EXPECT_NE(ScriptingMethodGetParamType(add, 1), nullptr);
    EXPECT_EQ(ScriptingMethodGetParamType(add, 2), nullptr);
    EXPECT_EQ(GetScriptingArraySize(nullptr), 0);
    ScriptingFieldPtr bias = ScriptingClassGetFieldByName(K(ClassOf<FancyCalculator>()), "bias");
    ASSERT_NE(bias, nullptr);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof" // a described class: its fields keep their offsets
    EXPECT_EQ(ScriptingFieldGetOffset(bias), offsetof(Calculator, bias));
#pragma GCC diagnostic pop
}

TEST(ScriptingExceptions, MessagesAreCutAtAWholeCharacter)
{
    std::string longText(6000, 'x');
    ScriptingExceptionPtr cut = Scripting::CreateArgumentException("%s", longText.c_str());
    EXPECT_EQ(ScriptingExceptionGetMessage(cut).size(), 5119u);
    EXPECT_STREQ(ScriptingClassGetName(ScriptingObjectGetClass(cut)), "ArgumentException");

    // A two-byte character straddling the cut is dropped whole; one that ends at it is kept.
    std::string straddle(5118, 'a');
    straddle += "\xC3\xA9";
    EXPECT_EQ(ScriptingExceptionGetMessage(Scripting::CreateInvalidOperationException("%s", straddle.c_str())).size(), 5118u);
    std::string fits(5117, 'a');
    fits += "\xC3\xA9tail";
    EXPECT_EQ(ScriptingExceptionGetMessage(Scripting::CreateInvalidOperationException("%s", fits.c_str())).size(), 5119u);
    std::string four(5116, 'a');
    four += "\xF0\x9F\x98\x80";
    EXPECT_EQ(ScriptingExceptionGetMessage(Scripting::CreateOutOfRangeException("%s", four.c_str())).size(), 5116u);

    auto* nullName = reinterpret_cast<vexrt::ArgumentException*>(Scripting::CreateArgumentNullException(nullptr));
    EXPECT_EQ(nullName->_paramName, nullptr);
    auto* named = reinterpret_cast<vexrt::ArgumentException*>(Scripting::CreateArgumentNullException("obj"));
    EXPECT_TRUE(vexrt::StringEquals(named->_paramName, "obj"));
}

TEST(ScriptingExceptions, VexalExceptionComesFromTheCoreModule)
{
    GetTestMonoManager();
    ScriptingExceptionPtr e = Scripting::CreateVexalException("bad %d", 7);
    EXPECT_EQ(ScriptingObjectGetClass(e), K(ClassOf<VexalException>()));
    EXPECT_EQ(std::string(ScriptingExceptionGetMessage(e).c_str()), "bad 7");
}

TEST(ScriptingThreads, AttachScopeKeepsTheThreadUntilItExits)
{
    bool attachedBefore = true, attachedAfterScope = false, allocated = false;
    std::thread worker([&] {
        attachedBefore = ScriptingThreadIsAttached();
        {
            ScriptingThreadAttachScope scope(GetScriptingDomain());
            allocated = ScriptingObjectNew(K(ClassOf<Outer>())) != nullptr;
        }
        attachedAfterScope = ScriptingThreadIsAttached();
    });
    worker.join();
    EXPECT_FALSE(attachedBefore);
    EXPECT_TRUE(allocated);
    EXPECT_TRUE(attachedAfterScope);
    // A collection after the thread is gone must not wait on or signal it.
    ScriptingGCCollect();
    EXPECT_TRUE(ScriptingThreadIsAttached()); // the main thread
}

TEST(ScriptingArguments, ThirteenthArgumentIsRefused)
{
    ScriptLogCapture log;
    ScriptingInvocation call(GetScriptingMethodByName(K(ClassOf<Calculator>()), "Sum12", 12));
    for (int i = 1; i <= 12; ++i)
        call.arguments.AddInt(i);
    call.arguments.AddInt(1000);
    call.arguments.AddString("ignored");
    EXPECT_EQ(call.arguments.count, 12);
    EXPECT_EQ(log.Count("at most 12"), 2);
    EXPECT_EQ(call.InvokeInt(nullptr), 78);
}

TEST(ScriptingArguments, CopiesOwnTheirValuesButShareCallerStorage)
{
    int32_t callerStruct = 5;
    ScriptingObjectPtr out = nullptr;
    ScriptingArguments copy;
    {
        ScriptingArguments source;
        source.AddInt(41);
        source.AddBoolean(true);
        source.AddStruct(&callerStruct);
        source.AddOutObject(&out);
        source.AddDouble(2.5);
        reinterpret_cast<uint8_t*>(&source.values[1])[0] = 7; // a non-canonical bool byte
        copy = source;
        source.values[0] = 0;
    }
    ASSERT_EQ(copy.count, 5);
    EXPECT_EQ(copy.arguments[0], &copy.values[0]);
    EXPECT_EQ(*static_cast<int32_t*>(copy.arguments[0]), 41);
    EXPECT_EQ(*static_cast<uint8_t*>(copy.arguments[1]), 0);
    EXPECT_EQ(copy.arguments[2], &callerStruct);
    EXPECT_EQ(copy.arguments[3], &out);
    EXPECT_EQ(*static_cast<double*>(copy.arguments[4]), 2.5);
    EXPECT_EQ(copy.kinds[4], kScriptingArgDouble);
}

TEST(ScriptingInvocations, CallAndReadResults)
{
    ScriptingObjectPtr calc = ScriptingObjectNewConstructedLogged(K(ClassOf<Calculator>()));
    ScriptingInvocation add(calc, "Add");
    add.arguments.AddInt(2);
    add.arguments.AddInt(3);
    EXPECT_EQ(add.InvokeInt(nullptr), 105);

    ScriptingInvocation positive(calc, "IsPositive");
    positive.arguments.AddInt(-1);
    EXPECT_FALSE(positive.InvokeBool(nullptr));

    ScriptingInvocation describe(K(ClassOf<Calculator>()), "Describe");
    describe.arguments.AddBoolean(true);
    describe.arguments.AddDouble(1.25);
    describe.arguments.AddInt64(int64_t(1) << 40);
    describe.arguments.AddString("h\xC3\xA9");
    EXPECT_EQ(std::string(ScriptingStringToCoreString(describe.InvokeString(nullptr)).c_str()), "1 1.25 1099511627776 h\xC3\xA9");
}

#define VX_MEMBERS_Triple(F, S, M, X) \
    F(int32_t, a, vexrt::FieldAttr::Public) \
    F(int32_t, b, vexrt::FieldAttr::Public) \
    F(int32_t, c, vexrt::FieldAttr::Public)
struct Triple
{
    VX_STRUCT(Triple, "Tests", "Triple", "Results.dll", vexrt::TypeAttr::Public)
};

#define VX_MEMBERS_Results(F, S, M, X) \
    M("Yes", &Results::Yes, vexrt::MethodAttr::Public) \
    M("Seven", &Results::Seven, vexrt::MethodAttr::Public) \
    M("Nothing", &Results::Nothing, vexrt::MethodAttr::Public) \
    M("BoxedSeven", &Results::BoxedSeven, vexrt::MethodAttr::Public) \
    M("Wide", &Results::Wide, vexrt::MethodAttr::Public)
class Results : public vexrt::Object
{
    VX_CLASS(Results, vexrt::Object, "Tests", "Results", "Results.dll", vexrt::TypeAttr::Public)
    static bool Yes() { return true; }
    static int32_t Seven() { return 7; }
    static void Nothing() {}
    static vexrt::Object* BoxedSeven() { return vexrt::Box(int32_t(7)); }
    static Triple Wide() { return Triple{9, 8, 7}; }
};

TEST(ScriptingInvocations, ValueResultsAreReadInPlaceWithoutAllocating)
{
    ScriptingObjectPtr calc = ScriptingObjectNewConstructedLogged(K(ClassOf<Calculator>()));
    uint64_t before = vexrt::ThreadAllocationCount();
    ScriptingInvocation add(calc, "Add");
    add.arguments.AddInt(2);
    add.arguments.AddInt(3);
    EXPECT_EQ(add.InvokeInt(nullptr), 105);
    ScriptingInvocation positive(calc, "IsPositive");
    positive.arguments.AddInt(4);
    EXPECT_TRUE(positive.InvokeBool(nullptr));
    ScriptingInvocation reset(calc, "Reset");
    EXPECT_EQ(reset.InvokeInt(nullptr), 0);
    EXPECT_EQ(vexrt::ThreadAllocationCount(), before);

    // A narrower value reads zero-extended; a reference result, or a value wider than the
    // room, is read through its box as before.
    struct Case
    {
        const char* method;
        int32_t answer;
        uint64_t allocations;
    } cases[] = {
        {"Yes", 1, 0},
        {"Seven", 7, 0},
        {"Nothing", 0, 0},
        {"BoxedSeven", 7, 1},
        {"Wide", 9, 1},
    };
    for (const Case& c : cases)
    {
        ScriptingInvocation call(K(ClassOf<Results>()), c.method);
        ASSERT_NE(call.method, nullptr) << c.method;
        uint64_t start = vexrt::ThreadAllocationCount();
        ScriptingExceptionPtr exception = reinterpret_cast<ScriptingExceptionPtr>(1);
        EXPECT_EQ(call.InvokeInt(&exception), c.answer) << c.method;
        EXPECT_EQ(exception, nullptr) << c.method;
        EXPECT_EQ(vexrt::ThreadAllocationCount() - start, c.allocations) << c.method;
    }
}

TEST(ScriptingInvocations, ExceptionsAreLoggedOnceAndAnswerZero)
{
    GetTestMonoManager();
    ScriptingObjectPtr calc = ScriptingObjectNewConstructedLogged(K(ClassOf<Calculator>()));
    ScriptLogCapture log;
    ScriptingInvocation fail(calc, "Fail");
    fail.arguments.AddString("why");
    fail.logInstanceID = 4242;
    ScriptingExceptionPtr exception = nullptr;
    EXPECT_EQ(fail.InvokeInt(&exception), 0);
    ASSERT_NE(exception, nullptr);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, "told to fail");
    EXPECT_EQ(log.entries[0].instanceID, 4242);
    EXPECT_EQ(log.entries[0].mode, kScriptingExceptionLogMode);

    fail.logException = false;
    EXPECT_EQ(fail.Invoke(&exception), nullptr);
    EXPECT_NE(exception, nullptr);
    exception = nullptr;
    EXPECT_EQ(fail.InvokeInt(&exception), 0);
    EXPECT_NE(exception, nullptr);
    EXPECT_EQ(log.entries.size(), 1u);

    // Without a slot of the caller's the exception is still caught and logged.
    fail.logException = true;
    EXPECT_EQ(fail.InvokeInt(nullptr), 0);
    EXPECT_EQ(log.entries.size(), 2u);
}

// Arguments all by value go straight from their slots; one given as caller storage sends the
// whole call through the pointer array, whose slots past the count read as null.
TEST(ScriptingInvocations, ByValueAndPointerArgumentsReachTheSameMethod)
{
    GetTestMonoManager();
    ScriptingObjectPtr calc = ScriptingObjectNewConstructedLogged(K(ClassOf<Calculator>()));
    int32_t callerValue = 30;
    ScriptingInvocation slots(calc, "Add");
    slots.arguments.AddInt(20);
    slots.arguments.AddInt(1);
    ScriptingInvocation mixed(calc, "Add");
    mixed.arguments.AddStruct(&callerValue);
    mixed.arguments.AddInt(1);
    EXPECT_EQ(slots.InvokeInt(nullptr), 121);
    EXPECT_EQ(mixed.InvokeInt(nullptr), 131);
    ScriptingObjectPtr boxed = slots.Invoke();
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(ScriptingObjectUnbox(boxed)), 121);

    // A copy of a pack with caller storage still goes through the pointers.
    ScriptingInvocation copied(calc, "Add");
    copied.arguments = mixed.arguments;
    callerValue = 40;
    EXPECT_EQ(copied.InvokeInt(nullptr), 141);

    ScriptLogCapture log;
    ScriptingInvocation fail(calc, "Fail");
    EXPECT_EQ(fail.InvokeInt(nullptr), 0);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, "failed");
}

TEST(ScriptingInvocations, CheckedCallsMatchTheParameterCount)
{
    ScriptLogCapture log;
    ScriptingObjectPtr calc = ScriptingObjectNewConstructedLogged(K(ClassOf<Calculator>()));
    ScriptingInvocation twice(calc, GetScriptingMethodByName(K(ClassOf<Calculator>()), "Twice", 1));
    twice.arguments.AddInt(4);
    twice.arguments.AddInt(9);
    EXPECT_EQ(twice.InvokeChecked(), nullptr);
    twice.AdjustArgumentCount();
    ScriptingObjectPtr result = twice.InvokeChecked();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(ScriptingObjectUnbox(result)), 8);
    EXPECT_EQ(log.entries.size(), 0u);

    ScriptingInvocation none(static_cast<ScriptingMethodPtr>(nullptr));
    EXPECT_EQ(none.InvokeChecked(), nullptr);
    EXPECT_FALSE(none.Check());
    EXPECT_EQ(log.Count("Failed to call function because it was null"), 2);
}

TEST(ScriptingInvocations, ValueTypeMethodOnRawData)
{
    Vector2 a{1, 2}, b{3, 4};
    ScriptingInvocation dot(GetScriptingMethodByName(K(ClassOf<Vector2>()), "Dot", 1));
    dot.rawTarget = &a;
    dot.arguments.AddStruct(&b);
    ScriptingObjectPtr r = dot.Invoke();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(*static_cast<float*>(ScriptingObjectUnbox(r)), 11.0f);
}
} // namespace
