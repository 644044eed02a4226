#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"

namespace
{
void PutU32(dynamic_array<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void PutF32(dynamic_array<uint8_t>& out, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(out, v);
}

const TypeTreeNode& NodeNamed(const TypeTree& tree, const char* name)
{
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
        if (std::strcmp(TypeTreeIterator(&tree, i).Name(), name) == 0)
            return tree.GetNode(i);
    static TypeTreeNode missing{};
    ADD_FAILURE() << "no node " << name;
    return missing;
}

// A Vector3f as an older writer stored it: x and y only.
struct StoredXY
{
    float x = 0, y = 0;
    static const char* GetTypeString() { return "Vector3f"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(x);
        TRANSFER(y);
    }
};

// A gradient of serialized version 1: keys as four bytes each.
struct GradientV1
{
    ColorRGBA32 keys[8];
    uint16_t ctimes[8] = {0, 65535};
    uint16_t atimes[8] = {0, 65535};
    int32_t mode = 0;
    uint8_t nc = 1, na = 2;
    static const char* GetTypeString() { return "Gradient"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const k[8] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
        static const char* const c[8] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
        static const char* const a[8] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};
        transfer.SetVersion(1);
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(keys[i], k[i]);
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(ctimes[i], c[i]);
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(atimes[i], a[i]);
        transfer.Transfer(mode, "m_Mode");
        transfer.Transfer(nc, "m_NumColorKeys");
        transfer.Transfer(na, "m_NumAlphaKeys");
        transfer.Align();
    }
};

// Keys without the weight fields, as older curves stored them.
struct OldKey
{
    float time = 0, value = 0, inSlope = 0, outSlope = 0;
    static const char* GetTypeString() { return "Keyframe"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(time);
        TRANSFER(value);
        TRANSFER(inSlope);
        TRANSFER(outSlope);
    }
};
struct OldCurve
{
    dynamic_array<OldKey> m_Curve;
    int32_t m_PreInfinity = 1, m_PostInfinity = 0, m_RotationOrder = 4;
    static const char* GetTypeString() { return "AnimationCurve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Curve);
        transfer.Align();
        TRANSFER(m_PreInfinity);
        TRANSFER(m_PostInfinity);
        TRANSFER(m_RotationOrder);
    }
};

struct Holder
{
    dynamic_array<PPtr<Object>> refs;
    StringPPtrPair pair;
    static const char* GetTypeString() { return "Holder"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferArrayWaivingElementType(transfer, refs, "refs");
        transfer.Transfer(pair, "pair");
    }
};
} // namespace

TEST(ValueTransfers, VectorsAndColoursInTypeTrees)
{
    Vector3f v;
    TypeTree tree;
    BuildTypeTree(v, tree);
    EXPECT_STREQ(tree.Root().Type(), "Vector3f");
    EXPECT_EQ(tree.Root().GetNode()->m_MetaFlag & kFlowMappingMetaFlag, kFlowMappingMetaFlag);
    EXPECT_EQ(NodeNamed(tree, "z").m_ByteSize, 4);
    EXPECT_EQ(NodeNamed(tree, "z").m_MetaFlag, 0u);

    ColorRGBAf c;
    BuildTypeTree(c, tree);
    EXPECT_STREQ(tree.Root().Type(), "ColorRGBA");
    EXPECT_EQ(tree.Root().GetNode()->m_MetaFlag & kFlowMappingMetaFlag, kFlowMappingMetaFlag);
    EXPECT_EQ(NodeNamed(tree, "a").m_MetaFlag, 1u);

    Matrix4x4f m;
    BuildTypeTree(m, tree);
    EXPECT_EQ(tree.Root().GetNode()->m_MetaFlag & kFlowMappingMetaFlag, 0u);
    EXPECT_STREQ(tree.Root().FirstChild().NextSibling().Name(), "e01");
}

TEST(ValueTransfers, MissingFieldKeepsTheMember)
{
    StoredXY stored{1.5f, 2.5f};
    TypeTree tree;
    BuildTypeTree(stored, tree);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    PutF32(bytes, 1.5f);
    PutF32(bytes, 2.5f);
    Vector3f read(0, 0, 9);
    ReadConverting(read, tree, bytes.data(), bytes.size());
    EXPECT_EQ(read, Vector3f(1.5f, 2.5f, 9.0f));
}

TEST(ValueTransfers, MatrixHashAndArrayLayouts)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = float(i);
    dynamic_array<uint8_t> bytes = WriteDirectBytes(m);
    ASSERT_EQ(bytes.size(), 64u);
    const float expectedStart[4] = {0.0f, 4.0f, 8.0f, 12.0f};
    EXPECT_EQ(std::memcmp(bytes.data(), expectedStart, 16), 0) << "stored along the rows";
    Matrix4x4f back;
    ReadDirectBytes(back, bytes.data(), bytes.size());
    EXPECT_EQ(std::memcmp(back.m_Data, m.m_Data, 64), 0);

    Hash128 h;
    for (int i = 0; i < 16; ++i)
        h.hashData.bytes[i] = uint8_t(0xA0 + i);
    bytes = WriteDirectBytes(h);
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(bytes[15], 0xAF);
    Hash128 hb;
    ReadDirectBytes(hb, bytes.data(), bytes.size());
    EXPECT_TRUE(hb == h);

    dynamic_array<Vector3f> points(kMemTempAlloc);
    points.push_back(Vector3f(1, 2, 3));
    points.push_back(Vector3f(4, 5, 6));
    points.push_back(Vector3f(7, 8, 9));
    bytes = WriteDirectBytes(points);
    dynamic_array<uint8_t> expected(kMemTempAlloc);
    PutU32(expected, 3);
    for (int i = 1; i <= 9; ++i)
        PutF32(expected, float(i));
    ASSERT_EQ(bytes.size(), 40u);
    EXPECT_EQ(std::memcmp(bytes.data(), expected.data(), 40), 0);
    dynamic_array<Vector3f> empty(kMemTempAlloc);
    EXPECT_EQ(WriteDirectBytes(empty).size(), 4u);
}

TEST(ValueTransfers, ColorRGBA32KeepsItsBytesUnderSwapping)
{
    ColorRGBA32 c(1, 2, 3, 4);
    TypeTree tree;
    BuildTypeTree(c, tree);
    EXPECT_EQ(tree.Root().GetNode()->m_Version, 2);
    const uint8_t file[4] = {1, 2, 3, 4};
    ColorRGBA32 read;
    ReadConverting(read, tree, file, 4, kSwapEndianess);
    EXPECT_EQ(read, c);
    ReadConverting(read, tree, file, 4);
    EXPECT_EQ(read, c);
}

TEST(ValueTransfers, GradientDirectFormIsHandLaidOut)
{
    Gradient g;
    g.m_Mode = kGradientModeFixed;
    dynamic_array<uint8_t> expected(kMemTempAlloc);
    for (int i = 0; i < 8; ++i)
        for (int ch = 0; ch < 4; ++ch)
            PutF32(expected, i < 2 ? 1.0f : 0.0f);
    for (int kind = 0; kind < 2; ++kind)
        for (int i = 0; i < 8; ++i)
        {
            expected.push_back(i == 1 ? 0xFF : 0);
            expected.push_back(i == 1 ? 0xFF : 0);
        }
    PutU32(expected, 1);
    expected.push_back(2);
    expected.push_back(2);
    expected.push_back(0);
    expected.push_back(0);
    const dynamic_array<uint8_t> bytes = WriteDirectBytes(g);
    ASSERT_EQ(bytes.size(), 168u);
    EXPECT_EQ(std::memcmp(bytes.data(), expected.data(), 168), 0);

    expected[160 + 4] = 1; // one colour key stored
    Gradient read;
    ReadDirectBytes(read, expected.data(), expected.size());
    EXPECT_EQ(read.m_NumColorKeys, 2) << "repaired on load";
    EXPECT_EQ(read.m_Mode, 1);
}

TEST(ValueTransfers, GradientVersionOneKeysAreBytes)
{
    GradientV1 old;
    old.keys[0] = ColorRGBA32(255, 0, 0, 255);
    TypeTree tree;
    BuildTypeTree(old, tree);
    const dynamic_array<uint8_t> bytes = WriteDirectBytes(old);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 0);
    Gradient read;
    ReadConverting(read, tree, bytes.data(), bytes.size());
    EXPECT_EQ(read.m_Keys[0], ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(read.m_NumColorKeys, 2);
    EXPECT_EQ(read.m_Keys[1].r, 1.0f) << "the repair copies key 0";
    EXPECT_EQ(read.m_Keys[1].g, 0.0f);

    Gradient current;
    BuildTypeTree(current, tree);
    EXPECT_EQ(tree.Root().GetNode()->m_Version, 2);
    EXPECT_STREQ(tree.Root().FirstChild().Type(), "ColorRGBA");
}

TEST(ValueTransfers, AnimationCurveForms)
{
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, 1.0f));
    curve.AddKey(Keyframe(1.0f, 2.0f));
    curve.m_PostInfinity = kInternalWrapModeRepeat;
    const dynamic_array<uint8_t> bytes = WriteDirectBytes(curve);
    ASSERT_EQ(bytes.size(), 4u + 2 * 28 + 12);
    dynamic_array<uint8_t> expected(kMemTempAlloc);
    PutU32(expected, 2);
    for (float t : {0.0f, 1.0f})
    {
        PutF32(expected, t);
        PutF32(expected, t + 1.0f);
        PutF32(expected, 0);
        PutF32(expected, 0);
        PutU32(expected, 0);
        PutF32(expected, kDefaultKeyWeight);
        PutF32(expected, kDefaultKeyWeight);
    }
    PutU32(expected, 2);
    PutU32(expected, 1);
    PutU32(expected, 4);
    EXPECT_EQ(std::memcmp(bytes.data(), expected.data(), expected.size()), 0);

    curve.Evaluate(0.5f);
    AnimationCurve read;
    read.Evaluate(0.5f);
    ReadDirectBytes(read, bytes.data(), bytes.size());
    EXPECT_TRUE(read == curve);
    EXPECT_EQ(read.m_Cache.time, std::numeric_limits<float>::infinity());

    TypeTree tree;
    BuildTypeTree(curve, tree);
    EXPECT_EQ(tree.Root().GetNode()->m_Version, 2);
    EXPECT_EQ(NodeNamed(tree, "m_Curve").m_MetaFlag & 1u, 1u);
    EXPECT_EQ(NodeNamed(tree, "data").m_Version, 3);

    OldCurve old;
    old.m_Curve.resize_initialized(1);
    old.m_Curve[0].time = 2.0f;
    old.m_Curve[0].value = 5.0f;
    BuildTypeTree(old, tree);
    const dynamic_array<uint8_t> oldBytes = WriteDirectBytes(old);
    ReadConverting(read, tree, oldBytes.data(), oldBytes.size());
    ASSERT_EQ(read.GetKeyCount(), 1);
    EXPECT_EQ(read.GetKey(0).value, 5.0f);
    EXPECT_EQ(read.GetKey(0).inWeight, kDefaultKeyWeight);
    EXPECT_EQ(read.GetKey(0).weightedMode, 0);
    EXPECT_EQ(read.m_PreInfinity, 1);
}

TEST(ValueTransfers, ConstantStringsAndVectors)
{
    ConstantString name("abcde", kMemString);
    dynamic_array<uint8_t> bytes = WriteDirectBytes(name);
    ASSERT_EQ(bytes.size(), 12u);
    const uint8_t expected[12] = {5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data(), expected, 12), 0);
    ConstantString empty;
    EXPECT_EQ(WriteDirectBytes(empty).size(), 4u);

    ConstantStringVector names(kMemTempAlloc);
    names.resize_initialized(2);
    names[0].assign("ab", kMemString);
    names[1].assign("xyz", kMemString);
    bytes = WriteDirectBytes(names);
    EXPECT_EQ(bytes.size(), 4u + 8u + 8u);
    ConstantStringVector back(kMemTempAlloc);
    ReadDirectBytes(back, bytes.data(), bytes.size());
    ASSERT_EQ(back.size(), 2u);
    EXPECT_STREQ(back[1].c_str(), "xyz");

    TypeTree tree;
    BuildTypeTree(names, tree);
    EXPECT_STREQ(tree.Root().FirstChild().FirstChild().NextSibling().Type(), "string");
    ConstantStringVector converted(kMemTempAlloc);
    ReadConverting(converted, tree, bytes.data(), bytes.size());
    ASSERT_EQ(converted.size(), 2u);
    EXPECT_STREQ(converted[0].c_str(), "ab");
}

TEST(ValueTransfers, ReferenceArraysAndPairsWaiveTheTypeCheck)
{
    Holder stored;
    stored.refs.push_back(PPtr<Object>());
    stored.refs.push_back(PPtr<Object>());
    stored.refs[0].SetInstanceID(11);
    stored.refs[1].SetInstanceID(22);
    stored.pair.first = "path";
    stored.pair.second.SetInstanceID(33);
    TypeTree tree;
    BuildTypeTree(stored, tree);
    const dynamic_array<uint8_t> bytes = WriteDirectBytes(stored);
    // Written by a class that named its elements more precisely.
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
        if (std::strcmp(TypeTreeIterator(&tree, i).Type(), "PPtr<Object>") == 0)
            tree.GetNode(i).m_TypeStrOffset = tree.GetNode(0).m_TypeStrOffset;
    Holder read;
    read.pair.second.SetInstanceID(99);
    ReadConverting(read, tree, bytes.data(), bytes.size());
    ASSERT_EQ(read.refs.size(), 2u);
    EXPECT_EQ(read.refs[1].GetInstanceID(), 22);
    EXPECT_EQ(read.pair.first, core::string("path"));
    EXPECT_EQ(read.pair.second.GetInstanceID(), 33);
}
