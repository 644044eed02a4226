#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
TEST(CommonStrings, OffsetsFollowTheFixedOrder)
{
    struct Case
    {
        const char* text;
        size_t offset;
    } cases[] = {{"AABB", 0}, {"Array", 49}, {"Base", 55}, {"int", 222}, {"size", 795}, {"string", 840}, {"UInt8", 928}, {"m_PrefabAsset", 1138}};
    for (const Case& c : cases)
    {
        const char* found = FindCommonString(c.text);
        ASSERT_NE(found, nullptr) << c.text;
        EXPECT_EQ(size_t(found - kCommonStringBuffer), c.offset) << c.text;
    }
    EXPECT_EQ(kCommonStringBuffer[kCommonStringBufferSize - 1], 0);
    EXPECT_EQ(kCommonStringBuffer[kCommonStringBufferSize - 2], 0);
    EXPECT_EQ(std::strcmp(kCommonStringBuffer + 1138, "m_PrefabAsset"), 0);
    // A pointer into the buffer is answered as itself; unknown and prefix texts are not common.
    EXPECT_EQ(FindCommonString(kCommonStringBuffer + 222), kCommonStringBuffer + 222);
    EXPECT_EQ(FindCommonString("Sample"), nullptr);
    EXPECT_EQ(FindCommonString("in"), nullptr);
    EXPECT_EQ(FindCommonString("Int"), nullptr);
}

TEST(TypeTree, InterningUsesTheCommonBufferOrAppendsOnce)
{
    TypeTree tree;
    EXPECT_EQ(tree.InternString("int"), 0x800000DEu);
    EXPECT_EQ(tree.InternString("int"), 0x800000DEu);
    EXPECT_EQ(tree.InternString("m_Speed"), 0u);
    EXPECT_EQ(tree.InternString("m_Jump"), 8u);
    EXPECT_EQ(tree.InternString("m_Speed"), 0u);
    EXPECT_EQ(tree.GetStringBuffer().size(), 15u);
    EXPECT_STREQ(tree.GetString(8), "m_Jump");
    EXPECT_STREQ(tree.GetString(0x800000DEu), "int");
    // References out of either buffer (as a damaged file may hold) read as empty.
    EXPECT_STREQ(tree.GetString(15), "");
    EXPECT_STREQ(tree.GetString(0x80000000u | 5000), "");
}

// Offsets worked out by hand: each name takes its length plus one byte.
TEST(TypeTree, InterningFindsTheFirstCopyInTheBufferHoweverTheBufferWasFilled)
{
    TypeTree tree;
    // Past the index's first growth every earlier name is still found where it was put.
    uint32_t expected = 0;
    for (int i = 0; i < 200; ++i)
    {
        const std::string name = "f" + std::to_string(i);
        EXPECT_EQ(tree.InternString(name.c_str()), expected) << name;
        expected += uint32_t(name.size() + 1);
    }
    EXPECT_EQ(tree.InternString("f0"), 0u);
    EXPECT_EQ(tree.InternString("f10"), 30u);   // f0..f9 take 3 bytes each
    EXPECT_EQ(tree.InternString("f199"), 885u); // 30 + 90 * 4 + 99 * 5
    EXPECT_EQ(tree.GetStringBuffer().size(), size_t(expected));

    // A buffer laid by hand (as a file gives it): "b", "", "a", "b" again, then an unended "c".
    dynamic_array<char>& buffer = tree.GetStringBuffer();
    const char laid[] = {'b', 0, 0, 'a', 0, 'b', 0, 'c'};
    buffer.assign(laid, laid + sizeof laid);
    EXPECT_EQ(tree.InternString("b"), 0u);
    EXPECT_EQ(tree.InternString("a"), 3u);
    EXPECT_EQ(tree.InternString(""), 2u);
    // The unended tail names nothing: "c" goes after it.
    EXPECT_EQ(tree.InternString("c"), 8u);
    EXPECT_EQ(tree.InternString("c"), 8u);

    tree.Reset();
    EXPECT_EQ(tree.InternString("a"), 0u);
}

// Hand-built tree: root(0) { a(1) { a1(2) } b(1) } c(1), then a shallower node.
TEST(TypeTreeIterator, NavigatesByLevels)
{
    TypeTree tree;
    TypeTreeIterator root = tree.Root();
    TypeTreeIterator a = tree.AddChild(root);
    TypeTreeIterator a1 = tree.AddChild(a);
    TypeTreeIterator b = tree.AddChild(root);
    EXPECT_EQ(root.FirstChild(), a);
    EXPECT_EQ(a.FirstChild(), a1);
    EXPECT_TRUE(a1.FirstChild().IsNull());
    EXPECT_EQ(a.NextSibling(), b);
    EXPECT_EQ(a1.Parent(), a);
    EXPECT_EQ(b.Parent(), root);
    EXPECT_TRUE(root.Parent().IsNull());
    EXPECT_EQ(a.LastSibling(), b);
    // The last child of `a` has no next sibling although `b` (shallower) follows.
    EXPECT_TRUE(a1.NextSibling().IsNull());
    EXPECT_TRUE(b.NextSibling().IsNull());
    EXPECT_EQ(tree.GetNode(a1.GetIndex()).m_Level, 2);
    EXPECT_EQ(a.GetByteOffset(), -1);
}

namespace
{
struct LaidNode
{
    uint8_t level;
    const char* type;
    const char* name;
    int32_t size;
};
// A tree laid node by node, as a file gives it.
void LayTree(TypeTree& tree, std::initializer_list<LaidNode> nodes)
{
    tree.Reset();
    tree.GetNodes().clear();
    for (const LaidNode& laid : nodes)
    {
        TypeTreeNode node{};
        node.m_Version = 1;
        node.m_Level = laid.level;
        node.m_TypeStrOffset = tree.InternString(laid.type);
        node.m_NameStrOffset = tree.InternString(laid.name);
        node.m_ByteSize = laid.size;
        node.m_Index = -1;
        tree.GetNodes().push_back(node);
    }
}
} // namespace

TEST(TypeTree, TreesMatchNodeForNodeInDepthNameTypeAndSize)
{
    // Base { m_A: int, m_V: vector { Array { size, data } }, m_B: float }
    TypeTree own;
    LayTree(own, {{0, "Sample", "Base", -1}, {1, "int", "m_A", 4}, {1, "vector", "m_V", -1}, {2, "Array", "Array", -1}, {3, "int", "size", 4}, {3, "UInt8", "data", 1}, {1, "float", "m_B", 4}});
    const struct
    {
        const char* name;
        std::initializer_list<LaidNode> stored;
        bool matches;
    } cases[] = {
        {"the same", {{0, "Sample", "Base", -1}, {1, "int", "m_A", 4}, {1, "vector", "m_V", -1}, {2, "Array", "Array", -1}, {3, "int", "size", 4}, {3, "UInt8", "data", 1}, {1, "float", "m_B", 4}}, true},
        {"a deep name", {{0, "Sample", "Base", -1}, {1, "int", "m_A", 4}, {1, "vector", "m_V", -1}, {2, "Array", "Array", -1}, {3, "int", "size", 4}, {3, "UInt8", "bytes", 1}, {1, "float", "m_B", 4}}, false},
        {"a deep type", {{0, "Sample", "Base", -1}, {1, "int", "m_A", 4}, {1, "vector", "m_V", -1}, {2, "Array", "Array", -1}, {3, "int", "size", 4}, {3, "SInt8", "data", 1}, {1, "float", "m_B", 4}}, false},
        {"a size", {{0, "Sample", "Base", -1}, {1, "int", "m_A", 8}, {1, "vector", "m_V", -1}, {2, "Array", "Array", -1}, {3, "int", "size", 4}, {3, "UInt8", "data", 1}, {1, "float", "m_B", 4}}, false},
        // The last field one level up: inside the vector instead of after it.
        {"a field moved in", {{0, "Sample", "Base", -1}, {1, "int", "m_A", 4}, {1, "vector", "m_V", -1}, {2, "Array", "Array", -1}, {3, "int", "size", 4}, {3, "UInt8", "data", 1}, {2, "float", "m_B", 4}}, false},
        {"a field more", {{0, "Sample", "Base", -1}, {1, "int", "m_A", 4}, {1, "vector", "m_V", -1}, {2, "Array", "Array", -1}, {3, "int", "size", 4}, {3, "UInt8", "data", 1}, {1, "float", "m_B", 4}, {1, "int", "m_C", 4}}, false},
        {"a field less", {{0, "Sample", "Base", -1}, {1, "int", "m_A", 4}, {1, "vector", "m_V", -1}, {2, "Array", "Array", -1}, {3, "int", "size", 4}, {3, "UInt8", "data", 1}}, false},
        // A second root after the first is no part of the first's fields.
        {"a second root after", {{0, "Sample", "Base", -1}, {1, "int", "m_A", 4}, {1, "vector", "m_V", -1}, {2, "Array", "Array", -1}, {3, "int", "size", 4}, {3, "UInt8", "data", 1}, {1, "float", "m_B", 4}, {0, "Other", "Base", -1}}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TypeTree stored;
        LayTree(stored, c.stored);
        EXPECT_EQ(TypeTreesMatch(own.Root(), stored.Root()), c.matches);
        EXPECT_EQ(TypeTreesMatch(stored.Root(), own.Root()), c.matches);
    }
    // Subtrees compare by their depth below their own root: the vector against itself laid at the root.
    TypeTree vectorOnly;
    LayTree(vectorOnly, {{0, "vector", "m_V", -1}, {1, "Array", "Array", -1}, {2, "int", "size", 4}, {2, "UInt8", "data", 1}});
    EXPECT_TRUE(TypeTreesMatch(TypeTreeIterator(&own, 2), vectorOnly.Root()));
    EXPECT_FALSE(TypeTreesMatch(TypeTreeIterator(&own, 1), vectorOnly.Root()));
}

// The node array of Sample, worked out from the node table: 24 bytes a node, little-endian.
#define NODE(version, level, flags, type, name, size, index, meta) \
    uint8_t(version), uint8_t(version >> 8), uint8_t(level), uint8_t(flags), \
        uint8_t(type), uint8_t(type >> 8), uint8_t(type >> 16), uint8_t(type >> 24), \
        uint8_t(name), uint8_t(name >> 8), uint8_t(name >> 16), uint8_t(name >> 24), \
        uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24), \
        uint8_t(index), uint8_t(index >> 8), uint8_t(index >> 16), uint8_t(index >> 24), \
        uint8_t(meta), uint8_t(meta >> 8), uint8_t(meta >> 16), uint8_t(meta >> 24)
const uint8_t kSampleNodes[] = {
    NODE(1, 0, 0, 0u, 0x80000037u, -1, 0, 0x8000u),          // Base: Sample
    NODE(1, 1, 0, 0x800000DEu, 7u, 4, 1, 0u),                // m_Int: int
    NODE(1, 1, 0, 0x800000A1u, 13u, 4, 2, 0u),               // m_Float: float
    NODE(1, 1, 0, 0x800003D5u, 21u, -1, 3, 0x4000u),         // m_Bytes: vector, aligned after
    NODE(1, 2, 1, 0x80000031u, 0x80000031u, -1, 4, 0u),      // Array: Array
    NODE(1, 3, 0, 0x800000DEu, 0x8000031Bu, 4, 5, 0u),       // size: int
    NODE(1, 3, 0, 0x800003A0u, 0x8000006Au, 1, 6, 0u),       // data: UInt8
    NODE(1, 1, 0, 0x80000348u, 0x800001ABu, -1, 7, 0x8000u), // m_Name: string
    NODE(1, 2, 1, 0x80000031u, 0x80000031u, -1, 8, 0x4001u), // Array: Array
    NODE(1, 3, 0, 0x800000DEu, 0x8000031Bu, 4, 9, 1u),       // size: int
    NODE(1, 3, 0, 0x80000051u, 0x8000006Au, 1, 10, 1u),      // data: char
};
#undef NODE
const char kSampleStrings[] = "Sample\0m_Int\0m_Float\0m_Bytes";

TEST(TypeTreeBuildTransfer, SampleMatchesTheHandBuiltNodeBytes)
{
    Sample sample;
    TypeTree tree;
    BuildTypeTree(sample, tree);
    ASSERT_EQ(tree.GetNodeCount() * sizeof(TypeTreeNode), sizeof(kSampleNodes));
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
        EXPECT_EQ(std::memcmp(&tree.GetNode(i), kSampleNodes + i * 24, 24), 0) << "node " << i;
    ASSERT_EQ(tree.GetStringBuffer().size(), sizeof(kSampleStrings));
    EXPECT_EQ(std::memcmp(tree.GetStringBuffer().data(), kSampleStrings, sizeof(kSampleStrings)), 0);

    // Offsets of the fields inside the object; the array's element has none.
    TypeTreeIterator intNode = tree.Root().FirstChild();
    EXPECT_EQ(intNode.GetByteOffset(), int32_t(offsetof(Sample, m_Int)));
    EXPECT_EQ(intNode.NextSibling().GetByteOffset(), int32_t(offsetof(Sample, m_Float)));
    EXPECT_EQ(TypeTreeIterator(&tree, 6).GetByteOffset(), -1);
    EXPECT_STREQ(TypeTreeIterator(&tree, 7).Name(), "m_Name");
}

struct TwoInts
{
    int32_t a = 0, b = 0;
    static const char* GetTypeString() { return "TwoInts"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(a);
        TRANSFER(b);
    }
};
struct Flagged
{
    TwoInts pair;
    bool on = false;
    int32_t hidden = 0;
    static const char* GetTypeString() { return "Flagged"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(pair);
        TRANSFER(on);
        transfer.Align();
        transfer.Transfer(hidden, "hidden", kUncountedInTypeTree);
    }
};

TEST(TypeTreeBuildTransfer, SizesSumAndAlignMarksTheLastChild)
{
    Flagged value;
    TypeTree tree;
    BuildTypeTree(value, tree);
    const TypeTreeNode& root = tree.GetNode(0);
    const TypeTreeNode& pair = tree.GetNode(1);
    const TypeTreeNode& on = tree.GetNode(4);
    EXPECT_EQ(pair.m_ByteSize, 8);
    EXPECT_EQ(on.m_ByteSize, 1);
    EXPECT_EQ(on.m_MetaFlag, kMetaFlagAlignBytes);
    EXPECT_EQ(root.m_MetaFlag, kMetaFlagAnyChildAligns);
    EXPECT_EQ(root.m_ByteSize, 13); // the sum; alignment is not counted in sizes
    EXPECT_EQ(tree.GetNode(5).m_Index, 5);

    // Under option 0x20 the 0x1000 node is not numbered.
    BuildTypeTree(value, tree, kTransferSkipUncountedNodes);
    EXPECT_EQ(tree.GetNode(5).m_Index, -1);
    EXPECT_EQ(tree.GetNode(4).m_Index, 4);
}

struct WithBlobs
{
    int32_t size = 0;
    StreamingInfo info;
    static const char* GetTypeString() { return "WithBlobs"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.TransferTypelessDataHeader(&size, "m_Blob");
        transfer.TransferTypelessData(0, nullptr);
        transfer.TransferStreamingInfo("m_Stream", info);
    }
};

TEST(TypeTreeBuildTransfer, TypelessDataAndStreamingInfoNodes)
{
    WithBlobs value;
    TypeTree tree;
    BuildTypeTree(value, tree);
    ExpectTreeNodes(tree, {
                              {"Base", "WithBlobs", 0, -1, kMetaFlagAnyChildAligns},
                              {"m_Blob", "TypelessData", 1, -1, kMetaFlagAlignBytes},
                              {"size", "int", 2, 4, 0},
                              {"data", "UInt8", 2, 1, 0},
                              {"m_Stream", "StreamingInfo", 1, -1, kMetaFlagAnyChildAligns},
                              {"offset", "unsigned int", 2, 4, 0},
                              {"size", "unsigned int", 2, 4, 0},
                              {"path", "string", 2, -1, kMetaFlagAnyChildAligns},
                              {"Array", "Array", 3, -1, kMetaFlagAlignBytes | 1},
                              {"size", "int", 4, 4, 1},
                              {"data", "char", 4, 1, 1},
                          });
    EXPECT_EQ(tree.GetNode(0).m_Version, 3);
    EXPECT_TRUE(tree.GetNode(1).IsArray());
}
} // namespace
