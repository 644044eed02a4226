#pragma once
// One opened serialized file: its block-cached reader, side-file images, type, object,
// script-type and external tables, and the reading of one object's stored fields.
#include <atomic>
#include <cstdint>
#include "Runtime/BaseClasses/RuntimeTypeInfo.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

class CacheReaderBase;
class Object;
class ResourceImage;
class TypeTree;
class IPPtrRemapper;

inline constexpr uint32_t kSerializedFileVersionLatest = 17;
inline constexpr int32_t kSerializedFileTargetPlatform = 9;
inline constexpr uint32_t kSerializedFileHeaderSize = 20;

// Always big-endian on disk.
struct SerializedFileHeader
{
    uint32_t metadataSize;
    uint32_t fileSize;
    uint32_t version;
    uint32_t dataOffset;
    uint8_t endianess;
    uint8_t reserved[3];
};

struct TypeRecord
{
    const RuntimeTypeInfo* type = nullptr;
    uint32_t scriptIDHash[4] = {};
    uint32_t typeHash[4] = {};
    uint8_t isStripped = 0;
    uint8_t treeComparable = 1;
    int16_t scriptTypeIndex = -1;
    TypeTree* typeTree = nullptr;
    int32_t treeDiffers = -1; // -1 not known yet, 0 equal to the running layout, 1 differs
};

struct SerializedObjectEntry
{
    int64_t localIdentifierInFile;
    uint32_t byteStart; // data offset already added
    uint32_t byteSize;
    uint32_t typeIndex;
};

struct ScriptTypeRef
{
    int32_t localSerializedFileIndex;
    int64_t localIdentifierInFile;
};

struct ExternalFileRef
{
    core::string pathName;
    int32_t type = 0;
    uint32_t guid[4] = {};
};

// Entries never move once appended: blocks of 64.
class ExternalFileList
{
public:
    static constexpr size_t kBlockSize = 64;
    explicit ExternalFileList(MemLabelId label) : m_Blocks(label) {}
    ~ExternalFileList() { Clear(); }
    ExternalFileList(const ExternalFileList&) = delete;
    ExternalFileList& operator=(const ExternalFileList&) = delete;

    size_t size() const { return m_Count; }
    ExternalFileRef& operator[](size_t i) const { return m_Blocks[i / kBlockSize]->entries[i % kBlockSize]; }
    ExternalFileRef& push_back();
    void Clear();

private:
    struct Block
    {
        ExternalFileRef entries[kBlockSize];
    };
    dynamic_array<Block*> m_Blocks;
    size_t m_Count = 0;
};

enum ResourceImageSlot
{
    kResourceImageGPU = 0,      // "resG"
    kResourceImageMain = 1,     // "res"
    kResourceImageStreamed = 2, // "resS"
    kResourceImageSlotCount = 3,
};

enum SerializedFileResult
{
    kSerializedFileOK = 0,
    kSerializedFileNewerVersion = 1,
    kSerializedFileTooLarge = 2,
    kSerializedFileFailed = -1,
};

class SerializedFile
{
public:
    explicit SerializedFile(MemLabelId label);
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // Opens `path` through a block cache and reads header and metadata. Takes the images
    // (their slots are cleared). Failures other than 0 are logged.
    int ReadHeaderAndMetadata(const char* path, ResourceImage** images, size_t cacheBlockSize, bool readAhead, uint32_t openFlags, uint32_t fileStart, int64_t length);
    // The same over a reader the file takes over (memory images, tests).
    int ReadHeaderAndMetadata(CacheReaderBase* reader, ResourceImage** images, uint32_t openFlags, uint32_t fileStart, int64_t length);

    // False when there is no such object or its read did not take exactly its stored bytes
    // (logged): the object's fields are then not to be trusted.
    bool ReadObject(int64_t localID, int readMode, bool persistent, TypeTree** outTypeTree, bool* outConverted, Object& object, IPPtrRemapper* remapper = nullptr);
    bool GetProduceInfo(int64_t localID, const RuntimeTypeInfo*& type, ScriptTypeRef& script, MemLabelId& label) const;
    const RuntimeTypeInfo* GetTypeOfObject(int64_t localID) const;
    void ListProducibleObjects(dynamic_array<int64_t>& out) const;
    uint32_t FindOrAddTypeVariant(const RuntimeTypeInfo* type, bool stripped, int16_t scriptTypeIndex, int32_t templateIndex);
    void PatchObjectTypes();

    const SerializedObjectEntry* FindObject(int64_t localID) const;
    const dynamic_array<SerializedObjectEntry>& GetObjects() const { return m_Objects; }
    const dynamic_array<TypeRecord>& GetTypes() const { return m_Types; }
    const dynamic_array<ScriptTypeRef>& GetScriptTypes() const { return m_ScriptTypes; }
    const ExternalFileList& GetExternals() const { return m_Externals; }
    ExternalFileList& GetExternals() { return m_Externals; }
    int64_t GetHighestLocalID() const { return m_Objects.empty() ? 0 : m_Objects.back().localIdentifierInFile; }
    bool IsKept() const { return m_KeepFlags[0] != 0 || m_KeepFlags[1] != 0; }
    CacheReaderBase* GetReader() const { return m_Reader; }
    // Swaps in another reader over the same bytes; answers the previous one.
    CacheReaderBase* SwapReader(CacheReaderBase* reader);
    uint32_t GetTransferOptions() const { return m_Options; }
    bool IsBigEndian() const { return m_Endianess != 0; }
    bool HasTypeTrees() const { return m_HasTypeTrees; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    ResourceImage* GetResourceImage(int slot) const { return m_Images[slot]; }
    MemLabelId GetMemoryLabel() const { return m_Label; }
    core::string GetPathName() const;

    void AddReference() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void DropReference();

    // Header and metadata parsing over bytes already in memory (the format reader).
    friend struct SerializedFileMetadataReader;

private:
    ~SerializedFile();
    // `damage` names what is wrong where the header shows it (a file cut short).
    int ReadHeader(core::string& damage);

    dynamic_array<TypeRecord> m_Types;
    MemLabelId m_Label;
    MemLabelId m_SecondLabel = kMemBaseObject;
    uint32_t m_FileStart = 0;
    uint64_t m_ReadableLength = 0;
    dynamic_array<SerializedObjectEntry> m_Objects;
    uint8_t m_Endianess = 0;
    uint8_t m_KeepFlags[2] = {0, 0};
    uint32_t m_Options = 0;
    bool m_HasTypeTrees = false;
    int32_t m_TargetPlatform = -2;
    dynamic_array<ScriptTypeRef> m_ScriptTypes;
    ExternalFileList m_Externals;
    CacheReaderBase* m_Reader = nullptr;
    core::string m_PathName;
    ResourceImage* m_Images[kResourceImageSlotCount] = {};
    std::atomic<int32_t> m_RefCount{1};
    dynamic_array<uint8_t> m_ObjectBuffer; // bytes of an object that crosses a cache block
};

// The registered class of an ID, else the registry's placeholder for it.
const RuntimeTypeInfo* GetTypeOfClassIDOrPlaceholder(int32_t classID);

// `damage`: what the header showed wrong, said in place of the unknown error.
void ReportSerializedFileError(const char* path, uint64_t size, int result, const char* damage = nullptr);
// What keeps a path from being read as a file, where its kind alone says so ("is empty", "is a
// directory", "is a link to nothing"); null otherwise.
const char* WhyNotAReadableFile(const char* path);

// Former class IDs -> the class that replaced them. Kind of the type attribute that
// lists them: data points at a FormerClassIDs record.
struct FormerClassIDs
{
    int32_t count;
    const int32_t* ids;
};
extern const char kFormerClassIDsAttribute;
extern const char kFormerClassIDAttribute; // data points at one int32_t
void BuildFormerClassIDTable();
void ClearFormerClassIDTable();
int32_t GetRedirectedClassID(int32_t classID);

// Which runtime types carry a managed script (none without the scripting layer's hooks).
bool IsScriptedType(const RuntimeTypeInfo* type);
