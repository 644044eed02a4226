#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Managed/Serializer/Tests/DataFormatFixtures.h"
#include "Managed/Serializer/Tests/EngineNatives.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
// After the fixtures: it brings the engine's own Object into the global namespace.
#include "Managed/Serializer/Collections/DictionaryKeyPaths.h"

using namespace sertest;

#define VX_KEYPATH_IMAGE "KeyPathTests.dll"

namespace keytest
{
#define VX_VALUES_Huge(V) V(Small, 1) V(Largest, 18446744073709551615ull)
VX_ENUM(Huge, uint64_t, "Tests.KeyPaths", "Huge", VX_KEYPATH_IMAGE)
#define VX_VALUES_Shade(V) V(Dark, -3) V(Light, 2)
VX_ENUM(Shade, int16_t, "Tests.KeyPaths", "Shade", VX_KEYPATH_IMAGE)

// A key type with no text of its own.
#define VX_MEMBERS_Token(F, S, M, X) F(int32_t, id, FieldAttr::Public)
class Token : public vexrt::Object
{
    VX_CLASS(Token, vexrt::Object, "Tests.KeyPaths", "Token", VX_KEYPATH_IMAGE, TypeAttr::Public)
};

// A second provider for Vector2, which is already taken: skipped with a warning.
#define VX_MEMBERS_SecondVector2Provider(F, S, M, X) M(".ctor", &SecondVector2Provider::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class SecondVector2Provider : public KeyTextConverter<VexalEngine::Vector2>
{
    VX_CLASS(SecondVector2Provider, KeyTextConverter<VexalEngine::Vector2>, "Tests.KeyPaths", "SecondVector2Provider", VX_KEYPATH_IMAGE,
             TypeAttr::Public)
    void Ctor() {}
    String* ProviderIdentifier() override { return NewStringUTF8("second"); }
    String* KeyToText(VexalEngine::Vector2) override { return NewStringUTF8("x"); }
    VexalEngine::Vector2 TextToKey(String*) override { return {}; }
    int32_t Compare(VexalEngine::Vector2, VexalEngine::Vector2) override { return 0; }
};
#define VX_MEMBERS_SpotKey(F, S, M, X) \
    F(int32_t, a, FieldAttr::Public) \
    F(int32_t, b, FieldAttr::Public)
struct SpotKey
{
    VX_STRUCT(SpotKey, "Tests.KeyPaths", "SpotKey", VX_KEYPATH_IMAGE, TypeAttr::Public)
};
// An identifier with two underscores: two reports, and the provider is still registered.
#define VX_MEMBERS_SpotKeyProvider(F, S, M, X) M(".ctor", &SpotKeyProvider::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class SpotKeyProvider : public KeyTextConverter<SpotKey>
{
    VX_CLASS(SpotKeyProvider, KeyTextConverter<SpotKey>, "Tests.KeyPaths", "SpotKeyProvider", VX_KEYPATH_IMAGE, TypeAttr::Public)
    void Ctor() {}
    String* ProviderIdentifier() override { return NewStringUTF8("spot__key"); }
    String* KeyToText(SpotKey k) override { return NewStringUTF8(k.a == 0 ? "a.b" : "ab"); }
    SpotKey TextToKey(String*) override { return SpotKey{1, 2}; }
    int32_t Compare(SpotKey x, SpotKey y) override { return x.a - y.a; }
};
} // namespace keytest
using namespace keytest;

#define VX_MEMBERS_RegisterSecondVector2(F, S, M, X) M(".ctor", &RegisterSecondVector2::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
#define VX_MEMBERS_RegisterSpotKey(F, S, M, X) M(".ctor", &RegisterSpotKey::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
namespace keytest
{
class RegisterSecondVector2 : public RegisterKeyPathProviderAttribute
{
public:
    VX_CLASS(RegisterSecondVector2, RegisterKeyPathProviderAttribute, "Tests.KeyPaths", "RegisterSecondVector2", VX_KEYPATH_IMAGE, TypeAttr::Public)
    void Ctor() { ProviderType = TypeObjectOf(ClassOf<SecondVector2Provider>()); }
};
class RegisterSpotKey : public RegisterKeyPathProviderAttribute
{
public:
    VX_CLASS(RegisterSpotKey, RegisterKeyPathProviderAttribute, "Tests.KeyPaths", "RegisterSpotKey", VX_KEYPATH_IMAGE, TypeAttr::Public)
    void Ctor() { ProviderType = TypeObjectOf(ClassOf<SpotKeyProvider>()); }
};
} // namespace keytest
VX_IMAGE_ATTRIBUTE(RegisterSecondVector2, VX_KEYPATH_IMAGE, keytest::RegisterSecondVector2)
VX_IMAGE_ATTRIBUTE(RegisterSpotKey, VX_KEYPATH_IMAGE, keytest::RegisterSpotKey)

namespace
{
std::string PathOf(vexrt::Object* key) { return U(DictionaryKeyPaths::KeyToPathText(key)); }
vexrt::Object* KeyOf(const std::string& text, Class* expected = nullptr) { return DictionaryKeyPaths::PathTextToKey(NewStringUTF8(text.c_str()), expected); }
template <class E>
bool Raises(E call, Class* kind)
{
    try
    {
        call();
    }
    catch (const ManagedException& e)
    {
        return IsSubclassOf(e.Get()->GetClass(), kind);
    }
    return false;
}
} // namespace

// The providers are registered by the first use of the key paths: CTest runs this case in a
// process of its own.
TEST(DictionaryKeyPaths, ProvidersAreRegisteredOnceWithTheirProblemsReported)
{
    Initialize();
    InstallEngineNatives();
    ScopedLogCapture log;
    EXPECT_TRUE(DictionaryKeyPaths::IsSupportedKeyType(ClassOf<VexalEngine::Vector2>()));
    EXPECT_EQ(log.Count("SecondVector2Provider"), 1) << log.lines.size();
    EXPECT_EQ(DictionaryKeyPaths::ProviderFor(ClassOf<VexalEngine::Vector2>())->GetClass(), ClassOf<Vector2DictionaryKeyPathProvider>());
    EXPECT_EQ(log.Count("spot__key"), 2);
    ASSERT_NE(DictionaryKeyPaths::ProviderFor(ClassOf<SpotKey>()), nullptr);
    std::vector<Class*> types = DictionaryKeyPaths::PathKeyTypes();
    ASSERT_GE(types.size(), 17u);
    EXPECT_EQ(types[0], ClassOf<String>());
    EXPECT_EQ(types[13], ClassOf<vexrt::Guid>());
    EXPECT_NE(std::find(types.begin(), types.end(), ClassOf<VexalEngine::Vector3>()), types.end());
    // A provider's text may not hold '.': the key is refused with the character and its index.
    EXPECT_TRUE(Raises([] { PathOf(Box(SpotKey{0, 0})); }, ClassOf<ArgumentException>()));
    EXPECT_EQ(PathOf(Box(SpotKey{1, 0})), "{#p#spot__key:ab}");
}

TEST(DictionaryKeyPaths, KeyTextsOfEveryBuiltInKindReadBackToTheSameKey)
{
    Initialize();
    struct Case
    {
        const char* what;
        vexrt::Object* key;
        std::string text;
    };
    const Case cases[] = {
        {"int32 5", Box(int32_t(5)), "{5si}"},
        {"negative int64", Box(int64_t(-7)), "{-7sl}"},
        {"byte", Box(uint8_t(200)), "{200ub}"},
        {"float 0.1", Box(0.1f), "{0.1fl}"},
        {"double 0.1", Box(0.1), "{0.1dl}"},
        {"float needing nine digits", Box(16777217.0f * 0 + 1.00000012f), "{1.00000012fl}"},
        {"text with quote, brace and colon", NewStringUTF8("a\"}:b"), "{\"a\"}:b\"}"},
        {"empty text", NewStringUTF8(""), "{\"\"}"},
        {"brace character", Box(char16_t(u'}')), "{'}'}"},
        {"signed enumeration", Box(Shade::Dark), "{-3en}"},
        {"largest unsigned enumeration", Box(Huge::Largest), "{18446744073709551615ue}"},
        {"Vector2 (1.5, -2)", Box(VexalEngine::Vector2{1.5f, -2.0f}), "{#p#v2:(1,5|-2)}"},
        {"Vector4", Box(VexalEngine::Vector4{0.25f, 1, 2, 3}), "{#p#v4:(0,25|1|2|3)}"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(PathOf(c.key), c.text) << c.what;
        vexrt::Object* back = KeyOf(c.text, c.key->GetClass());
        ASSERT_NE(back, nullptr) << c.what;
        ASSERT_EQ(back->GetClass(), c.key->GetClass()) << c.what;
        size_t size = c.key->GetClass() == ClassOf<String>() ? 0 : c.key->GetClass()->instanceSize - sizeof(vexrt::Object);
        if (size)
            EXPECT_EQ(std::memcmp(Unbox(back), Unbox(c.key), size), 0) << c.what; // bit for bit
        else
            EXPECT_EQ(U(static_cast<String*>(back)), U(static_cast<String*>(c.key))) << c.what;
    }
    // The number forms name their type: the expected type does not change it.
    EXPECT_EQ(KeyOf("{5si}", ClassOf<int64_t>())->GetClass(), ClassOf<int32_t>());
    // White space around a vector component is ignored.
    vexrt::Object* spaced = KeyOf("{#p#v2:( 1,5 | -2 )}");
    EXPECT_EQ(UnboxAs<VexalEngine::Vector2>(spaced).x, 1.5f);
}

TEST(DictionaryKeyPaths, IllFormedTextsAreArgumentErrors)
{
    Initialize();
    for (const char* text : {"{5}", "{'ab}", "{\"abc}", "{12zz}", "{#p#v2}", "{#p#nobody:(1|2)}", "{~tmp999999}", "5si"})
        EXPECT_TRUE(Raises([&] { KeyOf(text); }, ClassOf<ArgumentException>())) << text;
    EXPECT_TRUE(Raises([] { DictionaryKeyPaths::PathTextToKey(nullptr, nullptr); }, ClassOf<ArgumentNullException>()));
    EXPECT_TRUE(Raises([] { DictionaryKeyPaths::KeyToPathText(nullptr); }, ClassOf<ArgumentNullException>()));
    // A number that does not fit its tag's type fails in the number parser.
    EXPECT_TRUE(Raises([] { KeyOf("{300ub}"); }, ClassOf<OverflowException>()));
    // A Vector3 text with one separator.
    auto* provider = New<Vector3DictionaryKeyPathProvider>();
    EXPECT_TRUE(Raises([&] { provider->TextToKey(NewStringUTF8("(1|2)")); }, ClassOf<ArgumentException>()));
}

TEST(DictionaryKeyPaths, KeysOfOtherTypesGetTextsNumberedInTheOrderFirstSeen)
{
    Initialize();
    // The numbers count on from the texts earlier cases made.
    auto* first = New<Token>();
    auto* second = New<Token>();
    const std::string text = PathOf(first);
    ASSERT_EQ(text.rfind("{~tmp", 0), 0u) << text;
    const long number = std::stol(text.substr(5));
    EXPECT_EQ(text, "{~tmp" + std::to_string(number) + "}");
    EXPECT_EQ(PathOf(second), "{~tmp" + std::to_string(number + 1) + "}");
    EXPECT_EQ(PathOf(first), text);
    EXPECT_EQ(KeyOf(("{~tmp" + std::to_string(number + 1) + "}").c_str()), second);
}

TEST(DictionaryKeyPaths, KeyOrderingsAreChosenOncePerType)
{
    Initialize();
    using VexalEngine::Vector2;
    using VexalEngine::Vector3;
    auto* vectors = DictionaryKeyComparer<Vector3>::Default();
    EXPECT_EQ(vectors->Ordering(), KeyOrdering::Provider);
    EXPECT_LT(vectors->Compare(Vector3{1, 2, 3}, Vector3{1, 3, 0}), 0);
    EXPECT_EQ(vectors->Compare(Vector3{1, 2, 3}, Vector3{1, 2, 3}), 0);
    EXPECT_EQ(DictionaryKeyComparer<Vector2>::Default()->Compare(Vector2{1, 5}, Vector2{2, 0}), -1);
    EXPECT_EQ(DictionaryKeyComparer<Vector2>::Default()->Compare(Vector2{NAN, 5}, Vector2{-1e30f, 0}), -1);
    EXPECT_EQ(DictionaryKeyComparer<Vector2>::Default()->Compare(Vector2{NAN, 5}, Vector2{NAN, 5}), 0);
    EXPECT_EQ(DictionaryKeyComparer<int32_t>::Default()->Ordering(), KeyOrdering::Comparable);
    EXPECT_GT(DictionaryKeyComparer<int32_t>::Default()->Compare(3, 2), 0);
    EXPECT_EQ(DictionaryKeyComparer<VexalEngine::Object*>::Default()->Ordering(), KeyOrdering::EngineObjectName);
    EXPECT_EQ(CompareEngineObjects(nullptr, nullptr), 0);
    // Live engine objects sort before null and destroyed ones, which are equal to each other.
    VexalEngine::Object* live = Alive<VexalEngine::Object>();
    VexalEngine::Object* destroyed = New<VexalEngine::Object>();
    EXPECT_LT(CompareEngineObjects(live, nullptr), 0);
    EXPECT_GT(CompareEngineObjects(destroyed, live), 0);
    EXPECT_EQ(CompareEngineObjects(destroyed, nullptr), 0);
    EXPECT_EQ(DictionaryKeyComparer<Token*>::Default()->Ordering(), KeyOrdering::KeyText);
    // Keys of another class order by their key texts, one way round or the other.
    auto* a = New<Token>();
    auto* b = New<Token>();
    int32_t ab = DictionaryKeyComparer<Token*>::Default()->Compare(a, b);
    EXPECT_NE(ab, 0);
    EXPECT_EQ(ab<0, DictionaryKeyComparer<Token*>::Default()->Compare(b, a)> 0);
    EXPECT_EQ(ab < 0, String::Compare(DictionaryKeyPaths::KeyToPathText(a), DictionaryKeyPaths::KeyToPathText(b)) < 0);
    EXPECT_EQ(DictionaryKeyComparer<Token*>::Default()->Compare(a, a), 0);
    // The typed providers check the untyped keys they are given.
    auto* provider = New<Vector2DictionaryKeyPathProvider>();
    EXPECT_TRUE(Raises([&] { IKeyPathProvider::Compare(provider, Box(Vector3{}), Box(Vector3{})); }, ClassOf<InvalidCastException>()));
}
