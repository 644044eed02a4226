#pragma once
// Helpers of the transfer tests: run a back end over a value, and the small test types.
#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"

// The fields of a typical class: two numbers, a byte array and a string.
struct Sample
{
    int32_t m_Int = 0;
    float m_Float = 0;
    dynamic_array<uint8_t> m_Bytes;
    core::string m_Name;

    static const char* GetTypeString() { return "Sample"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Int);
        TRANSFER(m_Float);
        TRANSFER(m_Bytes);
        transfer.Align();
        TRANSFER(m_Name);
    }
};

template <class T>
dynamic_array<uint8_t> WriteDirectBytes(T& value, uint32_t flags = 0)
{
    dynamic_array<uint8_t> out(kMemTempAlloc);
    DirectBinaryWrite writer(flags);
    writer.GetCursor().InitWrite(out);
    writer.Transfer(value, "Base");
    writer.GetCursor().CompleteWriting();
    return out;
}

// Answers the position after the read.
template <class T>
size_t ReadDirectBytes(T& value, const void* data, size_t size)
{
    DirectBinaryRead reader;
    reader.GetCursor().Init(data, size);
    reader.Transfer(value, "Base");
    return reader.GetCursor().GetPosition();
}

template <class T>
void BuildTypeTree(T& value, TypeTree& tree, uint32_t flags = 0)
{
    tree.Reset();
    TypeTreeBuildTransfer builder(tree, flags, &value, sizeof(T));
    builder.Transfer(value, "Base");
}

template <class T>
void ReadConverting(T& value, const TypeTree& stored, const void* data, size_t size, uint32_t flags = 0)
{
    ConvertingBinaryRead reader;
    reader.Init(stored.Root(), 0, size, flags, kMemTempAlloc).Init(data, size);
    reader.Transfer(value, "Base");
}

// One node of a built type tree, in node order.
struct ExpectedTreeNode
{
    const char* name;
    const char* type;
    int level;
    int32_t size;
    uint32_t meta;
};

inline void ExpectTreeNodes(const TypeTree& tree, std::initializer_list<ExpectedTreeNode> expected)
{
    ASSERT_EQ(tree.GetNodeCount(), expected.size());
    size_t i = 0;
    for (const ExpectedTreeNode& node : expected)
    {
        TypeTreeIterator it(&tree, i);
        EXPECT_STREQ(it.Name(), node.name) << i;
        EXPECT_STREQ(it.Type(), node.type) << i;
        EXPECT_EQ(it.GetNode()->m_Level, node.level) << i;
        EXPECT_EQ(it.GetNode()->m_ByteSize, node.size) << i;
        EXPECT_EQ(it.GetNode()->m_MetaFlag, node.meta) << i;
        ++i;
    }
}
