#pragma once
// The back end that builds a TypeTree by running a class's Transfer: one node per field
// with its names, byte size, version, metaflags, index and offset inside the object.
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/TypeTree.h"

class TypeTreeBuildTransfer : public TransferBase
{
public:
    TypeTreeBuildTransfer(TypeTree& tree, uint32_t flags, const void* objectBase = nullptr, size_t objectSize = 0,
                          const void* scriptBase = nullptr, size_t scriptSize = 0);

    static constexpr bool IsTypeTreeBuilding() { return true; }

    template <class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = kNoTransferFlags)
    {
        BeginTransfer(name, SerializeTraits<T>::GetTypeString(&data), &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
    }
    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, uint32_t metaFlags = kNoTransferFlags)
    {
        BeginTransfer(name, typeName, &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
    }

    template <class T>
    void TransferBasicData(T&) { CurrentNode().m_ByteSize = int32_t(sizeof(T)); }

    // One element stands for all: a default one when the container is empty.
    template <class Container>
    void TransferSTLStyleArray(Container& data, uint32_t metaFlags = kNoTransferFlags)
    {
        typedef typename SerializeTraits<Container>::value_type Element;
        int32_t size = int32_t(data.size());
        BeginArrayTransfer("Array", "Array", &size, metaFlags);
        if (data.size() != 0)
            Transfer(data[0], "data");
        else
        {
            Element element{};
            Transfer(element, "data");
        }
        EndArrayTransfer();
    }

    void BeginTransfer(const char* name, const char* typeName, const void* address, uint32_t metaFlags);
    void EndTransfer();
    void BeginArrayTransfer(const char* name, const char* typeName, const void* sizeAddress, uint32_t metaFlags);
    void EndArrayTransfer();
    void SetVersion(int version);
    void Align();

    void TransferTypelessDataHeader(int32_t* size, const char* name, uint32_t metaFlags = kNoTransferFlags);
    void TransferTypelessData(size_t, void*) {}
    void TransferStreamingInfo(const char* name, StreamingInfo& record);
    void TransferStreamingInfoFields(StreamingInfo& record);

    TypeTree& GetTree() { return m_Tree; }
    TypeTreeIterator GetCurrent() const { return m_Current; }

private:
    TypeTreeNode& CurrentNode() { return m_Tree.GetNode(m_Current.GetIndex()); }

    TypeTree& m_Tree;
    TypeTreeIterator m_Current;
    const char* m_ObjectBase;
    size_t m_ObjectSize;
    const char* m_ScriptBase;
    size_t m_ScriptSize;
    int32_t m_NodeCounter = 0;
};
