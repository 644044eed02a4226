#pragma once
// The serialized layout of one class as a depth-first array of field nodes, with the
// tree's own strings and the byte offsets of the fields inside the object it came from.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/DynamicArray.h"

enum TypeTreeNodeTypeFlags : uint8_t
{
    kTypeFlagNone = 0,
    kTypeFlagIsArray = 1,
};

// Bit 31 of a string reference: the offset is into the common-string buffer.
inline constexpr uint32_t kCommonStringBit = 0x80000000u;

// Stored as is in serialized files, so the layout is fixed.
struct TypeTreeNode
{
    int16_t m_Version;
    uint8_t m_Level;
    uint8_t m_TypeFlags;
    uint32_t m_TypeStrOffset;
    uint32_t m_NameStrOffset;
    int32_t m_ByteSize;
    int32_t m_Index;
    uint32_t m_MetaFlag;

    bool IsArray() const { return (m_TypeFlags & kTypeFlagIsArray) != 0; }
};
static_assert(sizeof(TypeTreeNode) == 24, "type tree nodes are stored byte for byte");
static_assert(offsetof(TypeTreeNode, m_TypeStrOffset) == 4 && offsetof(TypeTreeNode, m_MetaFlag) == 20);

// The constant buffer of the names most trees use; references into it carry bit 31.
extern const char kCommonStringBuffer[];
inline constexpr size_t kCommonStringBufferSize = 1153;
// The buffer's copy of `text`, `text` itself when it already points into the buffer, else null.
const char* FindCommonString(const char* text);
// The string reference of a common string (bit 31 set), 0 when `text` is not one.
uint32_t CommonStringReference(const char* text);

class TypeTree;

class TypeTreeIterator
{
public:
    TypeTreeIterator() = default;
    TypeTreeIterator(const TypeTree* tree, size_t index) : m_Tree(tree), m_Index(index) {}

    bool IsNull() const { return m_Tree == nullptr; }
    const TypeTree* GetTree() const { return m_Tree; }
    size_t GetIndex() const { return m_Index; }
    inline const TypeTreeNode* GetNode() const;

    inline const char* Name() const;
    inline const char* Type() const;
    int32_t GetByteOffset() const;

    inline TypeTreeIterator FirstChild() const;
    inline TypeTreeIterator NextSibling() const;
    TypeTreeIterator Parent() const;
    TypeTreeIterator LastSibling() const;

    friend bool operator==(const TypeTreeIterator& a, const TypeTreeIterator& b) { return a.m_Tree == b.m_Tree && (a.m_Tree == nullptr || a.m_Index == b.m_Index); }
    friend bool operator!=(const TypeTreeIterator& a, const TypeTreeIterator& b) { return !(a == b); }

private:
    const TypeTree* m_Tree = nullptr;
    size_t m_Index = 0;
};

class TypeTree
{
public:
    explicit TypeTree(MemLabelId label = kMemTypeTree);

    // Back to one root node (version 1, level 0, byte size -1, index -1).
    void Reset();

    TypeTreeIterator Root() const { return TypeTreeIterator(this, 0); }
    TypeTreeIterator AddChild(const TypeTreeIterator& parent);
    void SetType(const TypeTreeIterator& it, const char* text);
    void SetName(const TypeTreeIterator& it, const char* text);
    uint32_t InternString(const char* text);
    void SetByteOffset(const TypeTreeIterator& it, int32_t value);

    // Text of a string reference, from the common buffer or the tree's own ("" when out of range).
    const char* GetString(uint32_t reference) const
    {
        // References come from files too, so an offset past either buffer reads as empty.
        if (reference & kCommonStringBit)
        {
            uint32_t offset = reference & ~kCommonStringBit;
            return offset < kCommonStringBufferSize ? kCommonStringBuffer + offset : "";
        }
        if (reference >= m_StringBuffer.size() || m_StringBuffer.back() != 0)
            return "";
        return m_StringBuffer.data() + reference;
    }

    // Index forms of the iterator's walks; kNoNode when there is none.
    static constexpr size_t kNoNode = ~size_t(0);
    inline size_t FirstChildIndex(size_t index) const;
    inline size_t NextSiblingIndex(size_t index) const;

    TypeTreeNode& GetNode(size_t index) { return m_Nodes[index]; }
    const TypeTreeNode& GetNode(size_t index) const { return m_Nodes[index]; }
    size_t GetNodeCount() const { return m_Nodes.size(); }
    dynamic_array<TypeTreeNode>& GetNodes() { return m_Nodes; }
    const dynamic_array<TypeTreeNode>& GetNodes() const { return m_Nodes; }
    // Whoever edits the buffer directly leaves the interning index to be rebuilt.
    dynamic_array<char>& GetStringBuffer()
    {
        m_InternIndexedSize = kInternIndexStale;
        return m_StringBuffer;
    }
    const dynamic_array<char>& GetStringBuffer() const { return m_StringBuffer; }
    const dynamic_array<int32_t>& GetByteOffsets() const { return m_ByteOffsets; }
    MemLabelId GetMemoryLabel() const { return m_Label; }

private:
    static TypeTreeNode MakeNode(uint8_t level);
    static constexpr size_t kInternIndexStale = ~size_t(0);
    // Brings the index up to the buffer when the buffer changed behind it.
    void EnsureInternIndex();
    // The offset of the buffer's first copy of `text`, or -1.
    int64_t FindInterned(const char* text, uint32_t hash) const;
    void AddInterned(uint32_t offset, uint32_t hash);

    MemLabelId m_Label;
    dynamic_array<TypeTreeNode> m_Nodes;
    dynamic_array<char> m_StringBuffer;
    dynamic_array<int32_t> m_ByteOffsets;
    // Open-addressed table of the buffer's strings (offset + 1, 0 when free), so that interning
    // does not walk the whole buffer; it covers the first m_InternIndexedSize bytes.
    dynamic_array<uint32_t> m_InternSlots;
    size_t m_InternCount = 0;
    size_t m_InternIndexedSize = 0;
};

// Whether the subtrees at `a` and `b` lay out the same fields: node for node the same depth,
// name, type, byte size, version and alignment. A stored tree that matches the class's own is
// read directly, one that does not through the converting reader.
bool TypeTreesMatch(const TypeTreeIterator& a, const TypeTreeIterator& b);

// The converting reader walks stored trees once per field read; these stay inline.
inline const TypeTreeNode* TypeTreeIterator::GetNode() const { return m_Tree ? &m_Tree->GetNode(m_Index) : nullptr; }
inline const char* TypeTreeIterator::Name() const { return m_Tree->GetString(GetNode()->m_NameStrOffset); }
inline const char* TypeTreeIterator::Type() const { return m_Tree->GetString(GetNode()->m_TypeStrOffset); }

inline size_t TypeTree::FirstChildIndex(size_t index) const
{
    if (index + 1 >= m_Nodes.size() || m_Nodes[index + 1].m_Level != m_Nodes[index].m_Level + 1)
        return kNoNode;
    return index + 1;
}

inline size_t TypeTree::NextSiblingIndex(size_t index) const
{
    const TypeTreeNode* nodes = m_Nodes.data();
    size_t count = m_Nodes.size();
    uint8_t level = nodes[index].m_Level;
    for (size_t i = index + 1; i < count; ++i)
    {
        uint8_t other = nodes[i].m_Level;
        if (other == level)
            return i;
        if (other < level)
            return kNoNode;
    }
    return kNoNode;
}

inline TypeTreeIterator TypeTreeIterator::FirstChild() const
{
    size_t child = m_Tree ? m_Tree->FirstChildIndex(m_Index) : TypeTree::kNoNode;
    return child == TypeTree::kNoNode ? TypeTreeIterator() : TypeTreeIterator(m_Tree, child);
}

inline TypeTreeIterator TypeTreeIterator::NextSibling() const
{
    size_t next = m_Tree ? m_Tree->NextSiblingIndex(m_Index) : TypeTree::kNoNode;
    return next == TypeTree::kNoNode ? TypeTreeIterator() : TypeTreeIterator(m_Tree, next);
}
