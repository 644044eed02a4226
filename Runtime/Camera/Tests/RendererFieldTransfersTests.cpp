#include <gtest/gtest.h>
#include "Runtime/Camera/RendererFieldTransfers.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"

namespace
{
// The two renderer fields as a renderer's Transfer holds them.
struct RendererFields
{
    dynamic_array<MaterialPPtr> materials{kMemTempAlloc};
    StaticBatchInfo batch;
    static const char* GetTypeString() { return "Renderer"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferRendererMaterials(transfer, materials);
        TransferStaticBatchInfo(transfer, batch);
    }
};

// Only the static-batch record, for the byte layouts.
struct BatchOnly
{
    StaticBatchInfo batch;
    static const char* GetTypeString() { return "Renderer"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferStaticBatchInfo(transfer, batch);
    }
};
} // namespace

TEST(RendererFieldTransfers, TypeTreeNamesTheMaterialArrayAndTheBatchRecord)
{
    RendererFields fields;
    TypeTree tree;
    BuildTypeTree(fields, tree);
    auto find = [&](const char* name) -> TypeTreeIterator {
        for (size_t i = 0; i < tree.GetNodeCount(); ++i)
            if (std::string(TypeTreeIterator(&tree, i).Name()) == name)
                return TypeTreeIterator(&tree, i);
        return TypeTreeIterator();
    };
    ASSERT_FALSE(find("m_Materials").IsNull());
    EXPECT_STREQ(find("Array").Type(), "Array");
    EXPECT_STREQ(find("data").Type(), "PPtr<Material>");
    EXPECT_STREQ(find("m_StaticBatchInfo").Type(), "StaticBatchInfo");
    EXPECT_STREQ(find("firstSubMesh").Type(), "UInt16");
    EXPECT_EQ(find("firstSubMesh").GetNode()->m_ByteSize, 2);
    EXPECT_STREQ(find("subMeshCount").Type(), "UInt16");
}

TEST(RendererFieldTransfers, StaticBatchInfoIsTwoSixteenBitValuesInOrder)
{
    BatchOnly value;
    value.batch = StaticBatchInfo{0x0102, 0x0304};
    const dynamic_array<uint8_t> bytes = WriteDirectBytes(value);
    ASSERT_EQ(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 0x02);
    EXPECT_EQ(bytes[1], 0x01);
    EXPECT_EQ(bytes[2], 0x04);
    EXPECT_EQ(bytes[3], 0x03);

    const uint8_t stored[] = {0x07, 0x00, 0x09, 0x00};
    BatchOnly read;
    EXPECT_EQ(ReadDirectBytes(read, stored, sizeof(stored)), 4u);
    EXPECT_EQ(read.batch.firstSubMesh, 7);
    EXPECT_EQ(read.batch.subMeshCount, 9);
}

TEST(RendererFieldTransfers, ConvertingReadSwapsBigEndianBatchValues)
{
    BatchOnly layout;
    TypeTree tree;
    BuildTypeTree(layout, tree);
    // The raw little-endian words are 0x0100 and 0x0300; swapped they read 1 and 3.
    const uint8_t big[] = {0x00, 0x01, 0x00, 0x03};
    BatchOnly read;
    ReadConverting(read, tree, big, sizeof(big), kSwapByteOrder);
    EXPECT_EQ(read.batch.firstSubMesh, 1);
    EXPECT_EQ(read.batch.subMeshCount, 3);
}

TEST(RendererFieldTransfers, ConvertingReadOfAnEmptyMaterialListEmptiesTheArray)
{
    RendererFields layout;
    TypeTree tree;
    BuildTypeTree(layout, tree);
    // Count 0, then the batch record 2, 5.
    const uint8_t stored[] = {0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x05, 0x00};
    RendererFields read;
    read.materials.push_back(MaterialPPtr{42});
    ReadConverting(read, tree, stored, sizeof(stored));
    EXPECT_TRUE(read.materials.empty());
    EXPECT_EQ(read.batch.firstSubMesh, 2);
    EXPECT_EQ(read.batch.subMeshCount, 5);

    // Two references of the stored element type, read one stored element size apart.
    const uint8_t two[] = {0x02, 0, 0, 0, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x09, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x00, 0x04, 0x00};
    ReadConverting(read, tree, two, sizeof(two));
    ASSERT_EQ(read.materials.size(), 2u);
    EXPECT_EQ(read.materials[0].instanceID, 7);
    EXPECT_EQ(read.materials[1].instanceID, 9);
    EXPECT_EQ(read.batch.subMeshCount, 4);
}

TEST(RendererFieldTransfers, AFileWithoutTheFieldsKeepsTheValues)
{
    BatchOnly other; // stored without a material list
    TypeTree tree;
    BuildTypeTree(other, tree);
    const uint8_t stored[] = {0x04, 0x00, 0x06, 0x00};
    RendererFields read;
    read.materials.push_back(MaterialPPtr{42});
    ReadConverting(read, tree, stored, sizeof(stored));
    ASSERT_EQ(read.materials.size(), 1u);
    EXPECT_EQ(read.materials[0].instanceID, 42);
    EXPECT_EQ(read.batch.firstSubMesh, 4);
}

TEST(RendererFieldTransfers, DirectReadTakesTheCountThenEachReference)
{
    // In-memory form: count 2, then each reference as a 32-bit instance ID and a 64-bit path ID 0;
    // then the batch record.
    const uint8_t stored[] = {0x02, 0, 0, 0, 0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF6, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x02, 0x00};
    RendererFields read;
    EXPECT_EQ(ReadDirectBytes(read, stored, sizeof(stored)), sizeof(stored));
    ASSERT_EQ(read.materials.size(), 2u);
    EXPECT_EQ(read.materials[0].instanceID, 7);
    EXPECT_EQ(read.materials[1].instanceID, -10);
    EXPECT_EQ(read.batch.subMeshCount, 2);
}

namespace
{
class AddHundred : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t id, uint32_t) override
    {
        ++calls;
        return id + 100;
    }
    int calls = 0;
};
} // namespace

TEST(RendererFieldTransfers, RemappingVisitsEveryMaterialAndWritesBackOnlyWhenAsked)
{
    for (bool writeBack : {false, true})
    {
        RendererFields fields;
        fields.materials.push_back(MaterialPPtr{4});
        fields.materials.push_back(MaterialPPtr{6});
        AddHundred functor;
        ReferenceRemapTransfer remap(0, writeBack);
        remap.SetGenerateIDFunctor(&functor);
        remap.Transfer(fields, "Base");
        EXPECT_EQ(functor.calls, 2);
        EXPECT_EQ(fields.materials[0].instanceID, writeBack ? 104 : 4);
        EXPECT_EQ(fields.materials[1].instanceID, writeBack ? 106 : 6);
    }
}
