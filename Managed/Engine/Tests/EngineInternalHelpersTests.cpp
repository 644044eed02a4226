#include <gtest/gtest.h>
#include "Managed/Engine/EngineInternalHelpers.h"
#include "Managed/Engine/ToolingAttributes.h"
#include "Managed/Engine/TrackedReference.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"

using namespace managedtests;
using VexalEngine::TrackedReference;
using VexalEngineInternal::DelegateHelpers;

namespace
{
#define VX_MEMBERS_Counter(F, S, M, X) \
    F(int32_t, total, vexrt::FieldAttr::Public) \
    M("Add", &Counter::Add, vexrt::MethodAttr::Public) \
    M("Twice", &Counter::Twice, vexrt::MethodAttr::Public) \
    M("Name", &Counter::Name, vexrt::MethodAttr::Public)
class Counter : public vexrt::Object
{
    VX_CLASS(Counter, vexrt::Object, "Tests", "Counter", "ManagedEngineTests.dll", vexrt::TypeAttr::Public)
    int32_t Add(int32_t amount) { return total += amount; }
    static int32_t Twice(int32_t value) { return value * 2; }
    vexrt::String* Name(int32_t) { return vexrt::NewStringUTF8("counter"); }
};

#define VX_MEMBERS_AmountChanged(F, S, M, X)
class AmountChanged : public vexrt::MulticastDelegate
{
    VX_CLASS(AmountChanged, vexrt::MulticastDelegate, "Tests", "AmountChanged", "ManagedEngineTests.dll", vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
};

using IntToInt = vexrt::Func<int32_t(int32_t)>;
vexrt::RuntimeMethodInfo* Method(const char* name) { return vexrt::RuntimeMethodInfo::For(vexrt::FindMethod(vexrt::ClassOf<Counter>(), name)); }
vexrt::Object* TypeOf(vexrt::Class* klass) { return vexrt::TypeObjectOf(klass); }

TrackedReference* Tracked(uintptr_t pointer)
{
    auto* reference = vexrt::New<TrackedReference>();
    reference->m_Ptr = reinterpret_cast<void*>(pointer);
    return reference;
}

TEST(ManagedTrackedReference, EqualityFollowsTheNativePointer)
{
    TrackedReference* a = Tracked(0x1000);
    TrackedReference* b = Tracked(0x1000);
    TrackedReference* c = Tracked(0x2000);
    TrackedReference* gone = Tracked(0);
    struct Case
    {
        const char* label;
        TrackedReference* x;
        TrackedReference* y;
        bool equal;
    };
    const Case cases[] = {{"both null", nullptr, nullptr, true}, {"same pointer, two objects", a, b, true}, {"other pointer", a, c, false}, {"live and null", a, nullptr, false}, {"null and live", nullptr, a, false}, {"gone and null", gone, nullptr, true}, {"null and gone", nullptr, gone, true}};
    for (const Case& k : cases)
    {
        EXPECT_EQ(TrackedReference::op_Equality(k.x, k.y), k.equal) << k.label;
        if (k.x)
        {
            EXPECT_EQ(k.x->Equals(k.y), k.equal) << k.label;
        }
    }
    EXPECT_FALSE(a->Equals(vexrt::NewStringUTF8("a")));
    EXPECT_EQ(Tracked(0x1234567890abcdefull)->GetHashCode(), int32_t(0x90abcdefu));
    EXPECT_EQ(a->GetHashCode(), b->GetHashCode());
}

TEST(ManagedInternalHelpers, TheRuleAttributeAnswersItsRuleText)
{
    auto* fromValue = vexrt::New<VexalEngineInternal::TypeInferenceRuleAttribute>();
    fromValue->Ctor(VexalEngineInternal::TypeInferenceRules::ArrayOfTypeReferencedByFirstArgument);
    EXPECT_EQ(Utf8(fromValue->ToString()), "ArrayOfTypeReferencedByFirstArgument");
    auto* fromText = vexrt::New<VexalEngineInternal::TypeInferenceRuleAttribute>();
    fromText->Ctor(vexrt::NewStringUTF8("CustomRule"));
    EXPECT_EQ(Utf8(fromText->ToString()), "CustomRule");
}

TEST(ManagedInternalHelpers, TheStackStartsEmptyWithRoomForTen)
{
    auto* stack = vexrt::New<VexalEngineInternal::GenericStack>();
    stack->Ctor();
    EXPECT_EQ(stack->get_Count(), 0);
    ASSERT_NE(stack->_array, nullptr);
    EXPECT_EQ(stack->_array->Length(), 10u);
    std::vector<vexrt::Object*> pushed;
    for (int i = 0; i < 11; ++i) // one past the first storage
    {
        pushed.push_back(vexrt::Box(int32_t(i)));
        stack->Push(pushed.back());
    }
    for (int i = 10; i >= 0; --i)
        EXPECT_EQ(stack->Pop(), pushed[size_t(i)]);
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { stack->Pop(); })), "System.InvalidOperationException");
}

TEST(ManagedInternalHelpers, DelegatesMadeFromMethodsCallThemAndNameThem)
{
    auto* counter = vexrt::New<Counter>();
    IntToInt* add = DelegateHelpers::CreateDelegate<IntToInt>(Method("Add"), TypeOf(vexrt::ClassOf<AmountChanged>()), counter);
    EXPECT_EQ(add->GetClass(), vexrt::ClassOf<AmountChanged>());
    EXPECT_EQ(add->Invoke(5), 5);
    EXPECT_EQ(add->Invoke(2), 7);
    EXPECT_EQ(DelegateHelpers::GetMethodInfo(add), Method("Add"));

    IntToInt* twice = DelegateHelpers::CreateDelegate<IntToInt>(TypeOf(vexrt::ClassOf<AmountChanged>()), Method("Twice"));
    EXPECT_EQ(twice->Invoke(21), 42);
    EXPECT_EQ(DelegateHelpers::GetMethodInfo(IntToInt::Combine(add, twice)), Method("Twice"));
    // A delegate over a C++ function has no method record.
    EXPECT_EQ(DelegateHelpers::GetMethodInfo(IntToInt::Create(nullptr, [](vexrt::Object*, int32_t v) { return v; })), nullptr);
    EXPECT_EQ(ClassNameOf(RaisedBy([] { DelegateHelpers::GetMethodInfo(nullptr); })), "System.NullReferenceException");
}

TEST(ManagedInternalHelpers, AMethodThatDoesNotFitTheDelegateIsRefused)
{
    auto* counter = vexrt::New<Counter>();
    vexrt::Object* delegateType = TypeOf(vexrt::ClassOf<AmountChanged>());
    struct Case
    {
        const char* label;
        vexrt::RuntimeMethodInfo* method;
        vexrt::Object* type;
        vexrt::Object* target;
        const char* exceptionClass;
        const char* paramName;
    };
    const Case cases[] = {
        {"no method", nullptr, delegateType, counter, "System.ArgumentNullException", "method"},
        {"no type", Method("Add"), nullptr, counter, "System.ArgumentNullException", "type"},
        {"not a delegate type", Method("Add"), TypeOf(vexrt::ClassOf<Counter>()), counter, "System.ArgumentException", "type"},
        {"other result type", Method("Name"), delegateType, counter, "System.ArgumentException", "method"},
        {"instance method without target", Method("Add"), delegateType, nullptr, "System.ArgumentException", "target"},
        {"target of another class", Method("Add"), delegateType, vexrt::NewStringUTF8("x"), "System.ArgumentException", "target"},
    };
    for (const Case& k : cases)
    {
        vexrt::Exception* raised = RaisedBy([&] { DelegateHelpers::CreateDelegate<IntToInt>(k.method, k.type, k.target); });
        EXPECT_EQ(ClassNameOf(raised), k.exceptionClass) << k.label;
        if (raised)
        {
            EXPECT_EQ(Utf8(static_cast<vexrt::ArgumentException*>(raised)->get_ParamName()), k.paramName) << k.label;
        }
    }
}

TEST(ManagedToolingAttributes, ConstructorsKeepTheirValues)
{
    auto* area = vexrt::New<VexalEngine::TextAreaAttribute>();
    area->Ctor(2, 6);
    EXPECT_EQ(area->minLines, 2);
    EXPECT_EQ(area->maxLines, 6);
    auto* tip = vexrt::New<VexalEngine::TooltipAttribute>();
    tip->Ctor(vexrt::NewStringUTF8("Jump height in units"));
    EXPECT_EQ(Utf8(tip->tooltip), "Jump height in units");
    auto* api = vexrt::New<VexalEngine::ApiCompatibilityVersionAttribute>();
    api->Ctor(vexrt::NewStringUTF8("NET_Standard_2_0"));
    EXPECT_EQ(Utf8(api->version), "NET_Standard_2_0");
    EXPECT_TRUE(vexrt::HasParent(vexrt::ClassOf<VexalEngine::TooltipAttribute>(), vexrt::ClassOf<vexrt::Attribute>()));
}
} // namespace
