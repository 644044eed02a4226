#include <gtest/gtest.h>
#include <deque>
#include "Managed/Serializer/Tests/SaveFixtures.h"
#include "Managed/Serializer/Collections/CompiledCollections.h"
#include "Managed/Serializer/Values/TypeLocators.h"
#include "Managed/Serializer/Values/ValueFormatters.h"

using namespace sertest;
using B = std::vector<uint8_t>;
using VexalEngine::Bounds;
using VexalEngine::Color;
using Key = VexalEngine::Keyframe;
using VexalEngine::Vector3;
using EngineGradient = VexalEngine::Gradient;
using VexalEngine::GradientAlphaKey;
using VexalEngine::GradientAlphaKeyArray;
using VexalEngine::GradientColorKey;
using VexalEngine::GradientColorKeyArray;
using VexalEngine::GradientMode;

// The UI package's colour block as far as the serializer sees it: six properties by name.
namespace uitest
{
#define VX_COLOR_PROPERTY(M, Name) \
    M("get_" #Name, &ColorBlock::get_##Name, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_" #Name, &ColorBlock::set_##Name, MethodAttr::Public | MethodAttr::SpecialName)
#define VX_MEMBERS_ColorBlock(F, S, M, X) \
    F(Color, m_Normal, FieldAttr::Private) \
    F(Color, m_Highlighted, FieldAttr::Private) \
    F(Color, m_Pressed, FieldAttr::Private) \
    F(Color, m_Disabled, FieldAttr::Private) \
    F(float, m_Multiplier, FieldAttr::Private) \
    F(float, m_Fade, FieldAttr::Private) \
    VX_COLOR_PROPERTY(M, normalColor) \
    VX_COLOR_PROPERTY(M, highlightedColor) \
    VX_COLOR_PROPERTY(M, pressedColor) \
    VX_COLOR_PROPERTY(M, disabledColor) \
    VX_COLOR_PROPERTY(M, colorMultiplier) \
    VX_COLOR_PROPERTY(M, fadeDuration)
struct ColorBlock
{
    VX_STRUCT(ColorBlock, "VexalEngine.UI", "ColorBlock", "Tests.dll", TypeAttr::Public)
    Color get_normalColor() const { return m_Normal; }
    void set_normalColor(Color c) { m_Normal = c; }
    Color get_highlightedColor() const { return m_Highlighted; }
    void set_highlightedColor(Color c) { m_Highlighted = c; }
    Color get_pressedColor() const { return m_Pressed; }
    void set_pressedColor(Color c) { m_Pressed = c; }
    Color get_disabledColor() const { return m_Disabled; }
    void set_disabledColor(Color c) { m_Disabled = c; }
    float get_colorMultiplier() const { return m_Multiplier; }
    void set_colorMultiplier(float v) { m_Multiplier = v; }
    float get_fadeDuration() const { return m_Fade; }
    void set_fadeDuration(float v) { m_Fade = v; }
};
#undef VX_COLOR_PROPERTY
// Same name, another namespace: not the UI package's.
#define VX_MEMBERS_OtherBlock(F, S, M, X) F(float, value, FieldAttr::Public)
struct OtherBlock
{
    VX_STRUCT(OtherBlock, "Game.UI", "ColorBlock", "Tests.dll", TypeAttr::Public)
};
} // namespace uitest

namespace
{
// Entries as the format lays them: code, then for a named one the name in the two-byte form.
B Named(uint8_t code, const char* name)
{
    B out = {code, 1, uint8_t(std::strlen(name)), 0, 0, 0};
    for (const char* c = name; *c; ++c)
        out.insert(out.end(), {uint8_t(*c), 0});
    return out;
}
// Unnamed single 0x20 and int32 0x18, little-endian payloads.
const B kOne = {0x20, 0, 0, 0x80, 0x3F}, kTwo = {0x20, 0, 0, 0, 0x40}, kThree = {0x20, 0, 0, 0x40, 0x40}, kFour = {0x20, 0, 0, 0x80, 0x40};
const B kIntZero = {0x18, 0, 0, 0, 0};

template <class T>
TypedFormatter<T>* FormatterOf()
{
    Initialize();
    return FormatterLocator::GetFormatter<T>(nullptr);
}
template <class T>
B WrittenBy(TypedFormatter<T>* formatter, T value)
{
    return Written([&](BinaryDataWriter* w) { formatter->Serialize(value, w); });
}

// The layout the keyframe formatter fixed, put back after the test.
struct KeyframeLayout
{
    explicit KeyframeLayout(bool versioned)
    {
        KeyframeFormatter::EnsureSetUp();
        saved = KeyframeFormatter::s_UsesVersionedLayout;
        KeyframeFormatter::s_UsesVersionedLayout = versioned;
    }
    ~KeyframeLayout() { KeyframeFormatter::s_UsesVersionedLayout = saved; }
    bool saved;
};

// The engine's side of gradients, kept as the keys and mode it was given; the mode's accessors
// fail on demand, as a gradient whose engine side is gone does.
struct FakeEngineGradients
{
    struct Native
    {
        std::vector<GradientAlphaKey> alphas;
        std::vector<GradientColorKey> colors;
        int32_t mode = 0;
    };
    static inline std::deque<Native> made; // never freed while the process runs: the collector may still finalize
    static inline bool modeFails = false;

    static Native& Of(ScriptingObjectPtr self) { return *static_cast<Native*>(static_cast<EngineGradient*>(self)->m_Ptr); }
    template <class KeyArray, class K>
    static ScriptingArrayPtr ToArray(const std::vector<K>& keys)
    {
        auto* array = KeyArray::New(int32_t(keys.size()));
        std::copy(keys.begin(), keys.end(), array->Elements());
        return reinterpret_cast<ScriptingArrayPtr>(array);
    }
    template <class KeyArray, class K>
    static void FromArray(ScriptingArrayPtr keys, std::vector<K>& into)
    {
        auto* array = reinterpret_cast<KeyArray*>(keys);
        if (array)
            into.assign(array->Elements(), array->Elements() + array->Length());
    }
    static void FailIfAsked()
    {
        if (modeFails)
            vexrt::Raise<vexrt::InvalidOperationException>("the engine gradient is gone");
    }

    FakeEngineGradients()
    {
        static bool installed = false;
        if (!installed)
        {
            installed = true;
            vexrt::RegisterInternalCall(
                "VexalEngine.Gradient::Init", +[]() -> void* { return &made.emplace_back(); });
            vexrt::RegisterInternalCall(
                "VexalEngine.Gradient::Cleanup", +[](ScriptingObjectPtr) {});
            vexrt::RegisterInternalCall(
                "VexalEngine.Gradient::get_alphaKeys",
                +[](ScriptingObjectPtr self) { return ToArray<GradientAlphaKeyArray>(Of(self).alphas); });
            vexrt::RegisterInternalCall(
                "VexalEngine.Gradient::set_alphaKeys",
                +[](ScriptingObjectPtr self, ScriptingArrayPtr keys) { FromArray<GradientAlphaKeyArray>(keys, Of(self).alphas); });
            vexrt::RegisterInternalCall(
                "VexalEngine.Gradient::get_colorKeys",
                +[](ScriptingObjectPtr self) { return ToArray<GradientColorKeyArray>(Of(self).colors); });
            vexrt::RegisterInternalCall(
                "VexalEngine.Gradient::set_colorKeys",
                +[](ScriptingObjectPtr self, ScriptingArrayPtr keys) { FromArray<GradientColorKeyArray>(keys, Of(self).colors); });
            vexrt::RegisterInternalCall(
                "VexalEngine.Gradient::get_mode", +[](ScriptingObjectPtr self) {
                    FailIfAsked();
                    return Of(self).mode;
                });
            vexrt::RegisterInternalCall(
                "VexalEngine.Gradient::set_mode", +[](ScriptingObjectPtr self, int32_t mode) {
                    FailIfAsked();
                    Of(self).mode = mode;
                });
        }
        modeFails = false;
    }
    ~FakeEngineGradients() { modeFails = false; }
};

// The gradient type's mode property as the formatter found it, replaced for the test.
struct ModeProperty
{
    explicit ModeProperty(RuntimePropertyInfo* replacement)
    {
        GradientFormatter::EnsureSetUp();
        saved = GradientFormatter::s_ModeProperty;
        GradientFormatter::s_ModeProperty = replacement;
    }
    ~ModeProperty() { GradientFormatter::s_ModeProperty = saved; }
    RuntimePropertyInfo* saved;
};

B FloatEntry(float f)
{
    B out = {0x20, 0, 0, 0, 0};
    std::memcpy(out.data() + 1, &f, 4);
    return out;
}
B Int32Entry(int32_t v) { return {0x18, uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// A type entry: its name the first time a run meets it, else its id.
B TypeEntry(int32_t id, const std::u16string& name = u"") { return name.empty() ? B{0x30, uint8_t(id), 0, 0, 0} : Cat({{0x2F, uint8_t(id), 0, 0, 0}, Text(name)}); }
// The engine colour as its nested struct node.
B ColorNode(const B& type, Color c) { return Cat({{0x04}, type, FloatEntry(c.r), FloatEntry(c.g), FloatEntry(c.b), FloatEntry(c.a), {0x05}}); }

// One alpha key (0.5 at 0.25), two colour keys (red at 0, blue at 1), as the first run of types
// lays them; the node ids count from 0.
const B kGradientKeys = Cat({
    {0x02},
    TypeEntry(0, u"VexalEngine.GradientAlphaKey[], VexalEngine.CoreModule"),
    {0, 0, 0, 0},
    ArrayStart(1),
    {0x04},
    TypeEntry(1, u"VexalEngine.GradientAlphaKey, VexalEngine.CoreModule"),
    FloatEntry(0.5f),
    FloatEntry(0.25f),
    {0x05},
    {0x07},
    {0x05},
    {0x02},
    TypeEntry(2, u"VexalEngine.GradientColorKey[], VexalEngine.CoreModule"),
    {1, 0, 0, 0},
    ArrayStart(2),
    {0x04},
    TypeEntry(3, u"VexalEngine.GradientColorKey, VexalEngine.CoreModule"),
    ColorNode(TypeEntry(4, u"VexalEngine.Color, VexalEngine.CoreModule"), Color{1, 0, 0, 1}),
    FloatEntry(0),
    {0x05},
    {0x04},
    TypeEntry(3),
    ColorNode(TypeEntry(4), Color{0, 0, 1, 1}),
    FloatEntry(1),
    {0x05},
    {0x07},
    {0x05},
});
// The named mode entry: a boxed mode in a node of its own.
B ModeEntry(int32_t mode)
{
    return Cat({{0x01}, Text(u"mode"), TypeEntry(5, u"VexalEngine.GradientMode, VexalEngine.CoreModule"), {2, 0, 0, 0}, Int32Entry(mode), {0x05}});
}

// The gradient's own node around its entries, as its serializer opens it: id 16, and a type id
// the entries inside do not use.
const B kGradientNode = Cat({{0x02}, TypeEntry(9, u"VexalEngine.Gradient, VexalEngine.CoreModule"), {16, 0, 0, 0}});
BinaryDataReader* InGradientNode(const B& entries)
{
    BinaryDataReader* reader = ReaderOver(Cat({kGradientNode, entries, {0x05}}));
    Class* type = nullptr;
    EXPECT_TRUE(reader->EnterNode(type));
    EXPECT_EQ(type, ClassOf<EngineGradient>());
    return reader;
}

// The fixture's keys read, the new gradient's mode kept, no report, and the integer `next` left.
void ExpectKeysKeptModeAndLeft(BinaryDataReader* reader, int32_t next)
{
    EngineGradient* back = FormatterOf<EngineGradient*>()->Deserialize(reader);
    EXPECT_EQ(FakeEngineGradients::Of(back).mode, 0);
    EXPECT_EQ(FakeEngineGradients::Of(back).alphas.size(), 1u);
    EXPECT_EQ(FakeEngineGradients::Of(back).colors.size(), 2u);
    int32_t value = 0;
    EXPECT_TRUE(reader->ReadInt32(value));
    EXPECT_EQ(value, next);
    EXPECT_TRUE(Logged().empty());
}

EngineGradient* NewGradient(std::initializer_list<GradientAlphaKey> alphas, std::initializer_list<GradientColorKey> colors, GradientMode mode)
{
    auto* gradient = New<EngineGradient>();
    gradient->Ctor();
    auto* a = GradientAlphaKeyArray::New(int32_t(alphas.size()));
    std::copy(alphas.begin(), alphas.end(), a->Elements());
    auto* c = GradientColorKeyArray::New(int32_t(colors.size()));
    std::copy(colors.begin(), colors.end(), c->Elements());
    gradient->set_alphaKeys(a);
    gradient->set_colorKeys(c);
    gradient->set_mode(mode);
    return gradient;
}
EngineGradient* TheGradientLaidOut() { return NewGradient({{0.5f, 0.25f}}, {{Color{1, 0, 0, 1}, 0}, {Color{0, 0, 1, 1}, 1}}, GradientMode::Fixed); }
FakeEngineGradients::Native& NativeOf(EngineGradient* gradient) { return FakeEngineGradients::Of(gradient); }

// The bytes of a writer whose warnings are recorded.
template <class Fn>
B WrittenRecording(Fn write)
{
    MemoryStream* stream = MemoryStream::Create();
    BinaryDataWriter* writer = BinaryDataWriter::Create(stream, WritingContext());
    writer->PrepareNewSession();
    write(writer);
    writer->FlushToStream();
    return StreamBytes(stream);
}

struct ClockAt
{
    static inline int64_t offset = 0;
    static int64_t Now() { return 0; }
    static int64_t Offset(int64_t) { return offset; }
    explicit ClockAt(int64_t hours) { offset = hours * kTicksPerHour; }
    static constexpr TimeSource kSource{&Now, &Offset};
    ScopedSlotInstall<const TimeSource> installed{gTimeSource, &kSource};
};
} // namespace

TEST(ValueFormatters, FloatRunsAreTheirMembersInOrder)
{
    B v3 = WrittenBy(FormatterOf<Vector3>(), Vector3{1, 2, 3});
    EXPECT_EQ(v3, Cat({kOne, kTwo, kThree}));
    B color = WrittenBy(FormatterOf<Color>(), Color{4, 3, 2, 1});
    EXPECT_EQ(color, Cat({kFour, kThree, kTwo, kOne}));
    B quaternion = WrittenBy(FormatterOf<VexalEngine::Quaternion>(), VexalEngine::Quaternion{2, 1, 4, 3});
    EXPECT_EQ(quaternion, Cat({kTwo, kOne, kFour, kThree}));
    B bytes = WrittenBy(FormatterOf<VexalEngine::Color32>(), VexalEngine::Color32{1, 2, 3, 250});
    EXPECT_EQ(bytes, (B{0x12, 1, 0x12, 2, 0x12, 3, 0x12, 250}));

    Vector3 back = FormatterOf<Vector3>()->Deserialize(ReaderOver(Cat({kThree, kOne, kFour})));
    EXPECT_EQ(back.x, 3);
    EXPECT_EQ(back.y, 1);
    EXPECT_EQ(back.z, 4);
}

TEST(ValueFormatters, MasksAndGradientKeysAreTheirMembersInOrder)
{
    const B mask = Int32Entry(-8);
    EXPECT_EQ(WrittenBy(FormatterOf<VexalEngine::LayerMask>(), VexalEngine::LayerMask{-8}), mask);
    EXPECT_EQ(FormatterOf<VexalEngine::LayerMask>()->Deserialize(ReaderOver(Cat({Int32Entry(0x105)}))).get_value(), 0x105);

    EXPECT_EQ(WrittenBy(FormatterOf<GradientAlphaKey>(), GradientAlphaKey{0.5f, 0.25f}), Cat({FloatEntry(0.5f), FloatEntry(0.25f)}));
    GradientAlphaKey alpha = FormatterOf<GradientAlphaKey>()->Deserialize(ReaderOver(Cat({kThree, kFour})));
    EXPECT_EQ(alpha.alpha, 3);
    EXPECT_EQ(alpha.time, 4);

    // The colour is a node of its own; the time follows it, unnamed.
    const B colorKey = Cat({ColorNode(TypeEntry(0, u"VexalEngine.Color, VexalEngine.CoreModule"), Color{1, 2, 3, 4}), FloatEntry(0.75f)});
    EXPECT_EQ(WrittenBy(FormatterOf<GradientColorKey>(), GradientColorKey{Color{1, 2, 3, 4}, 0.75f}), colorKey);
    GradientColorKey key = FormatterOf<GradientColorKey>()->Deserialize(ReaderOver(colorKey));
    EXPECT_EQ(key.color.r, 1);
    EXPECT_EQ(key.color.a, 4);
    EXPECT_EQ(key.time, 0.75f);
}

TEST(GradientFormatter, KeyArraysThenTheNamedMode)
{
    FakeEngineGradients engine;
    auto* formatter = FormatterOf<EngineGradient*>();
    EXPECT_EQ(formatter->GetClass(), ClassOf<GradientFormatter>());
    const B stored = Cat({kGradientKeys, ModeEntry(1)});
    EXPECT_EQ(WrittenBy(formatter, TheGradientLaidOut()), stored);

    // The new gradient answers its node's id before its keys are read.
    BinaryDataReader* reader = InGradientNode(stored);
    EngineGradient* back = formatter->Deserialize(reader);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(reader->get_Context()->GetInternalReference(16), back);
    FakeEngineGradients::Native& native = NativeOf(back);
    ASSERT_EQ(native.alphas.size(), 1u);
    EXPECT_EQ(native.alphas[0].alpha, 0.5f);
    EXPECT_EQ(native.alphas[0].time, 0.25f);
    ASSERT_EQ(native.colors.size(), 2u);
    EXPECT_EQ(native.colors[0].color.r, 1);
    EXPECT_EQ(native.colors[1].color.b, 1);
    EXPECT_EQ(native.colors[1].time, 1);
    EXPECT_EQ(native.mode, 1);
    EXPECT_EQ(reader->PeekEntry(), EntryType::NodeEnd);
    EXPECT_TRUE(Logged().empty());
}

// Without a mode entry the new gradient keeps its mode, and what follows is left for the caller:
// another name, or no name at all.
TEST(GradientFormatter, DataWithoutTheModeEntry)
{
    FakeEngineGradients engine;
    const B others[] = {Int32Entry(1), Cat({{0x17}, Text(u"blend"), {1, 0, 0, 0}})};
    for (const B& next : others)
        ExpectKeysKeptModeAndLeft(InGradientNode(Cat({kGradientKeys, next})), 1);
}

// A gradient type without the mode property writes no mode and skips a stored one.
TEST(GradientFormatter, AMissingModePropertySkipsTheModeEntry)
{
    FakeEngineGradients engine;
    ModeProperty missing(nullptr);
    auto* formatter = FormatterOf<EngineGradient*>();
    EXPECT_EQ(WrittenBy(formatter, TheGradientLaidOut()), kGradientKeys);

    ExpectKeysKeptModeAndLeft(InGradientNode(Cat({kGradientKeys, ModeEntry(1), Int32Entry(7)})), 7);
}

// A mode that cannot be read from the gradient, or stored into it, is a warning; the keys stand.
TEST(GradientFormatter, AFailingModeIsAWarning)
{
    FakeEngineGradients engine;
    auto* formatter = FormatterOf<EngineGradient*>();
    EngineGradient* gradient = TheGradientLaidOut();
    FakeEngineGradients::modeFails = true;
    EXPECT_EQ(WrittenRecording([&](BinaryDataWriter* w) { formatter->Serialize(gradient, w); }), kGradientKeys);
    EXPECT_EQ(Logged(), (std::vector<std::string>{"warning The gradient's mode could not be written; the gradient is stored without it."}));

    EngineGradient* back = formatter->Deserialize(InGradientNode(Cat({kGradientKeys, ModeEntry(1)})));
    EXPECT_EQ(Logged(), (std::vector<std::string>{"warning The gradient's stored mode could not be read; the gradient keeps the mode it had."}));
    FakeEngineGradients::modeFails = false;
    EXPECT_EQ(NativeOf(back).mode, 0);
    EXPECT_EQ(NativeOf(back).colors.size(), 2u);

    // A mode entry holding no mode fails to be stored the same way.
    const B text = Cat({{0x27}, Text(u"mode"), Text(u"fixed")});
    back = formatter->Deserialize(InGradientNode(Cat({kGradientKeys, text})));
    EXPECT_EQ(NativeOf(back).mode, 0);
    EXPECT_EQ(CountLogged("the gradient keeps the mode it had"), 1u);
}

// A gradient saved whole, key arrays, mode and all, reads back the same, also through the JSON form.
TEST(GradientFormatter, SeveralKeysRoundTrip)
{
    FakeEngineGradients engine;
    Initialize();
    EngineGradient* gradient = NewGradient({{1, 0}, {0.25f, 0.4f}, {0, 1}},
                                           {{Color{1, 0, 0, 1}, 0}, {Color{0, 1, 0, 1}, 0.3f}, {Color{0, 0, 1, 1}, 0.6f}, {Color{1, 1, 1, 1}, 1}},
                                           GradientMode::Fixed);
    const B saved = Save<EngineGradient*>(gradient);
    EngineGradient* back = ReadBack<EngineGradient*>(saved);
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back, gradient);
    const FakeEngineGradients::Native& was = NativeOf(gradient);
    const FakeEngineGradients::Native& is = NativeOf(back);
    ASSERT_EQ(is.alphas.size(), was.alphas.size());
    for (size_t i = 0; i < was.alphas.size(); ++i)
    {
        EXPECT_EQ(is.alphas[i].alpha, was.alphas[i].alpha) << i;
        EXPECT_EQ(is.alphas[i].time, was.alphas[i].time) << i;
    }
    ASSERT_EQ(is.colors.size(), was.colors.size());
    for (size_t i = 0; i < was.colors.size(); ++i)
    {
        EXPECT_EQ(std::memcmp(&is.colors[i].color, &was.colors[i].color, sizeof(Color)), 0) << i;
        EXPECT_EQ(is.colors[i].time, was.colors[i].time) << i;
    }
    EXPECT_EQ(is.mode, 1);
    EXPECT_EQ(ThroughJson<EngineGradient*>(saved), saved);
    EXPECT_TRUE(Logged().empty());
}

// A value type never touches the reference map, whatever the node's id.
TEST(ValueFormatters, BoundsStoreTheirSize)
{
    Bounds bounds = Bounds::Make(Vector3{0.5f, 0, -1}, Vector3{2, 4, 6});
    ASSERT_EQ(bounds.get_extents().y, 2);
    B bytes = WrittenBy(FormatterOf<Bounds>(), bounds);
    BinaryDataReader* reader = ReaderOver(bytes);
    Vector3 centre = Serializer::Get<Vector3>()->ReadValue(reader);
    Vector3 size = Serializer::Get<Vector3>()->ReadValue(reader);
    EXPECT_EQ(centre.x, 0.5f);
    EXPECT_EQ(centre.z, -1);
    EXPECT_EQ(size.x, 2);
    EXPECT_EQ(size.y, 4);
    EXPECT_EQ(size.z, 6);

    Bounds back = FormatterOf<Bounds>()->Deserialize(ReaderOver(bytes));
    EXPECT_EQ(back.get_extents().x, 1);
    EXPECT_EQ(back.get_extents().y, 2);
    EXPECT_EQ(back.get_extents().z, 3);
    EXPECT_EQ(back.get_center().x, 0.5f);
}

TEST(ValueFormatters, LegacyKeyframeLayout)
{
    KeyframeLayout legacy(false);
    Key key = Key::Make(1, 2, 3, 4);
    key.m_WeightedMode = 3;
    key.m_InWeight = 0.5f;
    EXPECT_EQ(WrittenBy(FormatterOf<Key>(), key), Cat({kThree, kFour, kOne, kTwo, kIntZero}));

    Key back = FormatterOf<Key>()->Deserialize(ReaderOver(Cat({kThree, kFour, kOne, kTwo, kIntZero})));
    EXPECT_EQ(back.m_Time, 1);
    EXPECT_EQ(back.m_Value, 2);
    EXPECT_EQ(back.m_InTangent, 3);
    EXPECT_EQ(back.m_OutTangent, 4);
    EXPECT_EQ(back.m_WeightedMode, 0);
    EXPECT_EQ(back.m_InWeight, 0);
    EXPECT_EQ(back.m_OutWeight, 0);
}

// The versioned layout reads whatever the layout this engine writes.
TEST(ValueFormatters, VersionedKeyframeLayout)
{
    const B version = Cat({Named(0x17, "version"), {1, 0, 0, 0}});
    {
        KeyframeLayout versioned(true);
        Key key = Key::Make(1, 2, 3, 4);
        key.m_WeightedMode = 2;
        key.m_OutWeight = 0.25f;
        B bytes = WrittenBy(FormatterOf<Key>(), key);
        ASSERT_GT(bytes.size(), version.size());
        EXPECT_EQ(B(bytes.begin(), bytes.begin() + version.size()), version);
        KeyframeLayout legacy(false);
        Key back = FormatterOf<Key>()->Deserialize(ReaderOver(bytes));
        EXPECT_EQ(back.m_Time, 1);
        EXPECT_EQ(back.m_OutTangent, 4);
        EXPECT_EQ(back.m_WeightedMode, 2);
        EXPECT_EQ(back.m_OutWeight, 0.25f);
    }
    KeyframeLayout legacy(false);
    const B stored = Cat({version, Named(0x1F, "m_Value"), {0, 0, 0, 0x40}, Named(0x1F, "m_Time"), {0, 0, 0x80, 0x3F}, Named(0x17, "m_WeightedMode"), {1, 0, 0, 0}, Named(0x1F, "m_InWeight"), {0, 0, 0, 0x3F}});
    Key back = FormatterOf<Key>()->Deserialize(ReaderOver(stored));
    EXPECT_EQ(back.m_Time, 1);
    EXPECT_EQ(back.m_Value, 2);
    EXPECT_EQ(back.m_WeightedMode, 1);
    EXPECT_EQ(back.m_InWeight, 0.5f);
}

TEST(ValueFormatters, VersionNumbers)
{
    const B undefined = {0x18, 0xFF, 0xFF, 0xFF, 0xFF};
    auto* formatter = FormatterOf<Version*>();
    EXPECT_EQ(WrittenBy(formatter, Version::Create(1, 2)), Cat({{0x18, 1, 0, 0, 0}, {0x18, 2, 0, 0, 0}, undefined, undefined}));
    EXPECT_EQ(WrittenBy(formatter, Version::Create(1, 2, 3)), Cat({{0x18, 1, 0, 0, 0}, {0x18, 2, 0, 0, 0}, {0x18, 3, 0, 0, 0}, undefined}));
    struct Case
    {
        B stored;
        const char* reads;
    };
    const Case cases[] = {
        {Cat({{0x18, 1, 0, 0, 0}, {0x18, 2, 0, 0, 0}, undefined, undefined}), "1.2"},
        {Cat({{0x18, 1, 0, 0, 0}, {0x18, 2, 0, 0, 0}, {0x18, 3, 0, 0, 0}, undefined}), "1.2.3"},
        {Cat({{0x18, 1, 0, 0, 0}, {0x18, 2, 0, 0, 0}, {0x18, 3, 0, 0, 0}, {0x18, 4, 0, 0, 0}}), "1.2.3.4"},
        {Cat({{0x18, 1, 0, 0, 0}, undefined, {0x18, 5, 0, 0, 0}, {0x18, 6, 0, 0, 0}}), "0.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(U(formatter->Deserialize(ReaderOver(c.stored))->ToString()), c.reads);
}

TEST(ValueFormatters, DateTimesInTheirBinaryForm)
{
    auto* formatter = FormatterOf<DateTime>();
    DateTime utc = DateTime::Create(2021, 3, 4, 5, 6, 7, 0, DateTimeKind::Utc);
    B bytes = WrittenBy(formatter, utc);
    uint64_t bits = uint64_t(utc.get_Ticks()) | (1ull << 62);
    B expected = {0x1C};
    for (int i = 0; i < 8; ++i)
        expected.push_back(uint8_t(bits >> (8 * i)));
    EXPECT_EQ(bytes, expected);
    DateTime back = formatter->Deserialize(ReaderOver(bytes));
    EXPECT_EQ(back._dateData, utc._dateData);

    // Written two hours east of UTC, read five hours west: the same instant, in the reader's zone.
    DateTime local = DateTime::Create(2021, 3, 4, 12, 0, 0, 0, DateTimeKind::Local);
    B written;
    {
        ClockAt east(2);
        written = WrittenBy(formatter, local);
    }
    ClockAt west(-5);
    DateTime read = formatter->Deserialize(ReaderOver(written));
    EXPECT_EQ(read.Kind(), DateTimeKind::Local);
    EXPECT_EQ(read.get_Ticks(), local.get_Ticks() - 7 * kTicksPerHour);

    // Another kind of entry stays for the caller; the value is the zero date.
    BinaryDataReader* reader = ReaderOver({0x28, 1, 1, 0, 0, 0, 'x', 0});
    EXPECT_EQ(formatter->Deserialize(reader)._dateData, 0u);
    EXPECT_EQ(reader->PeekEntry(), EntryType::String);
}

TEST(ValueFormatters, DateTimeOffsetsAsRoundTripText)
{
    auto* formatter = FormatterOf<DateTimeOffset>();
    DateTimeOffset value = DateTimeOffset::Create(DateTime::Create(2021, 3, 4, 5, 6, 7).get_Ticks() + 1234567, TimeSpan::Create(2, 0, 0));
    const char text[] = "2021-03-04T05:06:07.1234567+02:00";
    B stored = {0x28, 1, 33, 0, 0, 0};
    for (const char* c = text; *c; ++c)
        stored.insert(stored.end(), {uint8_t(*c), 0});
    EXPECT_EQ(WrittenBy(formatter, value), stored);

    // How the text reads does not depend on where or how the reading device is set.
    ClockAt elsewhere(9);
    DateTimeOffset back = formatter->Deserialize(ReaderOver(stored));
    EXPECT_TRUE(back.EqualsExact(value));
    const char* refused[] = {"04/03/2021 05:06:07 +02:00", "2021-03-04T05:06:07+02:00", "2021-13-04T05:06:07.1234567+02:00", "not a date"};
    for (const char* t : refused)
    {
        DateTimeOffset parsed = DateTimeOffset::MinValue();
        EXPECT_FALSE(DateTimeOffsetFormatter::TryParseRoundTrip(S(t), parsed)) << t;
    }
    B garbage = {0x28, 1, 1, 0, 0, 0, '?', 0};
    EXPECT_TRUE(formatter->Deserialize(ReaderOver(garbage)).EqualsExact(DateTimeOffset::MinValue()));
}

TEST(ValueFormatters, TimeSpansAsTicks)
{
    auto* formatter = FormatterOf<TimeSpan>();
    EXPECT_EQ(WrittenBy(formatter, TimeSpan::FromTicks(0x0102)), (B{0x1C, 2, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(formatter->Deserialize(ReaderOver({0x1C, 2, 1, 0, 0, 0, 0, 0, 0})).get_Ticks(), 0x0102);
    EXPECT_EQ(formatter->Deserialize(ReaderOver({0x2C, 1})).get_Ticks(), 0);
}

TEST(ValueFormatters, TypesByTheBindersName)
{
    Initialize();
    vexrt::Object* formatter = nullptr;
    auto* locator = New<TypeFormatterLocator>();
    for (FormatterSearchStage stage : {FormatterSearchStage::BeforeRegistered, FormatterSearchStage::AfterRegistered})
    {
        EXPECT_TRUE(locator->TryGetFormatter(TypeFormatter::DescriptorClass(), stage, nullptr, formatter));
        EXPECT_EQ(formatter->GetClass(), ClassOf<TypeFormatter>());
        EXPECT_FALSE(locator->TryGetFormatter(ClassOf<Vector3>(), stage, nullptr, formatter));
        EXPECT_EQ(formatter, nullptr);
    }
    locator->TryGetFormatter(TypeFormatter::DescriptorClass(), FormatterSearchStage::BeforeRegistered, nullptr, formatter);
    auto* types = static_cast<TypeFormatter*>(formatter);
    B bytes = WrittenBy<vexrt::Object*>(types, TypeObjectOf(ClassOf<Vector3>()));
    String* name = TypeBinder::Default()->TypeToName(ClassOf<Vector3>(), nullptr);
    B expected = {0x28, 1, uint8_t(name->Length()), 0, 0, 0};
    for (int32_t i = 0; i < name->Length(); ++i)
        expected.insert(expected.end(), {uint8_t(name->Chars()[i]), 0});
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(ClassFromTypeObject(types->Deserialize(ReaderOver(bytes))), ClassOf<Vector3>());
    EXPECT_EQ(types->Deserialize(ReaderOver({0x28, 1, 3, 0, 0, 0, 'N', 0, 'o', 0, 'p', 0})), nullptr);
    EXPECT_EQ(types->Deserialize(ReaderOver({0x18, 1, 0, 0, 0})), nullptr);
}

TEST(ValueFormatters, ColorGroupsByPropertyName)
{
    Initialize();
    ClassOf<ColorGroupFormatter<uitest::ColorBlock>>();
    auto* locator = New<NamedTypeFormatterLocator>();
    vexrt::Object* formatter = nullptr;
    EXPECT_FALSE(locator->TryGetFormatter(ClassOf<uitest::ColorBlock>(), FormatterSearchStage::AfterRegistered, nullptr, formatter));
    EXPECT_FALSE(locator->TryGetFormatter(ClassOf<uitest::OtherBlock>(), FormatterSearchStage::BeforeRegistered, nullptr, formatter));
    ASSERT_TRUE(locator->TryGetFormatter(ClassOf<uitest::ColorBlock>(), FormatterSearchStage::BeforeRegistered, nullptr, formatter));
    auto* groups = static_cast<TypedFormatter<uitest::ColorBlock>*>(formatter);
    EXPECT_EQ(groups->GetClass(), ClassOf<ColorGroupFormatter<uitest::ColorBlock>>());

    uitest::ColorBlock block{};
    block.m_Normal = Color{1, 0, 0, 1};
    block.m_Highlighted = Color{0, 1, 0, 1};
    block.m_Pressed = Color{0, 0, 1, 1};
    block.m_Disabled = Color{0.5f, 0.5f, 0.5f, 0.5f};
    block.m_Multiplier = 2;
    block.m_Fade = 0.25f;
    B bytes = WrittenBy(groups, block);
    // Six unnamed entries: four colours, then two floats.
    BinaryDataReader* reader = ReaderOver(bytes);
    EXPECT_EQ(Serializer::Get<Color>()->ReadValue(reader).r, 1);
    EXPECT_EQ(Serializer::Get<Color>()->ReadValue(reader).g, 1);
    EXPECT_EQ(Serializer::Get<Color>()->ReadValue(reader).b, 1);
    EXPECT_EQ(Serializer::Get<Color>()->ReadValue(reader).a, 0.5f);
    EXPECT_EQ(Serializer::Get<float>()->ReadValue(reader), 2);
    EXPECT_EQ(Serializer::Get<float>()->ReadValue(reader), 0.25f);
    EXPECT_EQ(reader->PeekEntry(), EntryType::StreamEnd);

    uitest::ColorBlock back = groups->Deserialize(ReaderOver(bytes));
    EXPECT_EQ(back.m_Normal.r, 1);
    EXPECT_EQ(back.m_Highlighted.g, 1);
    EXPECT_EQ(back.m_Pressed.b, 1);
    EXPECT_EQ(back.m_Disabled.r, 0.5f);
    EXPECT_EQ(back.m_Multiplier, 2);
    EXPECT_EQ(back.m_Fade, 0.25f);
}

TEST(ValueFormatters, NeverSerializedTypeWritesNothing)
{
    auto* formatter = FormatterOf<VexalEngine::Coroutine*>();
    EXPECT_EQ(formatter->GetClass(), ClassOf<NeverSerializedTypeFormatter>());
    EXPECT_TRUE(WrittenBy<VexalEngine::Coroutine*>(formatter, New<VexalEngine::Coroutine>()).empty());
    BinaryDataReader* reader = ReaderOver({0x18, 1, 0, 0, 0});
    EXPECT_EQ(formatter->Deserialize(reader), nullptr);
    EXPECT_EQ(reader->PeekEntry(), EntryType::Integer);
}

// A saved list of engine values goes through the same formatters inside its element nodes.
TEST(ValueFormatters, ListsOfValuesRoundTrip)
{
    Initialize();
    using Vectors = List<Vector3>;
    CompileSerializer<Vectors*>();
    auto* list = Vectors::Create();
    list->Add(Vector3{1, 2, 3});
    list->Add(Vector3{-4, 5.5f, 6});
    EXPECT_EQ(ThroughJson<Vectors*>(Save(list)), Save(list));
    Vectors* back = ReadBack<Vectors*>(Save(list));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->get_Count(), 2);
    EXPECT_EQ(back->get_Item(1).y, 5.5f);
    EXPECT_TRUE(Logged().empty());
}

// Elements stored exactly as this system writes them are read a whole node at a time; any other
// element of the same list (a named node, a wider number, an entry too many, another stored type,
// read as a vector with a warning) reads as it always did, and the elements after it as before.
TEST(ValueFormatters, ListElementsReadTheSameWhicheverWayTheyAreStored)
{
    Initialize();
    using Vectors = List<Vector3>;
    CompileSerializer<Vectors*>();
    const std::u16string vector = u"VexalEngine.Vector3, VexalEngine.CoreModule";
    auto exact = [](float x) { return Cat({{0x04}, TypeEntry(1), FloatEntry(x), FloatEntry(x + 1), FloatEntry(x + 2), {0x05}}); };
    const B doubleTwo = {0x22, 0, 0, 0, 0, 0, 0, 0, 0x40};
    const B elements[] = {
        Cat({{0x04}, TypeEntry(1, vector), FloatEntry(1), FloatEntry(2), FloatEntry(3), {0x05}}),
        exact(4),
        Cat({{0x03}, Text(u"v"), TypeEntry(1), FloatEntry(7), FloatEntry(8), FloatEntry(9), {0x05}}),
        Cat({{0x04}, TypeEntry(1), FloatEntry(10), doubleTwo, FloatEntry(12), {0x05}}),
        Cat({{0x04}, TypeEntry(1), FloatEntry(13), FloatEntry(14), FloatEntry(15), Int32Entry(99), {0x05}}),
        exact(16),
        Cat({{0x04}, TypeEntry(2, u"VexalEngine.Vector2, VexalEngine.CoreModule"), FloatEntry(19), FloatEntry(20), {0x05}}),
        Cat({{0x04}, TypeEntry(1), FloatEntry(22), FloatEntry(23), FloatEntry(24), {0x05}}),
    };
    B stored = Cat({{0x02, 0x2F, 0, 0, 0, 0}, Text(u"System.Collections.Generic.List`1[[VexalEngine.Vector3, VexalEngine.CoreModule]], mscorlib"), {0, 0, 0, 0}, ArrayStart(std::size(elements))});
    for (const B& e : elements)
        stored = Cat({stored, e});
    stored = Cat({stored, {0x07}, {0x05}});
    Vectors* back = ReadBack<Vectors*>(stored);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->get_Count(), 8);
    const float expected[8][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 2, 12}, {13, 14, 15}, {16, 17, 18}, {19, 20, 0}, {22, 23, 24}};
    for (int32_t i = 0; i < 8; ++i)
    {
        Vector3 v = back->get_Item(i);
        EXPECT_EQ(v.x, expected[i][0]) << i;
        EXPECT_EQ(v.y, expected[i][1]) << i;
        EXPECT_EQ(v.z, expected[i][2]) << i;
    }
    EXPECT_EQ(Logged(), (std::vector<std::string>{"warning A value of VexalEngine.Vector3 was expected, but the data holds a VexalEngine.Vector2."}));
}

namespace
{
// The engine's side of curves: the keys it was made from and the two wrap modes.
struct FakeEngineCurves
{
    struct Native
    {
        std::vector<Key> keys;
        int32_t pre = 0, post = 0;
    };
    static inline std::deque<Native> made; // never freed while the process runs: the collector may still finalize
    static Native& Of(ScriptingObjectPtr self) { return *static_cast<Native*>(static_cast<VexalEngine::AnimationCurve*>(self)->m_Ptr); }
    FakeEngineCurves()
    {
        static bool installed = false;
        if (installed)
            return;
        installed = true;
        vexrt::RegisterInternalCall(
            "VexalEngine.AnimationCurve::Internal_Create", +[](ScriptingArrayPtr keys) -> void* {
                Native& native = made.emplace_back();
                if (auto* array = reinterpret_cast<VexalEngine::KeyframeArray*>(keys))
                    native.keys.assign(array->Elements(), array->Elements() + array->Length());
                return &native;
            });
        vexrt::RegisterInternalCall(
            "VexalEngine.AnimationCurve::Internal_Destroy", +[](void*) {});
        vexrt::RegisterInternalCall(
            "VexalEngine.AnimationCurve::GetKeys", +[](ScriptingObjectPtr self) {
                auto* array = VexalEngine::KeyframeArray::New(int32_t(Of(self).keys.size()));
                std::copy(Of(self).keys.begin(), Of(self).keys.end(), array->Elements());
                return reinterpret_cast<ScriptingArrayPtr>(array);
            });
        vexrt::RegisterInternalCall(
            "VexalEngine.AnimationCurve::get_preWrapMode", +[](ScriptingObjectPtr self) { return Of(self).pre; });
        vexrt::RegisterInternalCall(
            "VexalEngine.AnimationCurve::set_preWrapMode", +[](ScriptingObjectPtr self, int32_t m) { Of(self).pre = m; });
        vexrt::RegisterInternalCall(
            "VexalEngine.AnimationCurve::get_postWrapMode", +[](ScriptingObjectPtr self) { return Of(self).post; });
        vexrt::RegisterInternalCall(
            "VexalEngine.AnimationCurve::set_postWrapMode", +[](ScriptingObjectPtr self, int32_t m) { Of(self).post = m; });
    }
};
} // namespace

// A curve is its key array, then its pre- and post-wrap modes; read back, it is made from the
// keys, so nothing registers it under its node's id.
TEST(ValueFormatters, CurvesAreTheirKeysThenTheirWrapModes)
{
    FakeEngineCurves engine;
    using VexalEngine::AnimationCurve;
    using VexalEngine::WrapMode;
    auto* keys = VexalEngine::KeyframeArray::New(2);
    keys->Elements()[0] = Key::Make(0, 1, 0, 0);
    keys->Elements()[1] = Key::Make(1, 3, 0.5f, 0);
    AnimationCurve* curve = AnimationCurve::Make(keys);
    curve->set_preWrapMode(WrapMode::Loop);
    curve->set_postWrapMode(WrapMode::PingPong);
    auto* formatter = FormatterOf<AnimationCurve*>();
    EXPECT_EQ(formatter->GetClass(), ClassOf<AnimationCurveFormatter>());
    B bytes = WrittenBy(formatter, curve);

    BinaryDataReader* reader = ReaderOver(bytes);
    VexalEngine::KeyframeArray* written = Serializer::Get<VexalEngine::KeyframeArray*>()->ReadValue(reader);
    ASSERT_NE(written, nullptr);
    ASSERT_EQ(written->Length(), 2);
    EXPECT_EQ(written->Elements()[1].m_Value, 3);
    EXPECT_EQ(Serializer::Get<WrapMode>()->ReadValue(reader), WrapMode::Loop);
    EXPECT_EQ(Serializer::Get<WrapMode>()->ReadValue(reader), WrapMode::PingPong);
    EXPECT_EQ(reader->PeekEntry(), EntryType::StreamEnd);

    reader = ReaderOver(Cat({{0x02}, TypeEntry(9, u"VexalEngine.AnimationCurve, VexalEngine.CoreModule"), {16, 0, 0, 0}, bytes, {0x05}}));
    Class* type = nullptr;
    ASSERT_TRUE(reader->EnterNode(type));
    AnimationCurve* back = formatter->Deserialize(reader);
    ASSERT_NE(back, nullptr);
    FakeEngineCurves::Native& native = FakeEngineCurves::Of(back);
    ASSERT_EQ(native.keys.size(), 2u);
    EXPECT_EQ(native.keys[1].m_Time, 1);
    EXPECT_EQ(native.keys[1].m_InTangent, 0.5f);
    EXPECT_EQ(native.pre, int32_t(WrapMode::Loop));
    EXPECT_EQ(native.post, int32_t(WrapMode::PingPong));
    EXPECT_EQ(reader->get_Context()->GetInternalReference(16), nullptr);
    EXPECT_EQ(reader->PeekEntry(), EntryType::NodeEnd);
}

TEST(ValueFormatters, PlanesAndRectsAreTheirMembersInOrder)
{
    EXPECT_EQ(WrittenBy(FormatterOf<VexalEngine::Vector2>(), VexalEngine::Vector2{2, 1}), Cat({kTwo, kOne}));
    EXPECT_EQ(WrittenBy(FormatterOf<VexalEngine::Vector4>(), VexalEngine::Vector4{4, 1, 3, 2}), Cat({kFour, kOne, kThree, kTwo}));
    VexalEngine::Rect rect{};
    rect.set_x(1);
    rect.set_y(2);
    rect.set_width(3);
    rect.set_height(4);
    EXPECT_EQ(WrittenBy(FormatterOf<VexalEngine::Rect>(), rect), Cat({kOne, kTwo, kThree, kFour}));
    VexalEngine::Rect back = FormatterOf<VexalEngine::Rect>()->Deserialize(ReaderOver(Cat({kFour, kThree, kTwo, kOne})));
    EXPECT_EQ(back.get_x(), 4);
    EXPECT_EQ(back.get_y(), 3);
    EXPECT_EQ(back.get_width(), 2);
    EXPECT_EQ(back.get_height(), 1);
}

// A type read inside a reference node answers that node's id; a name that binds to nothing does not.
TEST(ValueFormatters, ATypeReadIsRegisteredUnderItsNode)
{
    vexrt::Object* formatter = nullptr;
    Initialize();
    New<TypeFormatterLocator>()->TryGetFormatter(TypeFormatter::DescriptorClass(), FormatterSearchStage::BeforeRegistered, nullptr, formatter);
    auto* types = static_cast<TypeFormatter*>(formatter);
    const B node = Cat({{0x02}, TypeEntry(9, u"VexalEngine.Vector3, VexalEngine.CoreModule"), {16, 0, 0, 0}});
    B named = WrittenBy<vexrt::Object*>(types, TypeObjectOf(ClassOf<Vector3>()));
    for (bool resolves : {true, false})
    {
        BinaryDataReader* reader = ReaderOver(Cat({node, resolves ? named : B{0x28, 1, 3, 0, 0, 0, 'N', 0, 'o', 0, 'p', 0}, {0x05}}));
        Class* type = nullptr;
        ASSERT_TRUE(reader->EnterNode(type));
        vexrt::Object* back = types->Deserialize(reader);
        EXPECT_EQ(back, resolves ? TypeObjectOf(ClassOf<Vector3>()) : nullptr);
        EXPECT_EQ(reader->get_Context()->GetInternalReference(16), back) << resolves;
    }
}

// The untyped write takes only a T: null or a value of another type writes nothing and logs
// nothing; the untyped read of a value type is the typed read, boxed.
TEST(ValueFormatters, UntypedWritesTakeOnlyTheirType)
{
    auto* vectors = FormatterOf<Vector3>();
    auto* versions = FormatterOf<Version*>();
    // Each write logs to a fresh record, so what an earlier test logged is not read here.
    auto untyped = [](vexrt::Object* formatter, vexrt::Object* value) {
        return Written([&](BinaryDataWriter* w) {
            w->set_Context(WritingContext());
            IFormatter::Serialize(formatter, value, w);
        });
    };
    for (vexrt::Object* other : {static_cast<vexrt::Object*>(nullptr), static_cast<vexrt::Object*>(S("x")), Box(int32_t(3))})
        for (vexrt::Object* formatter : {static_cast<vexrt::Object*>(vectors), static_cast<vexrt::Object*>(versions)})
        {
            EXPECT_TRUE(untyped(formatter, other).empty());
            EXPECT_TRUE(Logged().empty());
        }
    EXPECT_EQ(untyped(vectors, Box(Vector3{1, 2, 3})), Cat({kOne, kTwo, kThree}));
    EXPECT_EQ(untyped(versions, Version::Create(1, 2)), WrittenBy(versions, Version::Create(1, 2)));
    vexrt::Object* boxed = IFormatter::Deserialize(vectors, ReaderOver(Cat({kThree, kOne, kFour})));
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(UnboxAs<Vector3>(boxed).z, 4);
}
