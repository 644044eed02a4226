#include <gtest/gtest.h>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include "Host/ManagedRuntime/Tests/TestClasses.h"

using namespace vexrt;
using namespace rttest;

namespace
{
class ManagedRuntime : public ::testing::Test
{
protected:
    void SetUp() override { Initialize(); }
    void TearDown() override { SetGCStressInterval(0); }
};

template <class T>
T ReadAt(const void* base, size_t offset)
{
    T v;
    std::memcpy(&v, static_cast<const char*>(base) + offset, sizeof(T));
    return v;
}

Exception* CatchManaged(void (*fn)())
{
    try
    {
        fn();
    }
    catch (const ManagedException& e)
    {
        return e.Get();
    }
    return nullptr;
}

std::string Utf8(const String* s)
{
    char buffer[512];
    StringToUTF8(s, buffer, sizeof(buffer));
    return buffer;
}
} // namespace

// ---- Layouts, checked byte by byte ----
TEST_F(ManagedRuntime, ObjectArrayAndStringLayouts)
{
    Node* n = New<Node>();
    n->m_CachedPtr = reinterpret_cast<void*>(0x1122334455667788ull);
    EXPECT_EQ(ReadAt<Class*>(n, 8), ClassOf<Node>());
    EXPECT_EQ(ReadAt<uint64_t>(n, 16), 0x1122334455667788ull);
    EXPECT_EQ(FindField(ClassOf<Node>(), "m_CachedPtr")->offset, 16u);

    auto* a = ArrayOf<int32_t>::New(3);
    a->Elements()[2] = 0x0A0B0C0D;
    EXPECT_EQ(ReadAt<uint32_t>(a, 24), 3u);
    const unsigned char expected[] = {0x0D, 0x0C, 0x0B, 0x0A};
    EXPECT_EQ(std::memcmp(reinterpret_cast<char*>(a) + 32 + 8, expected, 4), 0);

    // "hé" is 68 C3 A9 in UTF-8: two code units 0x0068 0x00E9.
    String* s = NewStringUTF8("h\xC3\xA9");
    EXPECT_EQ(ReadAt<int32_t>(s, 16), 2);
    EXPECT_EQ(ReadAt<uint16_t>(s, 20), 0x0068);
    EXPECT_EQ(ReadAt<uint16_t>(s, 22), 0x00E9);
}

// ---- Metadata ----
TEST_F(ManagedRuntime, ClassesAreFoundByImageNamespaceAndName)
{
    Image* image = FindImage("Tests.dll");
    ASSERT_NE(image, nullptr);
    EXPECT_STREQ(image->name, "Tests");
    EXPECT_EQ(ClassFromName(image, "Tests", "Node"), ClassOf<Node>());
    EXPECT_EQ(ClassFromName(image, "tests", "Node"), nullptr);
    EXPECT_EQ(ClassFromName(image, "", "Inner"), nullptr) << "nested classes are reached through their outer class";
    Class* nested[4];
    ASSERT_EQ(GetNestedTypes(ClassOf<Node>(), nested, 4), 1u);
    EXPECT_EQ(nested[0], ClassOf<DerivedNode>());
    EXPECT_EQ(GetNestedTypes(ClassOf<Node>(), nullptr, 0), 1u) << "the count is answered whatever the room";
    EXPECT_EQ(GetNestedTypes(ClassOf<DerivedNode>(), nested, 4), 0u);
    EXPECT_EQ(ClassFromName(CorlibImage(), "System", "NullReferenceException"), ClassOf<NullReferenceException>());
    EXPECT_EQ(ClassFromName(CorlibImage(), "System", "Int32"), &corlib::Int32);
    EXPECT_EQ(FindImage("Missing.dll"), nullptr);
}

TEST_F(ManagedRuntime, FieldsKeepDeclarationOrderOffsetsAndTypes)
{
    Class* c = ClassOf<Node>();
    struct Expect
    {
        const char* name;
        uint8_t code;
        bool isStatic;
    } expected[] = {
        {"m_CachedPtr", ElementType::I, false},
        {"value", ElementType::I4, false},
        {"next", ElementType::Class, false},
        {"label", ElementType::String, false},
        {"position", ElementType::ValueType, false},
        {"mode", ElementType::ValueType, false},
        {"s_Root", ElementType::Class, true},
        {"s_Constructed", ElementType::I4, true},
    };
    ASSERT_EQ(c->fieldCount, std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(c->fields[i].name, expected[i].name);
        EXPECT_EQ(c->fields[i].type.klass->typeCode, expected[i].code);
        EXPECT_EQ((c->fields[i].flags & FieldAttr::Static) != 0, expected[i].isStatic);
    }
    Node probe{};
    EXPECT_EQ(c->fields[1].offset, size_t(reinterpret_cast<char*>(&probe.value) - reinterpret_cast<char*>(&probe)));
    EXPECT_EQ(c->fields[6].staticAddress, &Node::s_Root);
    EXPECT_TRUE(HasAttribute(&c->fields[3], ClassOf<TestAttribute>()));
    EXPECT_TRUE(HasAttribute(c, ClassOf<TestAttribute>()));
    EXPECT_EQ(c->instanceSize, sizeof(Node));
    EXPECT_EQ(FindField(ClassOf<DerivedNode>(), "value"), &c->fields[1]) << "base classes are searched";

    // Value-type field offsets count the object header.
    Class* v = ClassOf<Vec2>();
    EXPECT_TRUE(v->IsValueType());
    EXPECT_EQ(v->fields[0].offset, 16u);
    EXPECT_EQ(v->fields[1].offset, 20u);
    EXPECT_EQ(v->instanceSize, 24u);
    EXPECT_EQ(v->ArrayElementSize(), 8u);
    EXPECT_EQ(ClassOf<Node>()->ArrayElementSize(), 8u);

    Class* e = ClassOf<Mode>();
    EXPECT_TRUE(e->IsEnum());
    EXPECT_EQ(e->enumBase, &corlib::Int32);
    ASSERT_EQ(e->fieldCount, 4u);
    EXPECT_STREQ(e->fields[3].name, "Auto");
    EXPECT_EQ(e->fields[3].constant, 5);
}

TEST_F(ManagedRuntime, MethodsCarryParametersAndInvokers)
{
    Class* c = ClassOf<Node>();
    const MethodInfo* add = FindMethod(c, "Add", 2);
    ASSERT_NE(add, nullptr);
    EXPECT_FALSE(add->IsStatic());
    EXPECT_EQ(add->params[0].klass, &corlib::Int32);
    EXPECT_EQ(add->params[1].klass, c);
    EXPECT_EQ(add->returnType.klass, &corlib::Int32);
    EXPECT_EQ(FindMethod(c, "Add", 1), nullptr);
    EXPECT_TRUE(FindMethod(c, "Scale")->IsStatic());
    EXPECT_TRUE(FindMethod(c, "Swap")->params[0].byRef);

    Node* n = New<Node>();
    n->value = 5;
    Node* other = New<Node>();
    other->value = 100;
    int32_t a = 3;
    void* args[] = {&a, other};
    Exception* exc = nullptr;
    Object* result = InvokeMethod(add, n, args, &exc);
    ASSERT_EQ(exc, nullptr);
    EXPECT_EQ(result->GetClass(), &corlib::Int32);
    EXPECT_EQ(UnboxAs<int32_t>(result), 108);

    DerivedNode* d = New<DerivedNode>();
    const MethodInfo* over = GetVirtualMethod(d, add);
    EXPECT_EQ(over, FindMethod(ClassOf<DerivedNode>(), "Add", 2));
    EXPECT_EQ(UnboxAs<int32_t>(InvokeMethod(over, d, args, &exc)), 1003);

    // Static method with a value-type argument and result; by-reference parameters.
    Vec2 v{1, 2};
    float k = 3;
    void* scaleArgs[] = {&v, &k};
    Vec2 scaled = UnboxAs<Vec2>(InvokeMethod(FindMethod(c, "Scale"), nullptr, scaleArgs, &exc));
    EXPECT_EQ(scaled.x, 3);
    EXPECT_EQ(scaled.y, 6);
    int32_t p = 1, q = 2;
    void* swapArgs[] = {&p, &q};
    InvokeMethod(FindMethod(c, "Swap"), nullptr, swapArgs, &exc);
    EXPECT_EQ(p, 2);
    EXPECT_EQ(q, 1);

    // A value type's method on unboxed data and on a boxed value.
    Vec2 w{2, 5};
    void* dotArgs[] = {&w};
    const MethodInfo* dot = FindMethod(ClassOf<Vec2>(), "Dot");
    EXPECT_EQ(UnboxAs<float>(InvokeMethod(dot, &v, dotArgs, &exc)), 12.0f);
    EXPECT_EQ(UnboxAs<float>(InvokeMethod(dot, Box(v), dotArgs, &exc)), 12.0f);
}

namespace
{
struct WideResult
{
    double a, b;
};
WideResult MakeWide(int32_t v) { return {double(v), 2}; }
int64_t MakeSlot(int32_t v) { return v; }
} // namespace

// The value route hands a result back in one slot: a wider result has no value invoker, decided
// when the method is described.
TEST(ManagedRuntimeValueRoute, OnlyResultsThatFitASlotHaveAValueInvoker)
{
    static_assert(detail::ValueInvokerFor<detail::FnTraits<decltype(&MakeWide)>, &MakeWide>() == nullptr);
    EXPECT_NE((detail::ValueInvokerFor<detail::FnTraits<decltype(&MakeSlot)>, &MakeSlot>()), nullptr);
}

// A caller with room for the result reads it in place: the same values as the boxes, no allocation.
TEST_F(ManagedRuntime, ValueResultsGoToTheCallersRoomWithoutAllocating)
{
    Class* c = ClassOf<Node>();
    struct Case
    {
        const MethodInfo* method;
        uint16_t resultSize;
    } sizes[] = {
        {FindMethod(c, "Add", 2), 4},
        {FindMethod(c, "Scale"), 8},
        {FindMethod(c, "Swap"), 0},
        {FindMethod(c, "Fail"), 0},
        {FindMethod(ClassOf<Vec2>(), "Dot"), 4},
    };
    for (const Case& k : sizes)
        EXPECT_EQ(k.method->resultSize, k.resultSize) << k.method->name;

    Node* n = New<Node>();
    n->value = 5;
    int32_t a = 3;
    void* args[] = {&a, nullptr};
    Vec2 v{1, 2}, w{2, 5};
    float k = 3;
    void* scaleArgs[] = {&v, &k};
    void* dotArgs[] = {&w};
    Object* box = Box(v);
    Exception* exc = reinterpret_cast<Exception*>(1);

    uint64_t before = ThreadAllocationCount();
    int32_t sum = 0;
    EXPECT_EQ(InvokeMethod(FindMethod(c, "Add", 2), n, args, &exc, &sum), nullptr);
    Vec2 scaled{};
    InvokeMethod(FindMethod(c, "Scale"), nullptr, scaleArgs, &exc, &scaled);
    float onBox = 0;
    InvokeMethod(FindMethod(ClassOf<Vec2>(), "Dot"), box, dotArgs, &exc, &onBox);
    EXPECT_EQ(ThreadAllocationCount(), before);
    EXPECT_EQ(exc, nullptr);
    EXPECT_EQ(sum, 8);
    EXPECT_EQ(scaled.x, 3);
    EXPECT_EQ(scaled.y, 6);
    EXPECT_EQ(onBox, 12.0f);

    // Without room the same call boxes: one allocation, the same value.
    Object* boxed = InvokeMethod(FindMethod(c, "Add", 2), n, args, &exc);
    EXPECT_EQ(ThreadAllocationCount(), before + 1);
    EXPECT_EQ(UnboxAs<int32_t>(boxed), 8);

    // A reference result ignores the room; an exception leaves it untouched.
    String* message = NewStringUTF8("x");
    void* failArgs[] = {message};
    uint64_t room = 0xfeed;
    EXPECT_EQ(InvokeMethod(FindMethod(c, "Fail"), n, failArgs, &exc, &room), nullptr);
    ASSERT_NE(exc, nullptr);
    EXPECT_EQ(exc->GetClass(), ClassOf<InvalidOperationException>());
    EXPECT_EQ(room, 0xfeedu);
}

TEST_F(ManagedRuntime, TypeNamesAndTypeObjects)
{
    struct Case
    {
        TypeRef type;
        const char* name;
    } cases[] = {
        {TypeRef{ClassOf<Node>()}, "Tests.Node"},
        {TypeRef{ClassOf<DerivedNode>()}, "Tests.Node/Inner"},
        {TypeRef{ArrayClassOf(&corlib::Int32)}, "System.Int32[]"},
        {TypeRef{&corlib::Int32, true}, "System.Int32&"},
        {TypeRef{ClassOf<Holder<int32_t>>()}, "Tests.Holder`1<System.Int32>"},
    };
    for (const Case& c : cases)
    {
        char* name = TypeName(c.type);
        EXPECT_STREQ(name, c.name);
        std::free(name);
    }
    Object* t = TypeObjectOf(ClassOf<Node>());
    EXPECT_EQ(t, TypeObjectOf(ClassOf<Node>()));
    EXPECT_EQ(ClassFromTypeObject(t), ClassOf<Node>());
    EXPECT_EQ(TypeObjectOf(nullptr), nullptr);
    EXPECT_EQ(ClassFromTypeObject(New<Node>()), nullptr);
    EXPECT_TRUE(IsSubclassOf(ClassOf<DerivedNode>(), ClassOf<Node>()));
    EXPECT_TRUE(IsSubclassOf(ClassOf<Counter>(), ClassOf<IEnumerator>()));
    EXPECT_FALSE(IsSubclassOf(ClassOf<Counter>(), ClassOf<IEnumerator>(), false));
    EXPECT_FALSE(HasParent(ClassOf<Counter>(), ClassOf<IEnumerator>()));
}

// ---- Creation ----
TEST_F(ManagedRuntime, ObjectsStartZeroedAndConstructorsRunOnRequest)
{
    Node::s_Constructed = 0;
    auto* plain = static_cast<Node*>(NewObject(ClassOf<Node>()));
    EXPECT_EQ(plain->value, 0);
    EXPECT_EQ(plain->next, nullptr);
    EXPECT_EQ(Node::s_Constructed, 0);

    Exception* exc = reinterpret_cast<Exception*>(1);
    auto* built = static_cast<Node*>(NewObjectWithConstructor(ClassOf<Node>(), &exc));
    EXPECT_EQ(exc, nullptr);
    EXPECT_EQ(built->value, 7);
    EXPECT_EQ(Node::s_Constructed, 1);

    Exception* raised = CatchManaged([] { NewObject(ClassOf<Abstract>()); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetClass(), ClassOf<InvalidOperationException>());

    Object* boxed = NewObject(ClassOf<Vec2>());
    EXPECT_EQ(boxed->GetClass(), ClassOf<Vec2>());
    EXPECT_EQ(UnboxAs<Vec2>(boxed).y, 0.0f);
    EXPECT_EQ(UnboxAs<Mode>(Box(Mode::Auto)), Mode::Auto);
}

TEST_F(ManagedRuntime, InvokersTurnManagedExceptionsIntoTheSlot)
{
    Node* n = New<Node>();
    String* message = NewStringUTF8("x");
    void* args[] = {message};
    Exception* exc = nullptr;
    EXPECT_EQ(InvokeMethod(FindMethod(ClassOf<Node>(), "Fail"), n, args, &exc), nullptr);
    ASSERT_NE(exc, nullptr);
    EXPECT_EQ(exc->GetClass(), ClassOf<InvalidOperationException>());
    EXPECT_EQ(Utf8(exc->get_Message()), "with message");

    // A null receiver is a NullReferenceException, not a crash.
    int32_t a = 1;
    void* addArgs[] = {&a, nullptr};
    InvokeMethod(FindMethod(ClassOf<Node>(), "Add"), nullptr, addArgs, &exc);
    ASSERT_NE(exc, nullptr);
    EXPECT_EQ(exc->GetClass(), ClassOf<NullReferenceException>());

    ArgumentException* argNull = CreateArgumentException(ClassOf<ArgumentNullException>(), "Value cannot be null.", "name");
    EXPECT_EQ(Utf8(argNull->get_ParamName()), "name");
    EXPECT_EQ(CreateException("System", "NoSuchException", "m")->GetClass(), ClassOf<Exception>());
    EXPECT_EQ(CatchManaged([] { Raise(nullptr); })->GetClass(), ClassOf<NullReferenceException>());
}

namespace
{
int32_t FailNatively(int32_t code) { throw std::runtime_error("code " + std::to_string(code)); }
int32_t FailManaged(int32_t) { Raise<InvalidOperationException>("managed"); }
int32_t Starve(int32_t) { throw std::bad_alloc(); }

// What each route hands back when the method throws.
template <auto F>
std::pair<Exception*, Exception*> RaisedOnBothRoutes()
{
    using Traits = detail::FnTraits<decltype(F)>;
    int32_t code = 7;
    void* args[] = {&code};
    Exception* exc = nullptr;
    uint64_t room = 0;
    EXPECT_EQ((detail::InvokeThunk<Traits, F>(nullptr, nullptr, args, &exc, &room)), nullptr);
    const uint64_t slots[] = {7};
    ValueCallResult value = detail::ValueInvokerFor<Traits, F>()(nullptr, slots, false);
    EXPECT_EQ(value.bits, 0u);
    return {exc, value.exception};
}
} // namespace

// Both invokers catch what a method throws: a managed exception comes back as itself, a native
// error as the runtime's exception for it.
TEST_F(ManagedRuntime, InvokersTurnNativeErrorsIntoTheRuntimesExceptions)
{
    struct Case
    {
        std::pair<Exception*, Exception*> raised;
        Class* expected;
        const char* message;
    } cases[] = {
        {RaisedOnBothRoutes<&FailNatively>(), ClassOf<Exception>(), "code 7"},
        {RaisedOnBothRoutes<&FailManaged>(), ClassOf<InvalidOperationException>(), "managed"},
        {RaisedOnBothRoutes<&Starve>(), ClassOf<OutOfMemoryException>(), nullptr},
    };
    for (const Case& c : cases)
    {
        for (Exception* raised : {c.raised.first, c.raised.second})
        {
            ASSERT_NE(raised, nullptr);
            EXPECT_EQ(raised->GetClass(), c.expected);
            if (c.message)
            {
                EXPECT_EQ(Utf8(raised->get_Message()), c.message);
            }
        }
    }
}

// ---- Strings and arrays ----
TEST_F(ManagedRuntime, StringsConvertBetweenUtf8AndUtf16)
{
    struct Case
    {
        const char* utf8;
        std::u16string units;
        const char* back;
    } cases[] = {
        {"", u"", ""},
        {"abc", u"abc", "abc"},
        {"\xF0\x9F\x98\x80", u"\U0001F600", "\xF0\x9F\x98\x80"}, // surrogate pair
        {"a\xFF"
         "b",
         u"a\uFFFD"
         "b",
         "a\xEF\xBF\xBD"
         "b"},                                                     // invalid byte
        {"\xE2\x82", u"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"}, // truncated sequence
        {"\xC0\xAF", u"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"}, // overlong form
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.back);
        String* s = NewStringUTF8(c.utf8);
        ASSERT_EQ(s->Length(), int32_t(c.units.size()));
        EXPECT_EQ(std::u16string(s->Chars(), size_t(s->Length())), c.units);
        EXPECT_EQ(Utf8(s), c.back);
    }
    EXPECT_EQ(NewStringUTF8(nullptr), nullptr);
    EXPECT_EQ(Utf8(nullptr), "");
    char small[3];
    EXPECT_EQ(StringToUTF8(NewStringUTF8("abcdef"), small, sizeof(small)), 6u);
    EXPECT_STREQ(small, "ab");
    EXPECT_TRUE(StringEquals(NewString(u"hi", 2), "hi"));
    EXPECT_FALSE(StringEquals(NewString(u"hi", 2), "hj"));
}

TEST_F(ManagedRuntime, ArraysAreZeroedTypedAndChecked)
{
    auto* nodes = ArrayOf<Node*>::New(4);
    EXPECT_EQ(nodes->GetClass(), ArrayClassOf(ClassOf<Node>()));
    EXPECT_EQ(nodes->GetClass()->elementSize, 8u);
    for (Node* n : *nodes)
        EXPECT_EQ(n, nullptr);
    auto* vecs = ArrayOf<Vec2>::New(2);
    EXPECT_EQ(vecs->GetClass()->elementSize, 8u);
    EXPECT_EQ((*vecs)[1].x, 0.0f);
    EXPECT_EQ(ArrayOf<int32_t>::New(0)->Length(), 0u);
    EXPECT_EQ(CatchManaged([] { ArrayOf<int32_t>::New(-1); })->GetClass(), ClassOf<OverflowException>());
    EXPECT_EQ(CatchManaged([] { (*ArrayOf<int32_t>::New(2))[2] = 1; })->GetClass(), ClassOf<IndexOutOfRangeException>());
    EXPECT_EQ(CatchManaged([] { (*ArrayOf<int32_t>::New(2))[-1] = 1; })->GetClass(), ClassOf<IndexOutOfRangeException>());
    // A typed array is an object of its typed view, so reading it through that view is sound.
    Object* typed = ArrayOf<Node*>::New(1);
    EXPECT_NE(dynamic_cast<ArrayOf<Node*>*>(typed), nullptr);
    EXPECT_NE(dynamic_cast<ArrayOf<Vec2>*>(static_cast<Object*>(vecs)), nullptr);
}

// ---- Internal calls ----
namespace
{
int32_t NativeTwice(int32_t v) { return v * 2; }
int32_t NativeThrice(int32_t v) { return v * 3; }
float NativeOther(float v) { return v; }
std::vector<std::string> gHooked;
void RecordHook(const char* name, const void*) { gHooked.push_back(std::string("1:") + name); }
void RecordHook2(const char* name, const void*) { gHooked.push_back(std::string("2:") + name); }
} // namespace

TEST_F(ManagedRuntime, InternalCallsResolveByFullThenBareNameWithMatchingSignature)
{
    ClearInternalCallHooks();
    gHooked.clear();
    RegisterInternalCallHook(&RecordHook);
    RegisterInternalCallHook(&RecordHook2);
    RegisterInternalCall("Tests.Calls::Twice", &NativeThrice);
    RegisterInternalCall("Tests.Calls::Twice", &NativeTwice); // replaces
    RegisterInternalCall("Tests.Calls::Other", &NativeOther);
    ClearInternalCallHooks();
    EXPECT_EQ(gHooked, (std::vector<std::string>{"1:Tests.Calls::Twice", "2:Tests.Calls::Twice", "1:Tests.Calls::Twice",
                                                 "2:Tests.Calls::Twice", "1:Tests.Calls::Other", "2:Tests.Calls::Other"}));

    static InternalCall<int32_t (*)(int32_t)> twice("Tests.Calls::Twice(System.Int32)");
    EXPECT_EQ(twice(21), 42);
    EXPECT_EQ(ResolveInternalCall("Tests.Calls::Twice", typeid(int32_t(*)(int32_t))), reinterpret_cast<const void*>(&NativeTwice));
    EXPECT_EQ(ResolveInternalCall("Tests.Calls::Twic(System.Int32)", typeid(int32_t(*)(int32_t))), nullptr);
    EXPECT_EQ(ResolveInternalCall("Tests.Calls::Twice", typeid(float (*)(float))), nullptr) << "signatures disagree";
    // A name registered with its parameter list is found whole; without "(" only an exact name is.
    RegisterInternalCall("Tests.Calls::Full(System.Int32)", &NativeThrice);
    static InternalCall<int32_t (*)(int32_t)> full("Tests.Calls::Full(System.Int32)");
    EXPECT_EQ(full(2), 6);
    EXPECT_EQ(ResolveInternalCall("Tests.Calls::Full", typeid(int32_t(*)(int32_t))), nullptr);

    static InternalCall<int32_t (*)(int32_t)> missing("Tests.Calls::Missing(System.Int32)");
    Exception* e = CatchManaged([] { missing(1); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetClass(), ClassOf<MissingMethodException>());
    EXPECT_EQ(Utf8(e->get_Message()), "Tests.Calls::Missing(System.Int32)");
    static InternalCall<int32_t (*)(int32_t)> mismatched("Tests.Calls::Other(System.Single)");
    EXPECT_EQ(CatchManaged([] { mismatched(1); })->GetClass(), ClassOf<MissingMethodException>());
}

TEST_F(ManagedRuntime, AScopeOfInternalCallsGivesBackTheTableAndRebindsBoundWrappers)
{
    RegisterInternalCall("Tests.Scoped::Value", &NativeTwice);
    static InternalCall<int32_t (*)(int32_t)> value("Tests.Scoped::Value(System.Int32)");
    static InternalCall<int32_t (*)(int32_t)> added("Tests.Scoped::Added(System.Int32)");
    ASSERT_EQ(value(5), 10) << "bound before the scope";
    {
        ScopedInternalCalls scope;
        RegisterInternalCall("Tests.Scoped::Value", &NativeThrice);
        RegisterInternalCall("Tests.Scoped::Added", &NativeThrice);
        EXPECT_EQ(value(5), 15) << "the wrapper bound outside the scope takes the scope's function";
        EXPECT_EQ(added(5), 15);
    }
    EXPECT_EQ(value(5), 10) << "the wrapper goes back to the registration from before the scope";
    EXPECT_EQ(ResolveInternalCall("Tests.Scoped::Added", typeid(int32_t(*)(int32_t))), nullptr);
    EXPECT_EQ(CatchManaged([] { added(1); })->GetClass(), ClassOf<MissingMethodException>()) << "nor does the scope's own call stay bound";
}

// ---- Generics ----
TEST_F(ManagedRuntime, ClosedGenericTypesComeFromTheInstantiationRegistry)
{
    Holder<int32_t>* b = New<Holder<int32_t>>();
    b->item = 4;
    Class* closed = ClassOf<Holder<int32_t>>();
    EXPECT_TRUE(closed->IsGenericInstance());
    EXPECT_EQ(closed->genericDefinition, &HolderDefinition);
    EXPECT_EQ(ClassFromName(FindImage("Tests.dll"), "Tests", "Holder`1"), &HolderDefinition);
    EXPECT_TRUE(HolderDefinition.IsGenericDefinition());

    Class* intArg[] = {&corlib::Int32};
    EXPECT_EQ(MakeGenericType(&HolderDefinition, intArg, 1), closed);
    Class* nodeArg[] = {ClassOf<Node>()};
    EXPECT_EQ(MakeGenericType(&HolderDefinition, nodeArg, 1), ClassOf<Holder<Node*>>());
    static Class* doubleArg[] = {&corlib::Double};
    EXPECT_EQ(FindGenericInstance(&HolderDefinition, doubleArg, 1), nullptr);
    Exception* e = CatchManaged([] { MakeGenericType(&HolderDefinition, doubleArg, 1); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetClass(), ClassOf<NotSupportedException>());
}
