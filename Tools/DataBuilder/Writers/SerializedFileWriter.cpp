#include "Tools/DataBuilder/Writers/SerializedFileWriter.h"
#include <cstdio>
#include <cstring>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectTransfers.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Serialize/TransferFunctions/DirectBinaryWrite.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
constexpr int32_t kClassIDMonoBehaviour = 114;

// Appends values in the file's byte order.
struct ByteSink
{
    std::vector<uint8_t>& out;
    bool swap;

    template <class T>
    void Put(T value)
    {
        if (swap)
            SwapEndianBytes(value);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
        out.insert(out.end(), bytes, bytes + sizeof(T));
    }
    void PutString(const std::string& text)
    {
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    void PutString(const char* text) { PutString(std::string(text)); }
    void PutHash(const uint32_t (&words)[4])
    {
        for (uint32_t word : words)
            Put(word);
    }
    void Align4()
    {
        while (out.size() % 4 != 0)
            out.push_back(0);
    }
};

void PutBigEndian32(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value >> 24);
    at[1] = uint8_t(value >> 16);
    at[2] = uint8_t(value >> 8);
    at[3] = uint8_t(value);
}

void WriteTreeRecursive(ByteSink& sink, uint32_t version, const TypeTree& tree, TypeTreeIterator it)
{
    const TypeTreeNode* node = it.GetNode();
    sink.PutString(it.Type());
    sink.PutString(it.Name());
    sink.Put(node->m_ByteSize);
    if (version == 2)
        sink.Put(int32_t(0));
    if (version != 3)
        sink.Put(node->m_Index);
    sink.Put(int32_t(node->m_TypeFlags));
    sink.Put(int32_t(node->m_Version));
    if (version != 3)
        sink.Put(node->m_MetaFlag);
    int32_t children = 0;
    for (TypeTreeIterator c = it.FirstChild(); !c.IsNull(); c = c.NextSibling())
        ++children;
    sink.Put(children);
    for (TypeTreeIterator c = it.FirstChild(); !c.IsNull(); c = c.NextSibling())
        WriteTreeRecursive(sink, version, tree, c);
}

size_t SwapNode(TypeTreeIterator it, uint8_t* data, size_t size, size_t position)
{
    const TypeTreeNode* node = it.GetNode();
    TypeTreeIterator first = it.FirstChild();
    if (node->IsArray() && !first.IsNull())
    {
        int32_t count = 0;
        if (position + 4 <= size)
            std::memcpy(&count, data + position, 4);
        position = SwapNode(first, data, size, position);
        TypeTreeIterator element = first.NextSibling();
        for (int32_t i = 0; i < count && !element.IsNull() && position < size; ++i)
            position = SwapNode(element, data, size, position);
    }
    else if (first.IsNull())
    {
        size_t width = node->m_ByteSize > 0 ? size_t(node->m_ByteSize) : 0;
        if (position + width <= size && (width == 2 || width == 4 || width == 8))
            for (size_t a = 0, b = width - 1; a < b; ++a, --b)
                std::swap(data[position + a], data[position + b]);
        position += width;
    }
    else
        for (TypeTreeIterator c = first; !c.IsNull(); c = c.NextSibling())
            position = SwapNode(c, data, size, position);
    if (node->m_MetaFlag & kMetaFlagAlignBytes)
        position = (position + 3) & ~size_t(3);
    return position;
}
} // namespace

void SwapObjectBytesByTypeTree(const TypeTree& tree, uint8_t* data, size_t size) { SwapNode(tree.Root(), data, size, 0); }

SerializedFileWriter::SerializedFileWriter(uint32_t version, bool bigEndian, bool typeTrees)
    : m_Version(version), m_BigEndian(bigEndian), m_TypeTrees(typeTrees || version < 13)
{
}

uint32_t SerializedFileWriter::AddType(int32_t classID, const TypeTree* tree, int16_t scriptTypeIndex, bool stripped)
{
    SerializedFileWriterType type;
    type.classID = classID;
    type.scriptTypeIndex = scriptTypeIndex;
    type.stripped = stripped;
    if (tree != nullptr)
    {
        const uint8_t* nodes = reinterpret_cast<const uint8_t*>(tree->GetNodes().data());
        type.treeNodes.assign(nodes, nodes + tree->GetNodeCount() * sizeof(TypeTreeNode));
        type.treeStrings.assign(tree->GetStringBuffer().begin(), tree->GetStringBuffer().end());
    }
    m_Types.push_back(std::move(type));
    return uint32_t(m_Types.size() - 1);
}

void SerializedFileWriter::AddObjectBytes(int64_t localID, uint32_t typeIndex, const uint8_t* data, size_t size)
{
    m_Objects.push_back({localID, typeIndex, std::vector<uint8_t>(data, data + size)});
}

uint32_t SerializedFileWriter::AddObject(int64_t localID, Object& object, int16_t scriptTypeIndex, IPPtrRemapper* remapper)
{
    int32_t classID = object.GetRuntimeType()->persistentTypeID;
    TypeTree tree(kMemTempAlloc);
    GenerateTypeTree(object, tree, kReadWriteFromSerializedFile | kSerializedFileTransfer);
    uint32_t typeIndex = uint32_t(m_Types.size());
    for (uint32_t i = 0; i < m_Types.size(); ++i)
        if (m_Types[i].classID == classID && m_Types[i].scriptTypeIndex == scriptTypeIndex)
            typeIndex = i;
    if (typeIndex == m_Types.size())
        AddType(classID, &tree, scriptTypeIndex);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    DirectBinaryWrite writer(kReadWriteFromSerializedFile | kSerializedFileTransfer, object.GetMemoryLabel());
    writer.SetPPtrRemapper(remapper);
    writer.GetCursor().InitWrite(bytes);
    RunObjectTransfer(object, writer);
    writer.GetCursor().CompleteWriting();
    if (m_BigEndian)
        SwapObjectBytesByTypeTree(tree, bytes.data(), bytes.size());
    AddObjectBytes(localID, typeIndex, bytes.data(), bytes.size());
    return typeIndex;
}

std::vector<uint8_t> SerializedFileWriter::BuildMetadata(uint32_t dataOffset, const std::vector<uint32_t>& starts) const
{
    std::vector<uint8_t> out;
    ByteSink sink{out, m_BigEndian};
    const uint32_t v = m_Version;
    if (v >= 7)
        sink.PutString(m_EngineVersion);
    if (v >= 8)
        sink.Put(m_TargetPlatform);
    if (v >= 13)
        sink.Put(uint8_t(m_TypeTrees ? 1 : 0));
    sink.Put(int32_t(m_Types.size()));
    for (const SerializedFileWriterType& type : m_Types)
    {
        sink.Put(type.classID);
        if (v >= 16)
            sink.Put(uint8_t(type.stripped ? 1 : 0));
        if (v >= 17)
            sink.Put(type.scriptTypeIndex);
        if (v >= 13)
        {
            int32_t readClassID = v <= 15 && type.classID < 0 ? -1 : type.classID;
            if (readClassID == -1 || readClassID == kClassIDMonoBehaviour || (v >= 17 && type.scriptTypeIndex >= 0))
                sink.PutHash(type.scriptIDHash);
            sink.PutHash(type.typeHash);
        }
        if (!m_TypeTrees)
            continue;
        if (v >= 12 || v == 10)
        {
            uint32_t nodeCount = uint32_t(type.treeNodes.size() / sizeof(TypeTreeNode));
            sink.Put(nodeCount);
            sink.Put(uint32_t(type.treeStrings.size()));
            for (uint32_t n = 0; n < nodeCount; ++n)
            {
                TypeTreeNode node;
                std::memcpy(&node, type.treeNodes.data() + n * sizeof(TypeTreeNode), sizeof(node));
                sink.Put(node.m_Version);
                sink.Put(node.m_Level);
                sink.Put(node.m_TypeFlags);
                sink.Put(node.m_TypeStrOffset);
                sink.Put(node.m_NameStrOffset);
                sink.Put(node.m_ByteSize);
                sink.Put(node.m_Index);
                sink.Put(node.m_MetaFlag);
            }
            out.insert(out.end(), type.treeStrings.begin(), type.treeStrings.end());
        }
        else
        {
            TypeTree tree(kMemTempAlloc);
            size_t nodeCount = type.treeNodes.size() / sizeof(TypeTreeNode);
            tree.GetNodes().resize_uninitialized(nodeCount);
            if (nodeCount)
                std::memcpy(tree.GetNodes().data(), type.treeNodes.data(), type.treeNodes.size());
            tree.GetStringBuffer().resize_uninitialized(type.treeStrings.size());
            if (!type.treeStrings.empty())
                std::memcpy(tree.GetStringBuffer().data(), type.treeStrings.data(), type.treeStrings.size());
            WriteTreeRecursive(sink, v, tree, tree.Root());
        }
    }
    if (v >= 7 && v <= 13)
        sink.Put(int32_t(0));
    sink.Put(int32_t(m_Objects.size()));
    for (size_t i = 0; i < m_Objects.size(); ++i)
    {
        const ObjectRecord& object = m_Objects[i];
        const SerializedFileWriterType& type = m_Types[object.typeIndex];
        if (v < 14)
            sink.Put(int32_t(object.localID));
        else
        {
            sink.Align4();
            sink.Put(object.localID);
        }
        sink.Put(starts[i] - dataOffset);
        sink.Put(uint32_t(object.data.size()));
        sink.Put(v >= 16 ? object.typeIndex : uint32_t(type.classID));
        if (v <= 15)
            sink.Put(int16_t(type.classID < 0 ? kClassIDMonoBehaviour : type.classID));
        if (v <= 10)
            sink.Put(int16_t(0));
        if (v >= 11 && v <= 16)
            sink.Put(type.scriptTypeIndex);
        if (v == 15 || v == 16)
            sink.Put(uint8_t(type.stripped ? 1 : 0));
    }
    if (v >= 11)
    {
        sink.Put(int32_t(m_ScriptTypes.size()));
        for (const ScriptType& script : m_ScriptTypes)
        {
            sink.Put(script.localFileID);
            if (v < 14)
                sink.Put(int32_t(script.localID));
            else
            {
                sink.Align4();
                sink.Put(script.localID);
            }
        }
    }
    sink.Put(int32_t(m_Externals.size()));
    for (const External& external : m_Externals)
    {
        if (v >= 6)
            sink.PutString("");
        if (v >= 5)
        {
            sink.PutHash(external.guid);
            sink.Put(external.type);
        }
        sink.PutString(external.path);
    }
    if (v >= 5)
        sink.PutString(m_UserInformation);
    return out;
}

std::vector<uint8_t> SerializedFileWriter::Build() const
{
    // Object starts depend on the data offset, which depends on the metadata size; the
    // metadata size does not depend on the starts, so measure it once first.
    std::vector<uint32_t> starts(m_Objects.size(), 0);
    uint32_t dataOffset = 0;
    if (m_Version >= 9)
    {
        size_t metadataSize = BuildMetadata(0, starts).size();
        dataOffset = m_DataOffset != 0 ? m_DataOffset : uint32_t((20 + metadataSize + 15) & ~size_t(15));
    }
    else
        dataOffset = 20; // the header shares offset 0 with the data; objects follow it
    uint32_t position = dataOffset;
    for (size_t i = 0; i < m_Objects.size(); ++i)
    {
        starts[i] = position;
        position = uint32_t((position + m_Objects[i].data.size() + 7) & ~size_t(7));
    }
    std::vector<uint8_t> metadata = BuildMetadata(m_Version >= 9 ? dataOffset : 0, starts);

    std::vector<uint8_t> file;
    uint32_t metadataSize;
    if (m_Version >= 9)
    {
        metadataSize = uint32_t(metadata.size());
        file.assign(dataOffset, 0);
        std::memcpy(file.data() + 20, metadata.data(), metadata.size());
        file[16] = m_BigEndian ? 1 : 0;
        file.resize(position, 0);
    }
    else
    {
        metadataSize = uint32_t(metadata.size() + 1);
        file.assign(position, 0);
        file.push_back(m_BigEndian ? 1 : 0);
        file.insert(file.end(), metadata.begin(), metadata.end());
    }
    for (size_t i = 0; i < m_Objects.size(); ++i)
        if (!m_Objects[i].data.empty())
            std::memcpy(file.data() + starts[i], m_Objects[i].data.data(), m_Objects[i].data.size());
    PutBigEndian32(&file[0], metadataSize);
    PutBigEndian32(&file[4], uint32_t(file.size()));
    PutBigEndian32(&file[8], m_Version);
    PutBigEndian32(&file[12], m_Version >= 9 ? dataOffset : 0);
    return file;
}

bool SerializedFileWriter::WriteToFile(const std::string& path) const
{
    std::vector<uint8_t> bytes = Build();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}
