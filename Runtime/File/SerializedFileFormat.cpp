// Header and metadata of serialized files. Every value comes from the file, so every
// count, index and offset is checked before it is used.
#include <algorithm>
#include <cstring>
#include <map>
#include "Runtime/BaseClasses/EngineVersion.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/CacheReaderBase.h"
#include "Runtime/File/LocalFileSystem.h"
#include "Runtime/File/SerializedFile.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Lookups are binary searches on the local ID. A writer may store the entries in
// another order; two entries under one ID would leave one of them unreachable.
bool SortObjectTable(dynamic_array<SerializedObjectEntry>& objects)
{
    auto byID = [](const SerializedObjectEntry& a, const SerializedObjectEntry& b) { return a.localIdentifierInFile < b.localIdentifierInFile; };
    if (!std::is_sorted(objects.begin(), objects.end(), byID))
        std::sort(objects.begin(), objects.end(), byID);
    return std::adjacent_find(objects.begin(), objects.end(), [](const SerializedObjectEntry& a, const SerializedObjectEntry& b) {
               return a.localIdentifierInFile == b.localIdentifierInFile;
           }) == objects.end();
}

constexpr int32_t kClassIDMonoBehaviour = 114;
constexpr int32_t kClassIDAlwaysConverted = 2089858483;
constexpr uint32_t kMaxRecursiveChildren = 5000;
constexpr int kMaxRecursiveLevel = 50;

inline uint32_t FromBigEndian(uint32_t value)
{
    SwapEndianBytes(value);
    return value;
}

// A read position inside the metadata bytes; a read past the end fails and keeps failing.
struct MetadataCursor
{
    const uint8_t* begin;
    const uint8_t* position;
    const uint8_t* end;
    bool swap;
    bool failed = false;

    size_t Remaining() const { return size_t(end - position); }

    template <class T>
    bool Read(T& value)
    {
        if (failed || Remaining() < sizeof(T))
            return failed = true, false;
        std::memcpy(&value, position, sizeof(T));
        position += sizeof(T);
        if (swap)
            SwapEndianBytes(value);
        return true;
    }
    bool Skip(size_t count)
    {
        if (failed || Remaining() < count)
            return failed = true, false;
        position += count;
        return true;
    }
    // Padding so the next value starts at a multiple of 4 from the metadata start.
    bool Align4() { return Skip((4 - size_t(position - begin) % 4) % 4); }
    bool ReadString(const char*& text)
    {
        // Nothing left holds no terminator (and an empty metadata block may have no pointer at all).
        if (failed || Remaining() == 0)
            return failed = true, false;
        const void* zero = std::memchr(position, 0, Remaining());
        if (zero == nullptr)
            return failed = true, false;
        text = reinterpret_cast<const char*>(position);
        position = static_cast<const uint8_t*>(zero) + 1;
        return true;
    }
    bool ReadHash(uint32_t (&words)[4])
    {
        for (uint32_t& word : words)
            if (!Read(word))
                return false;
        return true;
    }
    // A count of elements that each take at least `minimumSize` bytes must fit.
    bool ReadCount(int32_t& count, size_t minimumSize)
    {
        if (!Read(count))
            return false;
        if (count < 0 || size_t(count) > Remaining() / minimumSize)
            return failed = true, false;
        return true;
    }
};

const char* RenameOldIntegerTypeName(const char* name)
{
    if (std::strcmp(name, "SInt32") == 0)
        return "int";
    if (std::strcmp(name, "UInt32") == 0)
        return "unsigned int";
    return name;
}

bool ReadTypeTreeRecursive(MetadataCursor& in, uint32_t version, TypeTree& tree, size_t nodeIndex, int level)
{
    const char* typeName;
    const char* fieldName;
    if (!in.ReadString(typeName) || !in.ReadString(fieldName))
        return false;
    TypeTreeIterator it(&tree, nodeIndex);
    tree.SetType(it, RenameOldIntegerTypeName(typeName));
    tree.SetName(it, fieldName);
    int32_t byteSize = 0, index = -1, typeFlags = 0, nodeVersion = 0, childCount = 0;
    uint32_t metaFlags = 0;
    if (!in.Read(byteSize))
        return false;
    if (version == 2 && !in.Skip(4))
        return false;
    if (version != 3 && !in.Read(index))
        return false;
    if (!in.Read(typeFlags) || !in.Read(nodeVersion))
        return false;
    if (version != 3 && !in.Read(metaFlags))
        return false;
    if (!in.Read(childCount))
        return false;
    TypeTreeNode& node = tree.GetNode(nodeIndex);
    node.m_ByteSize = byteSize;
    node.m_Index = index;
    node.m_TypeFlags = uint8_t(typeFlags);
    node.m_Version = int16_t(nodeVersion);
    node.m_MetaFlag = metaFlags;
    if (uint32_t(childCount) > kMaxRecursiveChildren || (level + 1 >= kMaxRecursiveLevel && childCount > 0))
    {
        ErrorString("Fatal error while reading file. Header is invalid!");
        return false;
    }
    for (int32_t i = 0; i < childCount; ++i)
    {
        size_t child = tree.AddChild(TypeTreeIterator(&tree, nodeIndex)).GetIndex();
        if (!ReadTypeTreeRecursive(in, version, tree, child, level + 1))
            return false;
    }
    return true;
}

bool ReadTypeTreeBlob(MetadataCursor& in, TypeTree& tree)
{
    uint32_t nodeCount = 0, stringSize = 0;
    if (!in.Read(nodeCount) || !in.Read(stringSize))
        return false;
    if (nodeCount == 0 || uint64_t(nodeCount) * sizeof(TypeTreeNode) + stringSize > in.Remaining())
        return in.failed = true, false;
    dynamic_array<TypeTreeNode>& nodes = tree.GetNodes();
    nodes.resize_uninitialized(nodeCount);
    std::memcpy(nodes.data(), in.position, size_t(nodeCount) * sizeof(TypeTreeNode));
    in.position += size_t(nodeCount) * sizeof(TypeTreeNode);
    dynamic_array<char>& strings = tree.GetStringBuffer();
    strings.resize_uninitialized(stringSize);
    if (stringSize != 0)
        std::memcpy(strings.data(), in.position, stringSize);
    in.position += stringSize;
    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        TypeTreeNode& node = nodes[i];
        if (in.swap)
        {
            SwapEndianBytes(node.m_Version);
            SwapEndianBytes(node.m_TypeStrOffset);
            SwapEndianBytes(node.m_NameStrOffset);
            SwapEndianBytes(node.m_ByteSize);
            SwapEndianBytes(node.m_Index);
            SwapEndianBytes(node.m_MetaFlag);
        }
        // The walkers rely on one root and children exactly one level down.
        bool levelValid = i == 0 ? node.m_Level == 0 : node.m_Level >= 1 && node.m_Level <= nodes[i - 1].m_Level + 1;
        if (!levelValid)
            return in.failed = true, false;
    }
    return true;
}
} // namespace

struct SerializedFileMetadataReader
{
    SerializedFile& file;
    uint32_t version;
    uint32_t dataOffset;
    uint64_t endOfData;
    MetadataCursor in;

    void LogInvalid()
    {
        core::string message = core::string("Invalid serialized file. File: \"") + file.GetPathName() + "\"";
        ErrorString(message.c_str());
    }

    bool ReadTypeTree(TypeTree& tree)
    {
        if (version >= 12 || version == 10)
            return ReadTypeTreeBlob(in, tree);
        return ReadTypeTreeRecursive(in, version, tree, 0, 0);
    }

    bool ReadTypeRecord(TypeRecord& record, int32_t& storedClassID)
    {
        int32_t classID;
        if (!in.Read(classID))
            return false;
        storedClassID = classID;
        if (version >= 16)
        {
            if (!in.Read(record.isStripped))
                return false;
        }
        else if (classID < 0)
            classID = -1;
        record.type = classID == -1 ? nullptr : GetTypeOfClassIDOrPlaceholder(classID);
        if (version >= 17 && !in.Read(record.scriptTypeIndex))
            return false;
        if (version >= 13)
        {
            if (classID == -1 || classID == kClassIDMonoBehaviour || record.scriptTypeIndex >= 0)
            {
                if (!in.ReadHash(record.scriptIDHash))
                    return false;
            }
            else if (classID == kClassIDAlwaysConverted)
                record.treeDiffers = 1;
            if (!in.ReadHash(record.typeHash))
                return false;
        }
        if (file.m_HasTypeTrees)
        {
            TypeTree* tree = VX_NEW(TypeTree, kMemTypeTree, kMemTypeTree);
            if (!ReadTypeTree(*tree))
            {
                VX_DELETE(tree, kMemTypeTree);
                return false;
            }
            record.typeTree = tree;
        }
        return true;
    }

    // Old files keep the script reference inside the object's data.
    bool ReadScriptReferenceFromObject(const TypeRecord& record, uint32_t objectStart, uint32_t objectSize, ScriptTypeRef& out)
    {
        if (record.typeTree == nullptr)
            return false;
        uint64_t offset = 0;
        for (TypeTreeIterator child = record.typeTree->Root().FirstChild(); !child.IsNull(); child = child.NextSibling())
        {
            const TypeTreeNode* node = child.GetNode();
            if (node->m_ByteSize == -1)
                return false;
            if (std::strcmp(child.Name(), "m_Script") == 0)
            {
                uint64_t position = uint64_t(file.m_FileStart) + dataOffset + objectStart + offset;
                if (offset + 8 > objectSize || uint64_t(dataOffset) + objectStart + offset + 8 > endOfData)
                    return false;
                int32_t words[2];
                file.m_Reader->DirectRead(words, position, 8);
                if (in.swap)
                {
                    SwapEndianBytes(words[0]);
                    SwapEndianBytes(words[1]);
                }
                out.localSerializedFileIndex = words[0];
                out.localIdentifierInFile = words[1];
                return true;
            }
            offset += uint32_t(node->m_ByteSize);
            if (node->m_MetaFlag & kMetaFlagAlignBytes)
                offset = (offset + 3) & ~uint64_t(3);
        }
        return false;
    }

    int16_t FindOrAddScriptTypeRef(const ScriptTypeRef& ref)
    {
        for (size_t i = 0; i < file.m_ScriptTypes.size(); ++i)
            if (file.m_ScriptTypes[i].localSerializedFileIndex == ref.localSerializedFileIndex && file.m_ScriptTypes[i].localIdentifierInFile == ref.localIdentifierInFile)
                return int16_t(i);
        file.m_ScriptTypes.push_back(ref);
        return int16_t(file.m_ScriptTypes.size() - 1);
    }

    bool CheckEngineVersion(const char* stored)
    {
        if (file.m_Objects.empty() || file.m_HasTypeTrees || (file.m_Options & kBuiltinResourceFileTransfer))
            return true;
        const char* lineFeed = std::strchr(stored, '\n');
        bool matches = lineFeed ? std::strcmp(lineFeed + 1, "2") == 0 : std::strcmp(stored, GetFullEngineVersionString()) == 0;
        if (matches)
            return true;
        core::string message = core::string("Invalid serialized file version. File: \"") + file.GetPathName() + "\". Expected version: " + GetFullEngineVersionString() + ". Actual version: " + stored + ".";
        ErrorString(message.c_str());
        return false;
    }

    bool Read()
    {
        const char* engineVersion = "";
        if (version >= 7 && !in.ReadString(engineVersion))
            return false;
        if (version >= 8)
        {
            if (!in.Read(file.m_TargetPlatform))
                return false;
            if (file.m_TargetPlatform != kSerializedFileTargetPlatform)
            {
                ErrorString(Format("The file can not be loaded because it was created for another build target that is not compatible with this platform.\nPlease make sure to build RuvudAvizive using the build target platform that it is used by.\nFile's Build target is: %d\n", file.m_TargetPlatform).c_str());
                return false;
            }
        }
        file.m_HasTypeTrees = true;
        if (version >= 13)
        {
            uint8_t flag;
            if (!in.Read(flag))
                return false;
            file.m_HasTypeTrees = flag != 0;
        }

        int32_t typeCount;
        if (!in.ReadCount(typeCount, 4))
            return false;
        if (version <= 15 && typeCount <= 0)
        {
            ErrorString("Unable to load type information from this file.");
            return false;
        }
        file.m_Types.resize_initialized(size_t(typeCount));
        dynamic_array<uint8_t> seen(kMemTempAlloc);
        seen.resize_initialized(size_t(typeCount), version >= 17 ? 1 : 0);
        std::map<int32_t, uint32_t> recordOfClassID;
        for (int32_t i = 0; i < typeCount; ++i)
        {
            int32_t storedClassID;
            if (!ReadTypeRecord(file.m_Types[i], storedClassID))
                return false;
            if (version < 16)
                recordOfClassID[storedClassID] = uint32_t(i);
        }

        if (version >= 7 && version <= 13 && !in.Skip(4))
            return false;
        int32_t objectCount;
        if (!in.ReadCount(objectCount, 12))
            return false;
        file.m_Objects.reserve(size_t(objectCount));
        for (int32_t i = 0; i < objectCount; ++i)
        {
            SerializedObjectEntry entry;
            if (version < 14)
            {
                int32_t id32;
                if (!in.Read(id32))
                    return false;
                entry.localIdentifierInFile = id32;
            }
            else if (!in.Align4() || !in.Read(entry.localIdentifierInFile))
                return false;
            if (!in.Read(entry.byteStart) || !in.Read(entry.byteSize) || !in.Read(entry.typeIndex))
                return false;
            int16_t classID = -1;
            int16_t scriptTypeIndex = -1;
            uint8_t stripped = 0;
            if (version <= 15 && !in.Read(classID))
                return false;
            if (version <= 10 && !in.Skip(2))
                return false;
            if (version >= 11 && version <= 16 && !in.Read(scriptTypeIndex))
                return false;
            if ((version == 15 || version == 16) && !in.Read(stripped))
                return false;

            if (version <= 15)
            {
                auto found = recordOfClassID.find(int32_t(entry.typeIndex));
                entry.typeIndex = found != recordOfClassID.end() ? found->second : 0;
                TypeRecord& record = file.m_Types[entry.typeIndex];
                const RuntimeTypeInfo* entryType = classID < 0 ? nullptr : GetTypeOfClassIDOrPlaceholder(classID);
                if (record.type == nullptr || record.type->persistentTypeID == -1)
                {
                    record.type = entryType;
                    record.treeComparable = 0;
                }
                else if (record.type->persistentTypeID != classID)
                {
                    entry.typeIndex = file.FindOrAddTypeVariant(entryType, stripped != 0, scriptTypeIndex, int32_t(entry.typeIndex));
                    file.m_Types[entry.typeIndex].treeComparable = 0;
                }
            }
            else if (entry.typeIndex >= file.m_Types.size())
            {
                LogInvalid();
                return false;
            }
            seen.resize_initialized(file.m_Types.size(), 1);

            if (version <= 10)
            {
                const TypeRecord& record = file.m_Types[entry.typeIndex];
                if (record.type != nullptr && record.type->persistentTypeID == kClassIDMonoBehaviour)
                {
                    ScriptTypeRef ref;
                    if (!ReadScriptReferenceFromObject(record, entry.byteStart, entry.byteSize, ref))
                    {
                        ErrorString("Script extraction failure");
                        return false;
                    }
                    scriptTypeIndex = FindOrAddScriptTypeRef(ref);
                }
            }

            if (version <= 16)
            {
                TypeRecord& record = file.m_Types[entry.typeIndex];
                if (!seen[entry.typeIndex])
                {
                    record.isStripped = stripped;
                    record.scriptTypeIndex = scriptTypeIndex;
                    seen[entry.typeIndex] = 1;
                }
                if ((record.isStripped != 0) != (stripped != 0))
                {
                    LogInvalid();
                    return false;
                }
                if (record.scriptTypeIndex != scriptTypeIndex)
                {
                    entry.typeIndex = file.FindOrAddTypeVariant(record.type, stripped != 0, scriptTypeIndex, int32_t(entry.typeIndex));
                    seen.resize_initialized(file.m_Types.size(), 1);
                }
            }

            uint64_t start = uint64_t(entry.byteStart) + dataOffset;
            if (start > 0xFFFFFFFFull || start + entry.byteSize > 0xFFFFFFFFull || start + entry.byteSize > endOfData)
            {
                LogInvalid();
                return false;
            }
            entry.byteStart = uint32_t(start);
            file.m_Objects.push_back(entry);
        }
        if (!SortObjectTable(file.m_Objects))
        {
            LogInvalid();
            return false;
        }

        if (!CheckEngineVersion(engineVersion))
            return false;

        if (version >= 11)
        {
            int32_t scriptCount;
            if (!in.ReadCount(scriptCount, 8))
                return false;
            size_t extracted = file.m_ScriptTypes.size();
            file.m_ScriptTypes.resize_initialized(extracted + size_t(scriptCount));
            for (int32_t i = 0; i < scriptCount; ++i)
            {
                ScriptTypeRef& ref = file.m_ScriptTypes[extracted + i];
                if (!in.Read(ref.localSerializedFileIndex))
                    return false;
                if (version < 14)
                {
                    int32_t id32;
                    if (!in.Read(id32))
                        return false;
                    ref.localIdentifierInFile = id32;
                }
                else if (!in.Align4() || !in.Read(ref.localIdentifierInFile))
                    return false;
            }
        }
        for (const TypeRecord& record : file.m_Types)
            if (record.scriptTypeIndex >= 0 && size_t(record.scriptTypeIndex) >= file.m_ScriptTypes.size())
            {
                LogInvalid();
                return false;
            }

        int32_t externalCount;
        if (!in.ReadCount(externalCount, 1))
            return false;
        for (int32_t i = 0; i < externalCount; ++i)
        {
            ExternalFileRef& ref = file.m_Externals.push_back();
            const char* discarded;
            if (version >= 6 && !in.ReadString(discarded))
                return false;
            if (version >= 5 && (!in.ReadHash(ref.guid) || !in.Read(ref.type)))
                return false;
            const char* path;
            if (!in.ReadString(path))
                return false;
            ref.pathName = path;
        }
        if (version >= 5)
        {
            const char* userInformation;
            if (!in.ReadString(userInformation))
                return false;
        }
        return !in.failed && in.position == in.end;
    }
};

int SerializedFile::ReadHeader(core::string& damage)
{
    // A file cut short (a copy or a download stopped) is the likeliest damage: said as such.
    const auto cutShort = [&](uint64_t wanted) {
        damage = Format("is cut short: %llu of the %llu bytes its header names", (unsigned long long)(m_ReadableLength - std::min<uint64_t>(m_ReadableLength, m_FileStart)),
                        (unsigned long long)wanted);
        return kSerializedFileFailed;
    };
    if (m_ReadableLength < kSerializedFileHeaderSize)
    {
        if (m_ReadableLength > 0)
            damage = Format("is cut short: %llu bytes, less than a header", (unsigned long long)m_ReadableLength);
        return kSerializedFileFailed;
    }
    uint8_t raw[kSerializedFileHeaderSize];
    m_Reader->DirectRead(raw, m_FileStart, kSerializedFileHeaderSize);
    SerializedFileHeader header;
    std::memcpy(&header, raw, sizeof(header));
    header.metadataSize = FromBigEndian(header.metadataSize);
    header.fileSize = FromBigEndian(header.fileSize);
    header.version = FromBigEndian(header.version);
    header.dataOffset = FromBigEndian(header.dataOffset);
    if (header.metadataSize == 0xFFFFFFFFu || header.version == 1)
        return kSerializedFileFailed;
    if (header.version > kSerializedFileVersionLatest)
        return kSerializedFileNewerVersion;

    uint64_t metadataStart, metadataSize, endOfData;
    uint32_t dataOffset;
    if (header.version < 9)
    {
        if (header.metadataSize == 0 || header.metadataSize > header.fileSize)
            return kSerializedFileFailed;
        if (uint64_t(m_FileStart) + header.fileSize > m_ReadableLength)
            return cutShort(header.fileSize);
        uint64_t tail = uint64_t(m_FileStart) + header.fileSize - header.metadataSize;
        m_Reader->DirectRead(&m_Endianess, tail, 1);
        metadataStart = tail + 1;
        metadataSize = header.metadataSize - 1;
        dataOffset = 0;
        endOfData = header.fileSize - header.metadataSize;
    }
    else
    {
        if (header.dataOffset > header.fileSize || header.fileSize == 0 || header.fileSize == 0xFFFFFFFFu)
            return kSerializedFileFailed;
        if (uint64_t(m_FileStart) + header.fileSize > m_ReadableLength)
            return cutShort(header.fileSize);
        // The metadata must lie inside the file before it is read into memory.
        if (uint64_t(kSerializedFileHeaderSize) + header.metadataSize > header.fileSize)
            return kSerializedFileFailed;
        m_Endianess = header.endianess;
        metadataStart = uint64_t(m_FileStart) + kSerializedFileHeaderSize;
        metadataSize = header.metadataSize;
        dataOffset = header.dataOffset;
        endOfData = header.fileSize;
    }
    if (m_Endianess > 1)
        return kSerializedFileFailed;
    if (m_Endianess)
        m_Options |= kSwapEndianess;
    else
        m_Options &= ~uint32_t(kSwapEndianess);

    dynamic_array<uint8_t> metadata(kMemTempAlloc);
    metadata.resize_uninitialized(size_t(metadataSize));
    if (metadataSize != 0)
        m_Reader->DirectRead(metadata.data(), metadataStart, metadataSize);
    SerializedFileMetadataReader reader{*this, header.version, dataOffset, endOfData, MetadataCursor{metadata.data(), metadata.data(), metadata.data() + metadata.size(), m_Endianess != 0}};
    if (!reader.Read())
        return kSerializedFileFailed;
    PatchObjectTypes();
    return kSerializedFileOK;
}

void ReportSerializedFileError(const char* path, uint64_t size, int result, const char* damage)
{
    if (result == kSerializedFileNewerVersion)
        ErrorString(Format("Failed to load '%s' because it was serialized with a newer version of Vexal. (Has a higher SerializedFile version)", path).c_str());
    else if (result == kSerializedFileTooLarge)
        ErrorString(Format("Serialized file size of %s (%llu bytes) exceeds maximum. File name: '%s'.  Serialized files over %s (%llu bytes) cannot be loaded by the player.  Some likely ways to reduce this are utilizing asset bundles, re-balancing asset locations, or limiting their serialized size e.g. limiting the maximum texture sizes.", FormatBytes(int64_t(size)).c_str(), (unsigned long long)size, path, FormatBytes(4294967295ll).c_str(), 4294967295ull).c_str());
    else if (const char* why = result != kSerializedFileOK ? (damage != nullptr ? damage : WhyNotAReadableFile(path)) : nullptr)
        ErrorString(Format("Could not load '%s': it %s.", path, why).c_str());
    else if (result != kSerializedFileOK)
        ErrorString(Format("Unknown error occurred while loading '%s'.", path).c_str());
}

const char* WhyNotAReadableFile(const char* path)
{
    FileSystemEntry entry(path);
    if (entry.IsDirectory())
        return "is a directory";
    if (!entry.Exists())
    {
        VirtualFileSystem* files = GetFileSystem();
        return files != nullptr && files->GetLocalFileSystem().IsSymLink(entry) ? "is a link to nothing" : nullptr;
    }
    return entry.Size() == 0 ? "is empty" : nullptr;
}
