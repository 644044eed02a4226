#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

TypeTreeBuildTransfer::TypeTreeBuildTransfer(TypeTree& tree, uint32_t flags, const void* objectBase, size_t objectSize, const void* scriptBase, size_t scriptSize)
    : TransferBase(flags), m_Tree(tree), m_ObjectBase(static_cast<const char*>(objectBase)), m_ObjectSize(objectSize),
      m_ScriptBase(static_cast<const char*>(scriptBase)), m_ScriptSize(scriptSize)
{
}

void TypeTreeBuildTransfer::BeginTransfer(const char* name, const char* typeName, const void* address, uint32_t metaFlags)
{
    TypeTreeIterator node;
    if (m_Current.IsNull())
    {
        node = m_Tree.Root();
        m_Tree.GetNode(0).m_MetaFlag = metaFlags;
    }
    else
    {
        uint32_t inherited = CurrentNode().m_MetaFlag;
        node = m_Tree.AddChild(m_Current);
        m_Tree.GetNode(node.GetIndex()).m_MetaFlag = (metaFlags | inherited) & ~kMetaFlagAnyChildAligns;
    }
    m_Tree.SetType(node, typeName);
    m_Tree.SetName(node, name);
    TypeTreeNode& created = m_Tree.GetNode(node.GetIndex());
    created.m_ByteSize = 0;
    if ((created.m_MetaFlag & kUncountedInTypeTree) && (m_Flags & kTransferSkipUncountedNodes))
        created.m_Index = -1;
    else
        created.m_Index = m_NodeCounter++;

    if (address != nullptr && m_ObjectBase != nullptr)
    {
        const char* at = static_cast<const char*>(address);
        int32_t objectOffset = int32_t(at - m_ObjectBase);
        int32_t scriptOffset = int32_t(at - m_ScriptBase);
        if (objectOffset >= 0 && size_t(objectOffset) < m_ObjectSize)
            m_Tree.SetByteOffset(node, objectOffset);
        else if (m_ScriptBase != nullptr && scriptOffset >= 0 && size_t(scriptOffset) < m_ScriptSize)
            m_Tree.SetByteOffset(node, int32_t(uint32_t(scriptOffset) | 0x80000000u));
    }
    m_Current = node;
}

void TypeTreeBuildTransfer::EndTransfer()
{
    const TypeTreeNode closed = CurrentNode();
    m_Current = m_Current.Parent();
    if (m_Current.IsNull())
        return;
    TypeTreeNode& parent = CurrentNode();
    if (parent.m_ByteSize == -1 || closed.m_ByteSize == -1)
        parent.m_ByteSize = -1;
    else
        parent.m_ByteSize += closed.m_ByteSize;
    if (closed.m_MetaFlag & kMetaFlagAnyChildAligns)
        parent.m_MetaFlag |= kMetaFlagAnyChildAligns;
}

void TypeTreeBuildTransfer::BeginArrayTransfer(const char* name, const char* typeName, const void* sizeAddress, uint32_t metaFlags)
{
    BeginTransfer(name, typeName, nullptr, metaFlags);
    CurrentNode().m_TypeFlags |= kTypeFlagIsArray;
    BeginTransfer("size", "int", sizeAddress, kNoTransferFlags);
    CurrentNode().m_ByteSize = 4;
    EndTransfer();
}

void TypeTreeBuildTransfer::EndArrayTransfer()
{
    CurrentNode().m_ByteSize = -1;
    EndTransfer();
}

void TypeTreeBuildTransfer::SetVersion(int version) { CurrentNode().m_Version = int16_t(version); }

void TypeTreeBuildTransfer::Align()
{
    TypeTreeIterator child = m_Current.FirstChild();
    if (child.IsNull())
        return;
    m_Tree.GetNode(child.LastSibling().GetIndex()).m_MetaFlag |= kMetaFlagAlignBytes;
    CurrentNode().m_MetaFlag |= kMetaFlagAnyChildAligns;
}

void TypeTreeBuildTransfer::TransferTypelessDataHeader(int32_t* size, const char* name, uint32_t metaFlags)
{
    BeginArrayTransfer(name, "TypelessData", size, kNoTransferFlags);
    BeginTransfer("data", "UInt8", nullptr, metaFlags);
    CurrentNode().m_ByteSize = 1;
    EndTransfer();
    EndArrayTransfer();
    Align();
}

void TypeTreeBuildTransfer::TransferStreamingInfo(const char* name, StreamingInfo& record)
{
    BeginTransfer(name, "StreamingInfo", &record, kNoTransferFlags);
    TransferStreamingInfoFields(record);
    EndTransfer();
}

void TypeTreeBuildTransfer::TransferStreamingInfoFields(StreamingInfo& record)
{
    Transfer(record.offset, "offset");
    Transfer(record.size, "size");
    Transfer(record.path, "path");
}
