#include <gtest/gtest.h>
#include "Runtime/File/PrimitiveConversions.h"
#include "Runtime/Scripting/Tests/ScriptFieldTestFixture.h"
#include "Runtime/Serialize/TransferFunctions/ConvertingBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

namespace
{
using namespace fieldtests;

class ScriptFieldConvertingReadTest : public ScriptFieldTest
{
protected:
    void SetUp() override
    {
        ScriptFieldTest::SetUp();
        RegisterPrimitiveConversions();
    }

    // The stored tree of `klass` as the type-tree kind describes it.
    static void StoredTree(TypeTree& tree, ScriptingClassPtr klass)
    {
        TypeTreeBuildTransfer builder(tree, 0);
        builder.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
        TransferScriptObject(builder, nullptr, klass, nullptr);
        builder.EndTransfer();
    }

    template <class T>
    static void Convert(T* instance, const TypeTree& tree, const std::vector<uint8_t>& data, uint32_t flags = 0)
    {
        ConvertingBinaryRead reader;
        reader.Init(tree.Root(), 0, data.size(), flags, kMemBaseObject).Init(data.data(), data.size());
        reader.BeginTransfer("Base", "MonoBehaviour", nullptr, true);
        TransferScriptObject(reader, reinterpret_cast<ScriptingObjectPtr>(instance), Class<T>(), nullptr);
        reader.EndTransfer();
    }
};

TEST_F(ScriptFieldConvertingReadTest, OlderLayoutReadsByNameWithConversionsAndRenames)
{
    RegisterAllowNameConversion("CurrentLayout", "oldName", "newName");
    auto* stored = vexrt::New<StoredLayout>();
    stored->count = 7;
    stored->ratio = 3;
    stored->title = vexrt::NewStringUTF8("hello");
    stored->numbers = vexrt::ArrayOf<int32_t>::New(3);
    for (int i = 0; i < 3; ++i)
        stored->numbers->Elements()[i] = 20 + i;
    stored->points = vexrt::New<vexrt::List<Point>>();
    stored->points->Add(Point{1, 2});
    stored->points->Add(Point{3, 4});
    stored->item = vexrt::New<Item>();
    stored->item->id = 9;
    stored->item->label = vexrt::NewStringUTF8("x");
    stored->oldName = 11;
    stored->dropped = 99;
    stored->position = fakeengine::Vector2{1.5f, -2.0f};
    stored->path = vexrt::ArrayOf<fakeengine::Vector2>::New(2);
    stored->path->Elements()[1] = fakeengine::Vector2{5.0f, 6.0f};
    stored->tags = vexrt::ArrayOf<vexrt::String*>::New(2);
    stored->tags->Elements()[0] = vexrt::NewStringUTF8("a");
    TypeTree tree;
    StoredTree(tree, Class<StoredLayout>());
    std::vector<uint8_t> data = Write(stored);

    auto* current = vexrt::New<CurrentLayout>();
    auto* same = vexrt::ArrayOf<int32_t>::New(3);
    current->numbers = same;
    current->missing = 55;
    ScriptLogCapture log;
    Convert(current, tree, data);
    EXPECT_EQ(0, log.Count(""));
    EXPECT_EQ(3.0f, current->ratio); // stored as int
    EXPECT_EQ(7, current->count);
    EXPECT_EQ(1.5f, current->position.x);
    EXPECT_EQ(-2.0f, current->position.y);
    EXPECT_EQ(11, current->newName);
    EXPECT_EQ("hello", Utf8(current->title));
    EXPECT_EQ(same, current->numbers);
    EXPECT_EQ(22, same->Elements()[2]);
    ASSERT_NE(nullptr, current->points);
    ASSERT_EQ(2, current->points->get_Count());
    EXPECT_EQ(4, current->points->_items->Elements()[1].y);
    ASSERT_NE(nullptr, current->item);
    EXPECT_EQ(9, current->item->id);
    EXPECT_EQ("x", Utf8(current->item->label));
    EXPECT_EQ(55, current->missing);
    // A null list that is not stored receives its new empty list; a null array stays null.
    ASSERT_NE(nullptr, current->absentList);
    EXPECT_EQ(0, current->absentList->get_Count());
    EXPECT_EQ(nullptr, current->absentArray);
    ASSERT_NE(nullptr, current->path);
    EXPECT_EQ(6.0f, current->path->Elements()[1].y);
    ASSERT_NE(nullptr, current->tags);
    EXPECT_EQ("a", Utf8(current->tags->Elements()[0]));
    ASSERT_NE(nullptr, current->tags->Elements()[1]);
    EXPECT_EQ("", Utf8(current->tags->Elements()[1]));
    EXPECT_EQ(1, current->afterCalls);
    EXPECT_EQ(0, current->beforeCalls);

    // A stored array of another length replaces the field's array.
    auto* other = vexrt::New<CurrentLayout>();
    auto* two = vexrt::ArrayOf<int32_t>::New(2);
    other->numbers = two;
    Convert(other, tree, data, kDontRunSerializationCallbacks);
    EXPECT_NE(two, other->numbers);
    EXPECT_EQ(3, GetScriptingArraySize(reinterpret_cast<ScriptingArrayPtr>(other->numbers)));
    EXPECT_EQ(0, other->afterCalls);
}

TEST_F(ScriptFieldConvertingReadTest, ByteSwappedDataReadsTheSameNumbers)
{
    TypeTree tree;
    StoredTree(tree, Class<Compact>());
    std::vector<uint8_t> bigEndian = Bytes({
        0x01, 0x02, 0x03, 0x04,                         // count
        0x3F, 0x80, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, // position (1, -2)
        0x00, 0x00, 0x00, 0x02, 0x00, 0x05, 0xFF, 0xFE, // shorts {5, -2}
    });
    auto* compact = vexrt::New<Compact>();
    Convert(compact, tree, bigEndian, kSwapEndianess);
    EXPECT_EQ(0x01020304, compact->count);
    EXPECT_EQ(1.0f, compact->position.x);
    EXPECT_EQ(-2.0f, compact->position.y);
    ASSERT_NE(nullptr, compact->shorts);
    ASSERT_EQ(2, GetScriptingArraySize(reinterpret_cast<ScriptingArrayPtr>(compact->shorts)));
    EXPECT_EQ(5, compact->shorts->Elements()[0]);
    EXPECT_EQ(-2, compact->shorts->Elements()[1]);
}

TEST_F(ScriptFieldConvertingReadTest, StoredCountBeyondTheDataIsRefused)
{
    TypeTree tree;
    StoredTree(tree, Class<Compact>());
    std::vector<uint8_t> data = Bytes({7, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0});
    auto* compact = vexrt::New<Compact>();
    ScriptLogCapture log;
    Convert(compact, tree, data);
    EXPECT_EQ(7, compact->count);
    EXPECT_EQ(1.0f, compact->position.x);
    ASSERT_NE(nullptr, compact->shorts);
    EXPECT_EQ(0, GetScriptingArraySize(reinterpret_cast<ScriptingArrayPtr>(compact->shorts)));
}
} // namespace
