#pragma once
// Lays out serialized files for the data tool and for tests: any format version the
// engine reads, either byte order, with or without type trees, externals and script types.
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Utilities/DynamicArray.h"

class Object;
class TypeTree;
class IPPtrRemapper;

struct SerializedFileWriterType
{
    int32_t classID = -1;
    bool stripped = false;
    int16_t scriptTypeIndex = -1;
    uint32_t scriptIDHash[4] = {};
    uint32_t typeHash[4] = {};
    std::vector<uint8_t> treeNodes; // the 24-byte nodes, host order
    std::vector<char> treeStrings;
};

class SerializedFileWriter
{
public:
    explicit SerializedFileWriter(uint32_t version = 17, bool bigEndian = false, bool typeTrees = true);

    void SetEngineVersion(const std::string& text) { m_EngineVersion = text; }
    void SetTargetPlatform(int32_t platform) { m_TargetPlatform = platform; }
    void SetUserInformation(const std::string& text) { m_UserInformation = text; }
    // Object data starts at this offset in versions >= 9 (0: right after the metadata, 16-aligned).
    void SetDataOffset(uint32_t offset) { m_DataOffset = offset; }

    // Answers the type index.
    uint32_t AddType(int32_t classID, const TypeTree* tree, int16_t scriptTypeIndex = -1, bool stripped = false);
    SerializedFileWriterType& GetType(uint32_t index) { return m_Types[index]; }
    void AddScriptType(int32_t localFileID, int64_t localID) { m_ScriptTypes.push_back({localFileID, localID}); }
    void AddExternal(const std::string& path, const uint32_t (&guid)[4], int32_t type = 0) { m_Externals.push_back({path, {guid[0], guid[1], guid[2], guid[3]}, type}); }
    void AddExternal(const std::string& path) { m_Externals.push_back({path, {0, 0, 0, 0}, 0}); }

    // Bytes already in the file's byte order.
    void AddObjectBytes(int64_t localID, uint32_t typeIndex, const uint8_t* data, size_t size);
    // Writes the object through the engine's own write transfer; its class's record is
    // found or added (with the class's type tree when trees are stored). Answers the type index.
    uint32_t AddObject(int64_t localID, Object& object, int16_t scriptTypeIndex = -1, IPPtrRemapper* remapper = nullptr);

    std::vector<uint8_t> Build() const;
    bool WriteToFile(const std::string& path) const;

private:
    struct ObjectRecord
    {
        int64_t localID;
        uint32_t typeIndex;
        std::vector<uint8_t> data;
    };
    struct ScriptType
    {
        int32_t localFileID;
        int64_t localID;
    };
    struct External
    {
        std::string path;
        uint32_t guid[4];
        int32_t type;
    };

    std::vector<uint8_t> BuildMetadata(uint32_t dataOffset, const std::vector<uint32_t>& starts) const;

    uint32_t m_Version;
    bool m_BigEndian;
    bool m_TypeTrees;
    std::string m_EngineVersion = "2018.4.10v1\n2";
    int32_t m_TargetPlatform = 9;
    std::string m_UserInformation;
    uint32_t m_DataOffset = 0;
    std::vector<SerializedFileWriterType> m_Types;
    std::vector<ObjectRecord> m_Objects;
    std::vector<ScriptType> m_ScriptTypes;
    std::vector<External> m_Externals;
};

// Swaps every value of one object's bytes as its type tree lays them out.
void SwapObjectBytesByTypeTree(const TypeTree& tree, uint8_t* data, size_t size);
