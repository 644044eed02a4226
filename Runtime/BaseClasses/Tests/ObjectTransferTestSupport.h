#pragma once
// Helpers of the serialized-form tests: byte fixtures spelled out field by field, running an
// object's transfer entries, a fixed file-reference table and a recording remap functor.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

// Little-endian bytes written out by hand, in the order of a field list.
struct StoredBytes
{
    std::vector<uint8_t> bytes;

    StoredBytes& Raw(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return *this;
    }
    StoredBytes& Int64(int64_t v)
    {
        for (int i = 0; i < 8; ++i)
            bytes.push_back(uint8_t(uint64_t(v) >> (8 * i)));
        return *this;
    }
    StoredBytes& UInt32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    StoredBytes& Int32(int32_t v) { return UInt32(uint32_t(v)); }
    StoredBytes& UInt16(uint16_t v)
    {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
        return *this;
    }
    StoredBytes& UInt8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    StoredBytes& Float(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return UInt32(bits);
    }
    StoredBytes& Pad()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    // Length, characters, padding to 4.
    StoredBytes& String(const char* text)
    {
        Int32(int32_t(std::strlen(text)));
        Raw(text, std::strlen(text));
        return Pad();
    }
};

// References of a pretend file: instance ID <-> (file ID, path ID).
class FixedFileRemapper : public IPPtrRemapper
{
public:
    void Map(int32_t instanceID, int32_t fileID, int64_t pathID) { m_Entries.push_back(Entry{instanceID, fileID, pathID}); }
    int32_t LocalToInstanceID(int32_t fileID, int64_t pathID) override
    {
        for (const Entry& e : m_Entries)
            if (e.fileID == fileID && e.pathID == pathID)
                return e.instanceID;
        return 0;
    }
    void InstanceIDToLocal(int32_t instanceID, int32_t& fileID, int64_t& pathID) override
    {
        for (const Entry& e : m_Entries)
            if (e.instanceID == instanceID)
            {
                fileID = e.fileID;
                pathID = e.pathID;
                return;
            }
        fileID = 0;
        pathID = 0;
    }

private:
    struct Entry
    {
        int32_t instanceID;
        int32_t fileID;
        int64_t pathID;
    };
    std::vector<Entry> m_Entries;
};

// Records the metaflags of every reference and answers from a replacement table.
class RecordingRemap : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, uint32_t metaFlags) override
    {
        seenFlags.push_back(metaFlags);
        seenIDs.push_back(instanceID);
        auto it = replace.find(instanceID);
        return it != replace.end() ? it->second : instanceID;
    }
    std::map<int32_t, int32_t> replace;
    std::vector<uint32_t> seenFlags;
    std::vector<int32_t> seenIDs;
};

// A form with no fields: stored data that lacks everything.
struct EmptyForm
{
    static const char* GetTypeString() { return "Empty"; }
    template <class TransferFunction>
    void Transfer(TransferFunction&) {}
};

inline std::vector<uint8_t> WriteObject(Object& object, uint32_t flags = 0, IPPtrRemapper* remapper = nullptr)
{
    dynamic_array<uint8_t> out(kMemTempAlloc);
    DirectBinaryWrite writer(flags);
    writer.SetPPtrRemapper(remapper);
    writer.GetCursor().InitWrite(out);
    if (!RunObjectTransfer(object, writer))
        return {0xEE}; // no entries: never a valid form
    writer.GetCursor().CompleteWriting();
    return std::vector<uint8_t>(out.begin(), out.end());
}

// Answers the read position afterwards.
inline size_t ReadObject(Object& object, const std::vector<uint8_t>& bytes, uint32_t flags = 0, IPPtrRemapper* remapper = nullptr)
{
    DirectBinaryRead reader(flags);
    reader.SetPPtrRemapper(remapper);
    reader.GetCursor().Init(bytes.data(), bytes.size());
    if (!RunObjectTransfer(object, reader))
        return size_t(-1);
    return reader.GetCursor().GetPosition();
}

inline void ReadObjectConverting(Object& object, const TypeTree& stored, const dynamic_array<uint8_t>& bytes, uint32_t flags = 0)
{
    ConvertingBinaryRead reader;
    reader.Init(stored.Root(), 0, bytes.size(), flags, kMemTempAlloc).Init(bytes.data(), bytes.size());
    RunObjectTransfer(object, reader);
}

// One line per node: indentation by level, "name:type", then " v<version>" when not 1 and
// " f<metaflags>" (alignment bits left out) when not 0.
inline std::string DescribeTree(const TypeTree& tree)
{
    std::string out;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeNode& node = tree.GetNode(i);
        out.append(node.m_Level, ' ');
        out += tree.GetString(node.m_NameStrOffset);
        out += ':';
        out += tree.GetString(node.m_TypeStrOffset);
        char extra[32];
        if (node.m_Version != 1)
        {
            std::snprintf(extra, sizeof(extra), " v%d", node.m_Version);
            out += extra;
        }
        uint32_t flags = node.m_MetaFlag & ~(kAlignBytesFlag | kAnyChildUsesAlignBytesFlag);
        if (flags != 0)
        {
            std::snprintf(extra, sizeof(extra), " f%x", flags);
            out += extra;
        }
        out += '\n';
    }
    return out;
}
