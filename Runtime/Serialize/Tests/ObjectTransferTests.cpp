#include <gtest/gtest.h>
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/BlobWrite.h"
#include "Tests/Fixtures/ObjectModelTestEnvironment.h"

// An object with a strong and a weak reference, to exercise the per-class entry points.
class SerializeTestNode : public EditorExtension
{
    VX_DECLARE_OBJECT(SerializeTestNode, EditorExtension)
    DECLARE_SERIALIZE(SerializeTestNode)
public:
    SerializeTestNode(MemLabelId label, CreationMode mode) : EditorExtension(label, mode) {}
    int32_t m_Value = 0;
    PPtr<Object> m_Owned;
    PPtr<Object> m_Seen;
};

template <class TransferFunction>
void SerializeTestNode::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Value);
    transfer.Transfer(m_Owned, "m_Owned", kStrongPPtrMask);
    TRANSFER(m_Seen);
}

VX_IMPLEMENT_OBJECT_OWN_RECORD(SerializeTestNode, "SerializeTestNode", 900101, kTypeFlagsNone);
IMPLEMENT_OBJECT_SERIALIZE(SerializeTestNode)

namespace
{
TEST(ObjectTransfers, CollectFollowsOnlyStrongReferencesAndEndsCycles)
{
    SerializeTestNode* a = CreateObjectFromCode<SerializeTestNode>();
    SerializeTestNode* b = CreateObjectFromCode<SerializeTestNode>();
    SerializeTestNode* weak = CreateObjectFromCode<SerializeTestNode>();
    SerializeTestNode* behindWeak = CreateObjectFromCode<SerializeTestNode>();
    a->m_Owned = b;
    b->m_Owned = a;
    a->m_Seen = weak;
    weak->m_Owned = behindWeak;

    std::set<int32_t> ids;
    CollectReferencedObjects(*a, ids);
    EXPECT_EQ(ids, (std::set<int32_t>{a->GetInstanceID(), b->GetInstanceID()}));

    for (SerializeTestNode* node : {a, b, weak, behindWeak})
        DeleteObjectKeepFile(node);
}

TEST(ObjectTransfers, EntryPointsRunTheClassTransferAsBase)
{
    SerializeTestNode* node = CreateObjectFromCode<SerializeTestNode>();
    node->m_Value = 17;
    node->m_Seen = PPtr<Object>(-40);

    TypeTree tree;
    GenerateTypeTree(*node, tree, 0);
    ASSERT_EQ(tree.GetNodeCount(), 8u);
    EXPECT_STREQ(tree.Root().Name(), "Base");
    EXPECT_STREQ(tree.Root().Type(), "SerializeTestNode");
    TypeTreeIterator owned = tree.Root().FirstChild().NextSibling();
    EXPECT_STREQ(owned.Type(), "PPtr<Object>");
    EXPECT_EQ(owned.GetNode()->m_ByteSize, 12);
    EXPECT_EQ(owned.GetNode()->m_MetaFlag, uint32_t(kStrongPPtrMask));
    EXPECT_STREQ(owned.FirstChild().NextSibling().Type(), "SInt64");
    EXPECT_EQ(tree.Root().FirstChild().GetByteOffset(), int32_t(reinterpret_cast<char*>(&node->m_Value) - reinterpret_cast<char*>(node)));

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    DirectBinaryWrite writer;
    writer.GetCursor().InitWrite(bytes);
    ASSERT_TRUE(RunObjectTransfer(*node, writer));
    writer.GetCursor().CompleteWriting();
    EXPECT_EQ(bytes.size(), 4u + 12u + 12u);

    SerializeTestNode* copy = CreateObjectFromCode<SerializeTestNode>();
    ConvertingBinaryRead reader;
    reader.Init(tree.Root(), 0, bytes.size(), 0, kMemTempAlloc).Init(bytes.data(), bytes.size());
    ASSERT_TRUE(RunObjectTransfer(*copy, reader));
    EXPECT_EQ(copy->m_Value, 17);
    EXPECT_EQ(copy->m_Seen.GetInstanceID(), -40);

    // A class with no entries of its own and no registered base has none.
    EXPECT_EQ(FindObjectTransfers(Object::GetTypeStatic()), nullptr);
    DeleteObjectKeepFile(node);
    DeleteObjectKeepFile(copy);
}

// ---- blob writer ----

TEST(BlobWrite, RegionsAreAlignedAndZeroFilled)
{
    dynamic_array<uint8_t> blob(kMemDynamicArray);
    BlobWrite writer(blob, 0, -2);
    EXPECT_TRUE(writer.NeedsReserve());
    writer.ReserveAligned(12, nullptr, 16);
    writer.WriteValue(uint32_t(0xAABBCCDD));
    EXPECT_EQ(blob.size(), 12u);
    writer.PopRegion();
    writer.ReserveAligned(4, nullptr, 16);
    EXPECT_EQ(writer.WritePosition(), 16u);
    EXPECT_EQ(blob.size(), 20u);
    for (size_t i = 4; i < 20; ++i)
        EXPECT_EQ(blob[i], 0) << i;
    EXPECT_EQ(blob[0], 0xDD);
}

TEST(BlobWrite, PointersAreOffsetsFromThemselves)
{
    struct Case
    {
        int32_t platform;
        bool hasTarget;
        size_t width;
        int64_t value;
    } cases[] = {{-2, true, 8, 16}, {19, true, 8, 16}, {-2, false, 8, 0}, {9, true, 4, 16}};
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> blob(kMemDynamicArray);
        BlobWrite writer(blob, 0, c.platform);
        EXPECT_EQ(writer.GetOffsetWidth(), c.width);
        writer.ReserveAligned(24, nullptr, 16);
        writer.AlignWritePosition(7);
        writer.WriteValue(uint64_t(0));
        EXPECT_EQ(writer.WritePosition(), 8u);
        writer.WriteOffsetPtr(c.hasTarget, 8);
        EXPECT_EQ(writer.NeedsReserve(), c.hasTarget);
        int64_t stored = 0;
        std::memcpy(&stored, blob.data() + 8, c.width);
        EXPECT_EQ(stored, c.value) << c.platform;
        EXPECT_EQ(writer.WritePosition(), 8u + c.width);
        if (c.hasTarget)
        {
            writer.ReserveAligned(4, nullptr, 8);
            EXPECT_EQ(writer.WritePosition(), 24u); // where the stored offset points
        }
    }
}
} // namespace
