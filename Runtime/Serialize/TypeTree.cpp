#include "Runtime/Serialize/TypeTree.h"
#include <cstring>
#include "Runtime/Serialize/SerializeTypes.h"

// Each name followed by a NUL, and one more NUL closing the buffer.
const char kCommonStringBuffer[kCommonStringBufferSize] =
    "AABB\0AnimationClip\0AnimationCurve\0AnimationState\0Array\0Base\0BitField\0bitset\0bool\0char\0"
    "ColorRGBA\0Component\0data\0deque\0double\0dynamic_array\0FastPropertyName\0first\0float\0Font\0"
    "GameObject\0Generic Mono\0GradientNEW\0GUID\0GUIStyle\0int\0list\0long long\0map\0Matrix4x4f\0MdFour\0"
    "MonoBehaviour\0MonoScript\0m_ByteSize\0m_Curve\0m_EditorClassIdentifier\0m_EditorHideFlags\0m_Enabled\0"
    "m_ExtensionPtr\0m_GameObject\0m_Index\0m_IsArray\0m_IsStatic\0m_MetaFlag\0m_Name\0m_ObjectHideFlags\0"
    "m_PrefabInternal\0m_PrefabParentObject\0m_Script\0m_StaticEditorFlags\0m_Type\0m_Version\0Object\0pair\0"
    "PPtr<Component>\0PPtr<GameObject>\0PPtr<Material>\0PPtr<MonoBehaviour>\0PPtr<MonoScript>\0PPtr<Object>\0"
    "PPtr<Prefab>\0PPtr<Sprite>\0PPtr<TextAsset>\0PPtr<Texture>\0PPtr<Texture2D>\0PPtr<Transform>\0Prefab\0"
    "Quaternionf\0Rectf\0RectInt\0RectOffset\0second\0set\0short\0size\0SInt16\0SInt32\0SInt64\0SInt8\0"
    "staticvector\0string\0TextAsset\0TextMesh\0Texture\0Texture2D\0Transform\0TypelessData\0UInt16\0UInt32\0"
    "UInt64\0UInt8\0unsigned int\0unsigned long long\0unsigned short\0vector\0Vector2f\0Vector3f\0Vector4f\0"
    "m_ScriptingClassIdentifier\0Gradient\0Type*\0int2_storage\0int3_storage\0BoundsInt\0"
    "m_CorrespondingSourceObject\0m_PrefabInstance\0m_PrefabAsset\0";

namespace
{
constexpr uint32_t kCommonStringBucketCount = 21;

uint32_t HashName(const char* text)
{
    uint32_t hash = 0x811c9dc5u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        hash = (hash ^ *p) * 16777619u;
    return hash;
}

// Offsets of the common strings chained per bucket; built once, read-only afterwards.
struct CommonStringTable
{
    static constexpr int kMaxStrings = 128;
    int16_t bucketHead[kCommonStringBucketCount];
    int16_t next[kMaxStrings];
    uint16_t offset[kMaxStrings];

    CommonStringTable()
    {
        for (auto& head : bucketHead)
            head = -1;
        int count = 0;
        for (size_t at = 0; at + 1 < kCommonStringBufferSize && kCommonStringBuffer[at] != 0; at += std::strlen(kCommonStringBuffer + at) + 1)
        {
            uint32_t bucket = HashName(kCommonStringBuffer + at) % kCommonStringBucketCount;
            offset[count] = uint16_t(at);
            next[count] = bucketHead[bucket];
            bucketHead[bucket] = int16_t(count);
            ++count;
        }
    }
};

const CommonStringTable& GetCommonStringTable()
{
    static const CommonStringTable table;
    return table;
}
} // namespace

const char* FindCommonString(const char* text)
{
    if (text == nullptr)
        return nullptr;
    if (text >= kCommonStringBuffer && text < kCommonStringBuffer + kCommonStringBufferSize)
        return text;
    const CommonStringTable& table = GetCommonStringTable();
    for (int i = table.bucketHead[HashName(text) % kCommonStringBucketCount]; i != -1; i = table.next[i])
    {
        const char* candidate = kCommonStringBuffer + table.offset[i];
        if (std::strcmp(candidate, text) == 0)
            return candidate;
    }
    return nullptr;
}

// ---- TypeTree ----

TypeTreeNode TypeTree::MakeNode(uint8_t level)
{
    TypeTreeNode node;
    node.m_Version = 1;
    node.m_Level = level;
    node.m_TypeFlags = kTypeFlagNone;
    node.m_TypeStrOffset = 0;
    node.m_NameStrOffset = 0;
    node.m_ByteSize = -1;
    node.m_Index = -1;
    node.m_MetaFlag = 0;
    return node;
}

TypeTree::TypeTree(MemLabelId label) : m_Label(label), m_Nodes(label), m_StringBuffer(label), m_ByteOffsets(label), m_InternSlots(label)
{
    m_Nodes.push_back(MakeNode(0));
}

void TypeTree::Reset()
{
    m_Nodes.clear();
    m_StringBuffer.clear();
    m_ByteOffsets.clear();
    m_InternSlots.clear();
    m_InternCount = 0;
    m_InternIndexedSize = 0;
    m_Nodes.push_back(MakeNode(0));
}

TypeTreeIterator TypeTree::AddChild(const TypeTreeIterator& parent)
{
    m_Nodes.push_back(MakeNode(uint8_t(m_Nodes[parent.GetIndex()].m_Level + 1)));
    return TypeTreeIterator(this, m_Nodes.size() - 1);
}

uint32_t CommonStringReference(const char* text)
{
    const char* common = FindCommonString(text);
    return common ? uint32_t(common - kCommonStringBuffer) | kCommonStringBit : 0;
}

int64_t TypeTree::FindInterned(const char* text, uint32_t hash) const
{
    if (m_InternSlots.empty())
        return -1;
    const size_t mask = m_InternSlots.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask)
    {
        const uint32_t entry = m_InternSlots[slot];
        if (entry == 0)
            return -1;
        if (std::strcmp(m_StringBuffer.data() + (entry - 1), text) == 0)
            return int64_t(entry - 1);
    }
}

void TypeTree::AddInterned(uint32_t offset, uint32_t hash)
{
    if ((m_InternCount + 1) * 2 > m_InternSlots.size())
    {
        dynamic_array<uint32_t> old(m_Label);
        old.swap(m_InternSlots);
        m_InternSlots.resize_initialized(old.empty() ? 64 : old.size() * 2, 0u);
        m_InternCount = 0;
        for (uint32_t entry : old)
            if (entry != 0)
                AddInterned(entry - 1, HashName(m_StringBuffer.data() + (entry - 1)));
    }
    const size_t mask = m_InternSlots.size() - 1;
    size_t slot = hash & mask;
    while (m_InternSlots[slot] != 0)
        slot = (slot + 1) & mask;
    m_InternSlots[slot] = offset + 1;
    ++m_InternCount;
}

void TypeTree::EnsureInternIndex()
{
    if (m_InternIndexedSize == m_StringBuffer.size())
        return;
    m_InternSlots.clear();
    m_InternCount = 0;
    // Only strings ended within the buffer can equal a text; the first copy of each is the one named.
    const char* buffer = m_StringBuffer.data();
    const size_t size = m_StringBuffer.size();
    for (size_t at = 0; at < size;)
    {
        const size_t length = strnlen(buffer + at, size - at);
        if (length == size - at)
            break;
        const uint32_t hash = HashName(buffer + at);
        if (FindInterned(buffer + at, hash) < 0)
            AddInterned(uint32_t(at), hash);
        at += length + 1;
    }
    m_InternIndexedSize = size;
}

uint32_t TypeTree::InternString(const char* text)
{
    if (uint32_t common = CommonStringReference(text))
        return common;
    EnsureInternIndex();
    const uint32_t hash = HashName(text);
    if (const int64_t found = FindInterned(text, hash); found >= 0)
        return uint32_t(found);
    const size_t length = std::strlen(text);
    const uint32_t offset = uint32_t(m_StringBuffer.size());
    m_StringBuffer.insert(m_StringBuffer.end(), text, text + length + 1);
    AddInterned(offset, hash);
    m_InternIndexedSize = m_StringBuffer.size();
    return offset;
}

// Depth first with levels, two subtrees are the same shape exactly when their nodes agree in
// depth one by one: one pass over the nodes, not a walk that rescans each subtree for its
// sibling. Nodes a level too deep, which no walk reaches, count as a difference.
bool TypeTreesMatch(const TypeTreeIterator& a, const TypeTreeIterator& b)
{
    const TypeTree& treeA = *a.GetTree();
    const TypeTree& treeB = *b.GetTree();
    const size_t countA = treeA.GetNodeCount(), countB = treeB.GetNodeCount();
    const uint8_t levelA = treeA.GetNode(a.GetIndex()).m_Level, levelB = treeB.GetNode(b.GetIndex()).m_Level;
    for (size_t ia = a.GetIndex(), ib = b.GetIndex();; ++ia, ++ib)
    {
        const bool endA = ia >= countA || (ia != a.GetIndex() && treeA.GetNode(ia).m_Level <= levelA);
        const bool endB = ib >= countB || (ib != b.GetIndex() && treeB.GetNode(ib).m_Level <= levelB);
        if (endA || endB)
            return endA && endB;
        const TypeTreeNode& na = treeA.GetNode(ia);
        const TypeTreeNode& nb = treeB.GetNode(ib);
        if (na.m_Level - levelA != nb.m_Level - levelB || na.m_ByteSize != nb.m_ByteSize || na.m_Version != nb.m_Version ||
            (na.m_MetaFlag & kMetaFlagAlignBytes) != (nb.m_MetaFlag & kMetaFlagAlignBytes))
            return false;
        if (std::strcmp(treeA.GetString(na.m_NameStrOffset), treeB.GetString(nb.m_NameStrOffset)) != 0 ||
            std::strcmp(treeA.GetString(na.m_TypeStrOffset), treeB.GetString(nb.m_TypeStrOffset)) != 0)
            return false;
    }
}

void TypeTree::SetType(const TypeTreeIterator& it, const char* text) { m_Nodes[it.GetIndex()].m_TypeStrOffset = InternString(text); }
void TypeTree::SetName(const TypeTreeIterator& it, const char* text) { m_Nodes[it.GetIndex()].m_NameStrOffset = InternString(text); }

void TypeTree::SetByteOffset(const TypeTreeIterator& it, int32_t value)
{
    size_t index = it.GetIndex();
    if (m_ByteOffsets.size() <= index)
        m_ByteOffsets.resize_filled(index + 1, -1);
    m_ByteOffsets[index] = value;
}

// ---- TypeTreeIterator ----

int32_t TypeTreeIterator::GetByteOffset() const
{
    const dynamic_array<int32_t>& offsets = m_Tree->GetByteOffsets();
    return m_Index < offsets.size() ? offsets[m_Index] : -1;
}

TypeTreeIterator TypeTreeIterator::Parent() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    int level = m_Tree->GetNode(m_Index).m_Level;
    for (size_t i = m_Index; i-- > 0;)
        if (m_Tree->GetNode(i).m_Level == level - 1)
            return TypeTreeIterator(m_Tree, i);
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::LastSibling() const
{
    TypeTreeIterator last = *this;
    for (TypeTreeIterator next = NextSibling(); !next.IsNull(); next = next.NextSibling())
        last = next;
    return last;
}
