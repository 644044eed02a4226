#include <gtest/gtest.h>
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
    const B stored = Cat({version, Named(0x1F, "m_Value"), {0, 0, 0, 0x40}, Named(0x1F, "m_Time"), {0, 0, 0x80, 0x3F},
                          Named(0x17, "m_WeightedMode"), {1, 0, 0, 0}, Named(0x1F, "m_InWeight"), {0, 0, 0, 0x3F}});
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
