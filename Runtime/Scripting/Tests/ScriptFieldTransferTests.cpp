#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptFieldSelection.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/Tests/ScriptingTestSupport.h"
#include "Runtime/Scripting/TransferProgramHandlers.h"
#include "Runtime/Scripting/Tests/ScriptFieldTestFixture.h"

namespace
{
using namespace fieldtests;

TEST_F(ScriptFieldTest, SelectionKeepsPublicAndMarkedFieldsBaseFirst)
{
    // Bases' fields come first; private, static, read-only, not-serialized and unmarked-class
    // fields are left out; a serializable class's fields follow its field's command.
    std::vector<std::string> expected = {"baseValue", "middleValue", "publicValue", "keptValue", "node", "value", "lastValue"};
    EXPECT_EQ(expected, FieldNames(Class<Selection>(), kTransferKindBinaryRead));
    EXPECT_EQ(std::vector<std::string>{"privateValue"}, FieldNames(Class<PrivateFields>(), kTransferKindBinaryRead));
}

TEST_F(ScriptFieldTest, EnumsTravelAsTheirIntegerExceptSixtyFourBitOnes)
{
    ScriptLogCapture log;
    EXPECT_EQ((std::vector<std::string>{"mode", "after"}), FieldNames(Class<Enums>(), kTransferKindBinaryWrite));
    EXPECT_EQ(1, log.Count("Unsupported enum type '"));
    EXPECT_EQ(1, log.Count("' used for field 'wide' in class 'Enums'"));
    auto* enums = vexrt::New<Enums>();
    enums->mode = Mode::Run;
    enums->after = 5;
    EXPECT_EQ(Hex(Bytes({3, 0, 0, 0, 5, 0, 0, 0})), Hex(Write(enums)));
}

TEST_F(ScriptFieldTest, SelfTypedFieldOfSerializableClassIsDropped)
{
    TransferCommandList list;
    BuildTransferCommands(Class<Node>(), 0, kTransferKindBinaryRead, *GetFieldTransferTable(kTransferKindBinaryRead), list, false, nullptr);
    ASSERT_EQ(1u, list.commands.size());
    EXPECT_STREQ("value", list.commands[0].fieldName);
}

TEST_F(ScriptFieldTest, CompositionCycleStopsAtDepthLimitWithOneWarning)
{
    ScriptLogCapture log;
    TransferCommandList list;
    BuildTransferCommands(Class<TreeHolder>(), 0, kTransferKindBinaryRead, *GetFieldTransferTable(kTransferKindBinaryRead), list, false, nullptr);
    EXPECT_EQ(1, log.Count("Serialization depth limit 7 exceeded at 'Game::Tree.children'"));
    EXPECT_EQ(1, log.Count("8: Game::Tree.children\n7: Game::Tree.children\n"));
    EXPECT_TRUE(list.depthErrorReported);
    // root, then per level a value and a children list, each holding the next level.
    int lists = 0;
    for (const TransferCommand& c : list.commands)
        lists += std::strcmp(c.fieldName ? c.fieldName : "", "children") == 0;
    EXPECT_EQ(7, lists);
}

TEST_F(ScriptFieldTest, WriteLaysFieldsOutAsStored)
{
    auto* shapes = vexrt::New<Shapes>();
    shapes->flag = true;
    shapes->count = 7;
    shapes->shortValue = -2;
    shapes->name = vexrt::NewStringUTF8("ab");
    shapes->bytes = vexrt::ArrayOf<uint8_t>::New(3);
    for (int i = 0; i < 3; ++i)
        shapes->bytes->Elements()[i] = uint8_t(i + 1);
    shapes->numbers = vexrt::ArrayOf<int32_t>::New(1);
    shapes->numbers->Elements()[0] = 5;
    shapes->point = Point{3, 4};
    shapes->items = vexrt::New<vexrt::List<Item*>>();
    auto* item = vexrt::New<Item>();
    item->id = 9;
    item->label = vexrt::NewStringUTF8("x");
    shapes->items->Add(item);
    shapes->ratio = 0.5;

    std::vector<uint8_t> expected = Bytes({
        1, 0, 0, 0,                                       // flag, padded
        7, 0, 0, 0,                                       // count
        0xFE, 0xFF, 0, 0,                                 // shortValue, padded
        2, 0, 0, 0, 'a', 'b', 0, 0,                       // name
        3, 0, 0, 0, 1, 2, 3, 0,                           // bytes
        1, 0, 0, 0, 5, 0, 0, 0,                           // numbers
        3, 0, 0, 0, 4, 0, 0, 0,                           // point inline
        1, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 'x', 0, 0, 0, // items
        0, 0, 0, 0,                                       // points: no list yet
        0, 0, 0, 0, 0, 0, 0, 0,                           // single: created empty
        0, 0, 0, 0, 0, 0, 0xE0, 0x3F,                     // ratio
    });
    std::vector<uint8_t> written = Write(shapes);
    EXPECT_EQ(Hex(expected), Hex(written));
    EXPECT_NE(nullptr, shapes->single); // writing created the nested instance
    EXPECT_EQ(nullptr, shapes->points); // but not an empty list
}

TEST_F(ScriptFieldTest, ReadFillsFieldsAndReusesArraysOfTheSameLength)
{
    auto* source = vexrt::New<Shapes>();
    source->count = 3;
    source->name = vexrt::NewStringUTF8("");
    source->numbers = vexrt::ArrayOf<int32_t>::New(5);
    for (int i = 0; i < 5; ++i)
        source->numbers->Elements()[i] = 10 + i;
    source->points = vexrt::New<vexrt::List<Point>>();
    source->points->Add(Point{1, 2});
    source->points->Add(Point{5, 6});
    std::vector<uint8_t> data = Write(source);

    auto* target = vexrt::New<Shapes>();
    auto* same = vexrt::ArrayOf<int32_t>::New(5);
    target->numbers = same;
    EXPECT_EQ(data.size(), Read(target, data));
    EXPECT_EQ(3, target->count);
    ASSERT_NE(nullptr, target->name); // an empty string is read as a string, not as null
    EXPECT_EQ("", Utf8(target->name));
    EXPECT_EQ(same, target->numbers);
    EXPECT_EQ(14, target->numbers->Elements()[4]);
    ASSERT_NE(nullptr, target->points);
    EXPECT_EQ(2, target->points->get_Count());
    EXPECT_EQ(6, target->points->_items->Elements()[1].y);
    ASSERT_NE(nullptr, target->bytes);
    EXPECT_EQ(0, GetScriptingArraySize(reinterpret_cast<ScriptingArrayPtr>(target->bytes)));

    auto* shorter = vexrt::New<Shapes>();
    auto* four = vexrt::ArrayOf<int32_t>::New(4);
    shorter->numbers = four;
    Read(shorter, data);
    EXPECT_NE(four, shorter->numbers);
    EXPECT_EQ(5, GetScriptingArraySize(reinterpret_cast<ScriptingArrayPtr>(shorter->numbers)));
}

TEST_F(ScriptFieldTest, WrappedValuesTravelAsTheirNativeForm)
{
    auto* holder = vexrt::New<CurveHolder>();
    // A missing curve is written as a new one's value; the field stays empty.
    std::vector<uint8_t> expected = Bytes({
        0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, // curve: no keys, clamp, clamp, rotation order 4
        0, 0, 0, 0,                                     // gradients: no array yet
    });
    std::vector<uint8_t> written = Write(holder);
    EXPECT_EQ(Hex(expected), Hex(written));
    EXPECT_EQ(nullptr, holder->curve);

    std::vector<uint8_t> data = Bytes({
        1, 0, 0, 0,                                     // one key:
        0, 0, 0x80, 0x3F, 0, 0, 0, 0x40,                // time 1, value 2
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,             // slopes 0, not weighted
        0xAB, 0xAA, 0xAA, 0x3E, 0xAB, 0xAA, 0xAA, 0x3E, // weights 1/3
        0, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0,             // ping-pong, repeat, rotation order 4
        0, 0, 0, 0,                                     // no gradients
    });
    EXPECT_EQ(data.size(), Read(holder, data));
    ASSERT_NE(nullptr, holder->curve);
    const ::AnimationCurve& curve = holder->curve->Native();
    ASSERT_EQ(1, curve.GetKeyCount());
    EXPECT_EQ(1.0f, curve.GetKey(0).time);
    EXPECT_EQ(2.0f, curve.GetKey(0).value);
    EXPECT_EQ(0, curve.m_PreInfinity);
    EXPECT_EQ(1, curve.m_PostInfinity);
    ASSERT_NE(nullptr, holder->gradients);
    EXPECT_EQ(0, GetScriptingArraySize(reinterpret_cast<ScriptingArrayPtr>(holder->gradients)));
}

TEST_F(ScriptFieldTest, CountsBeyondTheDataAreRefused)
{
    // name's length and the bytes count are negative or larger than what follows.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> data;
    };
    const Case cases[] = {
        {"huge string length", Bytes({1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'})},
        {"negative string length", Bytes({1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF})},
        {"huge array count", Bytes({1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x40, 1, 2})},
        {"negative array count", Bytes({1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto* target = vexrt::New<Shapes>();
        Read(target, c.data);
        EXPECT_EQ(7, target->count);
        ASSERT_NE(nullptr, target->name);
        EXPECT_EQ("", Utf8(target->name));
        if (target->bytes)
        {
            EXPECT_EQ(0, GetScriptingArraySize(reinterpret_cast<ScriptingArrayPtr>(target->bytes)));
        }
    }
}

TEST_F(ScriptFieldReferenceTest, ReferenceOfTheDeclaredClassIsStoredOtherwiseLeftEmpty)
{
    int32_t id = m_Widget->GetInstanceID();
    ScriptLogCapture log;
    auto* target = vexrt::New<References>();
    std::vector<uint8_t> data = ReferenceData(id, id, id);
    EXPECT_EQ(data.size(), Read(target, data));
    EXPECT_EQ(m_Wrapper, reinterpret_cast<ScriptingObjectPtr>(target->anyObject));
    EXPECT_EQ(nullptr, target->gameObject);
    ASSERT_NE(nullptr, target->gameObjects);
    EXPECT_EQ(nullptr, target->gameObjects->Elements()[0]);
    EXPECT_EQ(42, target->after);
    EXPECT_EQ(2, log.Count("is a 'Component', not a 'GameObject'"));

    std::vector<uint8_t> written = Write(target);
    EXPECT_EQ(Hex(ReferenceData(id, 0, 0)), Hex(written));
}

TEST_F(ScriptFieldReferenceTest, UnknownInstanceReadsAsEmptyReference)
{
    auto* target = vexrt::New<References>();
    target->anyObject = reinterpret_cast<fakeengine::EngineObject*>(m_Wrapper);
    Read(target, ReferenceData(123456, 0, 0));
    EXPECT_EQ(nullptr, target->anyObject);
}

TEST_F(ScriptFieldTest, ProgramsAreCachedPerClassAndKey)
{
    MonoScriptCache cache;
    cache.klass = Class<Selection>();
    bool reported = false;
    const TransferCommandList* read = GetTransferCommands(&cache, kTransferKindBinaryRead, reported);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(read, GetTransferCommands(&cache, kTransferKindBinaryRead, reported));
    EXPECT_NE(nullptr, GetTransferCommands(&cache, kTransferKindTypeTreeBuild, reported));
    EXPECT_EQ(nullptr, GetTransferCommands(&cache, kTransferKindJSONRead, reported));
    EXPECT_EQ(nullptr, GetTransferCommands(nullptr, kTransferKindBinaryRead, reported));
    EXPECT_EQ(7u, read->commands.size());
    DestroyScriptTransferCache(cache.transferCache.exchange(nullptr));
}
} // namespace

namespace
{
using namespace fieldtests;

TEST_F(ScriptFieldTest, TypeTreeDescribesFieldsWithoutDependingOnContents)
{
    std::string empty = BuildTree(Class<Shapes>(), nullptr);
    // 0x4000 marks an aligned node, 0x8000 one with aligned nodes inside.
    // Booleans are aligned bytes marked 0x100; arrays are vector > Array > data, byte arrays aligned twice.
    EXPECT_NE(std::string::npos, empty.find("  flag UInt8 1 4100\n  count int 4 0\n  shortValue SInt16 2 4000\n")) << empty;
    EXPECT_NE(std::string::npos, empty.find("  bytes vector -1 c000\n    Array Array -1 4000\n      size int 4 0\n      data UInt8 1 0\n")) << empty;
    EXPECT_NE(std::string::npos, empty.find("  numbers vector -1 8000\n    Array Array -1 4000\n      size int 4 0\n      data int 4 0\n")) << empty;
    EXPECT_NE(std::string::npos, empty.find("  point Point 8 0\n    x int 4 0\n    y int 4 0\n")) << empty;
    EXPECT_NE(std::string::npos, empty.find("  items Item -1 8000\n    Array Array -1 8000\n      size int 4 0\n      data Item -1 8000\n        id int 4 0\n")) << empty;

    auto* full = vexrt::New<Shapes>();
    full->numbers = vexrt::ArrayOf<int32_t>::New(9);
    full->items = vexrt::New<vexrt::List<Item*>>();
    full->items->Add(vexrt::New<Item>());
    EXPECT_EQ(empty, BuildTree(Class<Shapes>(), reinterpret_cast<ScriptingObjectPtr>(full)));
}

TEST_F(ScriptFieldTest, SerializationCallbacksRunOnceEachUnlessTheFlagSaysNot)
{
    auto* layout = vexrt::New<CurrentLayout>();
    const std::vector<uint8_t> stored = Write(layout);
    EXPECT_EQ(1, layout->beforeCalls);
    EXPECT_EQ(0, layout->afterCalls);
    Read(layout, stored);
    EXPECT_EQ(1, layout->beforeCalls);
    EXPECT_EQ(1, layout->afterCalls);

    Write(layout, kDontRunSerializationCallbacks);
    Read(layout, stored, kDontRunSerializationCallbacks);
    BuildTree(Class<CurrentLayout>(), reinterpret_cast<ScriptingObjectPtr>(layout));
    EXPECT_EQ(1, layout->beforeCalls);
    EXPECT_EQ(1, layout->afterCalls);
}

TEST_F(ScriptFieldTest, TypeTreeGivesEachValueRowItsNodes)
{
    std::string tree = BuildTree(Class<ValueForms>(), nullptr);
    const char* const fragments[] = {
        "  rect Rectf 16 0\n    x float 4 0\n    y float 4 0\n    width float 4 0\n    height float 4 0\n",
        "  matrix Matrix4x4f 64 0\n    e00 float 4 0\n    e01 float 4 0\n    e02 float 4 0\n    e03 float 4 0\n    e10 float 4 0\n",
        "    e32 float 4 0\n    e33 float 4 0\n  bounds AABB 24 0\n    m_Center Vector3f 12 0\n      x float 4 0\n",
        "    m_Extent Vector3f 12 0\n      x float 4 0\n      y float 4 0\n      z float 4 0\n",
        // 0x200000: flow style, which the children inherit.
        "  cell int2_storage 8 200000\n    x int 4 200000\n    y int 4 200000\n",
        // The identifier is aligned inside its node.
        "  property string 4 8000\n    id int 4 4000\n",
        "  mask BitField 4 0 v2\n    m_Bits unsigned int 4 400001\n",
        "  target PPtr<$GameObject> 12 0\n    m_FileID int 4 800001\n    m_PathID SInt64 8 800001\n",
        // 0x8000000: a fixed buffer, shaped like an array of its element.
        ("  packet Packet -1 8000\n    kind int 4 0\n    values vector -1 8008000\n      Array Array -1 8004000\n        size int 4 8000000\n"
         "        data int 4 8000000\n"),
        "  offset RectOffset 16 0\n    m_Left int 4 0\n    m_Right int 4 0\n    m_Top int 4 0\n    m_Bottom int 4 0\n",
        "  list vector -1 8000\n    Array Array -1 4000\n      size int 4 0\n      data int 4 0\n",
    };
    for (const char* fragment : fragments)
        EXPECT_NE(std::string::npos, tree.find(fragment)) << fragment << "\nin\n"
                                                          << tree;
}

TEST_F(ScriptFieldTest, ValueRowsAreStoredAsTheirMemoryFieldByField)
{
    auto* forms = vexrt::New<ValueForms>();
    forms->rect = Rect{1.0f, 2.0f, 3.5f, 4.0f};
    forms->matrix.m10 = 5.0f;
    forms->bounds = Bounds{{1.0f, 2.0f, 3.0f}, {0.5f, 0.5f, 0.5f}};
    forms->cell = Vector2Int{7, -8};
    forms->property.id = 42;
    forms->mask.m_Mask = 32;
    forms->packet.kind = 9;
    forms->list = vexrt::List<int32_t>::Create(8);
    for (int32_t v : {10, 20, 30})
        forms->list->Add(v);

    std::vector<uint8_t> expected;
    auto i32 = [&](int32_t v) {
        for (int b = 0; b < 4; ++b)
            expected.push_back(uint8_t(uint32_t(v) >> (8 * b)));
    };
    auto f32 = [&](float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        i32(int32_t(bits));
    };
    for (float v : {1.0f, 2.0f, 3.5f, 4.0f}) // rect
        f32(v);
    for (int i = 0; i < 16; ++i) // matrix, column-major: (row 1, column 0) is the second float
        f32(i == 1 ? 5.0f : 0.0f);
    for (float v : {1.0f, 2.0f, 3.0f, 0.5f, 0.5f, 0.5f}) // bounds
        f32(v);
    for (int32_t v : {7, -8, 42, 32}) // cell, property, mask
        i32(v);
    for (int32_t v : {0, 0, 0}) // target: file ID, then a 64-bit path ID
        i32(v);
    for (int32_t v : {9, 4, 0, 0, 0, 0}) // packet: kind, then the buffer's count and elements
        i32(v);
    for (int32_t v : {1, 2, 3, 4}) // offset: a newly constructed one stands in
        i32(v);
    for (int32_t v : {3, 10, 20, 30, 0}) // list by its count; no items array
        i32(v);
    EXPECT_EQ(Hex(expected), Hex(Write(forms)));
    EXPECT_EQ(nullptr, forms->offset);
}

TEST_F(ScriptFieldTest, FixedBufferTravelsAsAnArrayOfItsCapacity)
{
    auto* holder = vexrt::New<PacketHolder>();
    holder->packet.kind = 9;
    int32_t* values = &holder->packet.values.FixedElementField;
    for (int i = 0; i < 4; ++i)
        values[i] = i + 1;
    // kind, then the count 4 and the four elements.
    const std::vector<uint8_t> stored = Bytes({9, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0});
    EXPECT_EQ(Hex(stored), Hex(Write(holder)));

    // More stored values than fit: the first four are taken, the rest skipped.
    auto* wide = vexrt::New<PacketHolder>();
    wide->after = -1;
    EXPECT_EQ(32u, Read(wide, Bytes({1, 0, 0, 0, 6, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0, 8, 0, 0, 0, 9, 0, 0, 0, 10, 0, 0, 0})));
    const int32_t* read = &wide->packet.values.FixedElementField;
    EXPECT_EQ((std::vector<int32_t>{5, 6, 7, 8}), std::vector<int32_t>(read, read + 4));
    EXPECT_EQ(-1, wide->after); // nothing written past the buffer
    // Fewer: only those change.
    EXPECT_EQ(16u, Read(holder, Bytes({2, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0})));
    EXPECT_EQ((std::vector<int32_t>{7, 7, 3, 4}), std::vector<int32_t>(values, values + 4));

    // A buffer of bytes holds as many elements as bytes, padded after them like any byte array.
    auto* bytes = vexrt::New<BytePacketHolder>();
    uint8_t* three = &bytes->packet.bytes.FixedElementField;
    three[0] = 10, three[1] = 11, three[2] = 12;
    bytes->packet.next = 7;
    EXPECT_EQ(Hex(Bytes({3, 0, 0, 0, 10, 11, 12, 0, 7, 0, 0, 0})), Hex(Write(bytes)));
}
} // namespace
