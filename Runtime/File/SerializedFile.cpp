#include "Runtime/File/SerializedFile.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectTransfers.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/FileCacherRead.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/ResourceImage.h"
#include "Runtime/File/ScriptedLoadHooks.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/ConvertingBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/DirectBinaryRead.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/HashMap.h"
#include "Runtime/Utilities/Word.h"

// ---- external list ----

ExternalFileRef& ExternalFileList::push_back()
{
    if (m_Count == m_Blocks.size() * kBlockSize)
        m_Blocks.push_back(VX_NEW(Block, m_Blocks.get_memory_label()));
    return (*this)[m_Count++];
}

void ExternalFileList::Clear()
{
    for (Block* block : m_Blocks)
        VX_DELETE(block, m_Blocks.get_memory_label());
    m_Blocks.clear();
    m_Count = 0;
}

// ---- process-wide tables ----

const char kFormerClassIDsAttribute = 0;
const char kFormerClassIDAttribute = 0;

namespace
{
core::hash_map<int32_t, int32_t>* s_FormerClassIDs = nullptr;

constexpr int32_t kBuiltinScriptRedirectLocalID = 12000;
constexpr int32_t kBuiltinScriptRedirectClassID = 218;

void FreeTypeRecord(TypeRecord& record)
{
    if (record.typeTree != nullptr)
        VX_DELETE(record.typeTree, kMemTypeTree);
    record.typeTree = nullptr;
}

bool IsZeroHash(const uint32_t (&hash)[4]) { return (hash[0] | hash[1] | hash[2] | hash[3]) == 0; }

int32_t ClassIDOf(const RuntimeTypeInfo* type) { return type != nullptr ? type->persistentTypeID : -1; }

const RuntimeTypeInfo* GetBuiltinScriptClassRedirect(const ExternalFileRef& external, int64_t localID)
{
    if (localID != kBuiltinScriptRedirectLocalID)
        return nullptr;
    bool builtin = std::strcmp(external.pathName.c_str(), "library/vexal default resources") == 0 ||
                   (external.guid[0] == 0 && external.guid[1] == 0 && external.guid[2] == 14 && external.guid[3] == 0);
    return builtin ? GetTypeOfClassIDOrPlaceholder(kBuiltinScriptRedirectClassID) : nullptr;
}

// Names the object as well as the class: a damaged file is found from the line alone.
void ReportLayoutMismatch(const RuntimeTypeInfo* type, uint32_t expected, size_t read, Object& object, const core::string& path, int64_t localID)
{
    core::string message;
    if (type == nullptr)
        message = Format("Mismatched serialization in an unknown class. (Read %d bytes but expected %d bytes)", int(read), int(expected));
    else if (IsScriptedType(type))
    {
        core::string script(kMemString);
        const ScriptedLoadHooks* hooks = gScriptedLoadHooks.Get();
        core::string guess = hooks != nullptr && hooks->loadedScriptName != nullptr && hooks->loadedScriptName(object, script) ? Format("probably %s?", script.c_str()) : core::string("script unknown or not yet loaded");
        message = Format("A scripted object (%s) has a different serialization layout when loading. (Read %d bytes but expected %d bytes)\nDid you #ifdef VEXAL_EDITOR a section of your serialized properties in any of your scripts?", guess.c_str(), int(read), int(expected));
    }
    else if (type->factory != nullptr)
        message = Format("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)", type->className, int(read), int(expected));
    else
        message = Format("Mismatched serialization in the unknown class with type id '%d'. (Read %d bytes but expected %d bytes)", type->persistentTypeID, int(read), int(expected));
    message += Format("\nThe object: path ID %lld in '%s'.", (long long)localID, path.c_str());
    ErrorString(message.c_str());
}
} // namespace

const RuntimeTypeInfo* GetTypeOfClassIDOrPlaceholder(int32_t classID)
{
    if (const RuntimeTypeInfo* type = FindTypeByPersistentTypeID(classID))
        return type;
    return GetTypeByPersistentTypeIDOrPlaceholder(classID);
}

bool IsScriptedType(const RuntimeTypeInfo* type)
{
    const ScriptedLoadHooks* hooks = gScriptedLoadHooks.Get();
    return type != nullptr && hooks != nullptr && hooks->isScriptedType != nullptr && hooks->isScriptedType(type);
}

void BuildFormerClassIDTable()
{
    ClearFormerClassIDTable();
    typedef core::hash_map<int32_t, int32_t> FormerMap;
    s_FormerClassIDs = VX_NEW(FormerMap, kMemSerialization, kMemSerialization);
    for (uint32_t i = 0, n = GetRuntimeTypeCount(); i < n; ++i)
    {
        const RuntimeTypeInfo* type = GetRuntimeTypeByIndex(i);
        if (type == nullptr)
            continue;
        for (size_t a = 0; a < type->attributeCount; ++a)
        {
            const TypeAttribute& attribute = type->attributes[a];
            if (attribute.kind == &kFormerClassIDsAttribute && attribute.data != nullptr)
            {
                const FormerClassIDs* list = static_cast<const FormerClassIDs*>(attribute.data);
                for (int32_t k = 0; k < list->count; ++k)
                    (*s_FormerClassIDs)[list->ids[k]] = type->persistentTypeID;
            }
            else if (attribute.kind == &kFormerClassIDAttribute && attribute.data != nullptr)
                (*s_FormerClassIDs)[*static_cast<const int32_t*>(attribute.data)] = type->persistentTypeID;
        }
    }
}

void ClearFormerClassIDTable()
{
    if (s_FormerClassIDs != nullptr)
        VX_DELETE(s_FormerClassIDs, kMemSerialization);
    s_FormerClassIDs = nullptr;
}

int32_t GetRedirectedClassID(int32_t classID)
{
    if (classID < 0)
        return -1;
    if (s_FormerClassIDs != nullptr)
    {
        auto it = s_FormerClassIDs->find(classID);
        if (it != s_FormerClassIDs->end())
            return it->second;
    }
    return classID;
}

// ---- the file ----

SerializedFile::SerializedFile(MemLabelId label)
    : m_Types(label), m_Label(label), m_Objects(label), m_ScriptTypes(label), m_Externals(label), m_ObjectBuffer(label)
{
}

SerializedFile::~SerializedFile()
{
    if (m_Reader != nullptr)
        VX_DELETE(m_Reader, m_Label);
    for (ResourceImage*& image : m_Images)
    {
        if (image != nullptr)
            VX_DELETE(image, m_Label);
        image = nullptr;
    }
    for (TypeRecord& record : m_Types)
        FreeTypeRecord(record);
}

void SerializedFile::DropReference()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        MemLabelId label = m_Label;
        this->~SerializedFile();
        MemFree(this, label);
    }
}

core::string SerializedFile::GetPathName() const { return m_PathName; }

CacheReaderBase* SerializedFile::SwapReader(CacheReaderBase* reader)
{
    CacheReaderBase* previous = m_Reader;
    m_Reader = reader;
    return previous;
}

int SerializedFile::ReadHeaderAndMetadata(const char* path, ResourceImage** images, size_t cacheBlockSize, bool readAhead, uint32_t openFlags, uint32_t fileStart, int64_t length)
{
    // A directory has a size but no bytes to read: its header would be whatever the buffer held.
    if (FileSystemEntry(path).IsDirectory())
    {
        ReportSerializedFileError(path, 0, kSerializedFileFailed);
        return kSerializedFileFailed;
    }
    CacheReaderBase* reader = VX_NEW(FileCacherRead, m_Label, m_Label, core::string(path), cacheBlockSize, readAhead);
    return ReadHeaderAndMetadata(reader, images, openFlags, fileStart, length);
}

int SerializedFile::ReadHeaderAndMetadata(CacheReaderBase* reader, ResourceImage** images, uint32_t openFlags, uint32_t fileStart, int64_t length)
{
    m_FileStart = fileStart;
    m_Reader = reader;
    m_PathName = reader->GetPathName();
    uint64_t size = reader->GetFileLength();
    if (size > 0xFFFFFFFEull)
    {
        ReportSerializedFileError(reader->GetPathName().c_str(), size, kSerializedFileTooLarge);
        return kSerializedFileTooLarge;
    }
    m_ReadableLength = length == -1 ? size : uint64_t(length);
    if (images != nullptr)
        for (int i = 0; i < kResourceImageSlotCount; ++i)
        {
            m_Images[i] = images[i];
            images[i] = nullptr;
        }
    m_Options = openFlags | kSerializedFileTransfer;
    m_Endianess = (openFlags & kSwapEndianess) ? 1 : 0;
    core::string damage;
    int result = ReadHeader(damage);
    if (result != kSerializedFileOK)
        ReportSerializedFileError(reader->GetPathName().c_str(), size, result, damage.empty() ? nullptr : damage.c_str());
    return result;
}

const SerializedObjectEntry* SerializedFile::FindObject(int64_t localID) const
{
    auto it = std::lower_bound(m_Objects.begin(), m_Objects.end(), localID, [](const SerializedObjectEntry& e, int64_t id) { return e.localIdentifierInFile < id; });
    return it != m_Objects.end() && it->localIdentifierInFile == localID ? &*it : nullptr;
}

bool SerializedFile::GetProduceInfo(int64_t localID, const RuntimeTypeInfo*& type, ScriptTypeRef& script, MemLabelId& label) const
{
    const SerializedObjectEntry* entry = FindObject(localID);
    if (entry == nullptr)
        return false;
    const TypeRecord& record = m_Types[entry->typeIndex];
    type = record.type;
    if (record.scriptTypeIndex >= 0)
        script = m_ScriptTypes[record.scriptTypeIndex];
    else
        script = ScriptTypeRef{-1, 0};
    label = m_Label;
    return true;
}

const RuntimeTypeInfo* SerializedFile::GetTypeOfObject(int64_t localID) const
{
    const SerializedObjectEntry* entry = FindObject(localID);
    return entry != nullptr ? m_Types[entry->typeIndex].type : nullptr;
}

void SerializedFile::ListProducibleObjects(dynamic_array<int64_t>& out) const
{
    for (const SerializedObjectEntry& entry : m_Objects)
    {
        const RuntimeTypeInfo* type = m_Types[entry.typeIndex].type;
        if (type != nullptr && type->factory != nullptr)
            out.push_back(entry.localIdentifierInFile);
    }
}

uint32_t SerializedFile::FindOrAddTypeVariant(const RuntimeTypeInfo* type, bool stripped, int16_t scriptTypeIndex, int32_t templateIndex)
{
    int32_t classID = ClassIDOf(type);
    for (size_t i = 0; i < m_Types.size(); ++i)
    {
        const TypeRecord& record = m_Types[i];
        if (ClassIDOf(record.type) != classID || (record.isStripped != 0) != stripped || record.scriptTypeIndex != scriptTypeIndex)
            continue;
        if (templateIndex < 0 || ClassIDOf(m_Types[templateIndex].type) == classID)
            return uint32_t(i);
    }
    TypeRecord added;
    added.type = type;
    added.isStripped = stripped ? 1 : 0;
    added.scriptTypeIndex = scriptTypeIndex;
    if (templateIndex >= 0 && !IsZeroHash(m_Types[templateIndex].typeHash))
    {
        const TypeRecord& source = m_Types[templateIndex];
        if (source.typeTree != nullptr)
        {
            TypeTree* copy = VX_NEW(TypeTree, kMemTypeTree, kMemTypeTree);
            copy->GetNodes() = source.typeTree->GetNodes();
            copy->GetStringBuffer() = source.typeTree->GetStringBuffer();
            const dynamic_array<int32_t>& offsets = source.typeTree->GetByteOffsets();
            for (size_t n = 0; n < offsets.size(); ++n)
                copy->SetByteOffset(TypeTreeIterator(copy, n), offsets[n]);
            added.typeTree = copy;
        }
        std::memcpy(added.typeHash, source.typeHash, sizeof(added.typeHash));
    }
    m_Types.push_back(added);
    return uint32_t(m_Types.size() - 1);
}

void SerializedFile::PatchObjectTypes()
{
    for (SerializedObjectEntry& entry : m_Objects)
    {
        const TypeRecord& record = m_Types[entry.typeIndex];
        const RuntimeTypeInfo* redirected = nullptr;
        if (record.type == nullptr || IsScriptedType(record.type))
        {
            if (record.scriptTypeIndex < 0)
                continue;
            const ScriptTypeRef& script = m_ScriptTypes[record.scriptTypeIndex];
            // A reference past the external table names no file, so it redirects nothing.
            if (script.localSerializedFileIndex <= 0 || size_t(script.localSerializedFileIndex) > m_Externals.size())
                continue;
            redirected = GetBuiltinScriptClassRedirect(m_Externals[script.localSerializedFileIndex - 1], script.localIdentifierInFile);
        }
        else
        {
            int32_t classID = record.type->persistentTypeID;
            int32_t target = GetRedirectedClassID(classID);
            if (target != classID)
                redirected = GetTypeOfClassIDOrPlaceholder(target);
        }
        if (redirected != nullptr)
            entry.typeIndex = FindOrAddTypeVariant(redirected, record.isStripped != 0, -1, int32_t(entry.typeIndex));
    }
}

bool SerializedFile::ReadObject(int64_t localID, int readMode, bool persistent, TypeTree** outTypeTree, bool* outConverted, Object& object, IPPtrRemapper* remapper)
{
    const SerializedObjectEntry* entry = FindObject(localID);
    if (entry == nullptr)
        return false;
    bool matched = true;
    if (outConverted)
        *outConverted = false;
    TypeRecord& record = m_Types[entry->typeIndex];

    if (m_HasTypeTrees && record.treeComparable && record.treeDiffers == -1 && record.typeTree != nullptr)
    {
        TypeTree generated(kMemTempAlloc);
        GenerateTypeTree(object, generated, m_Options | kGenerateTypeTreeForComparison);
        record.treeDiffers = TypeTreesMatch(generated.Root(), record.typeTree->Root()) ? 0 : 1;
    }

    uint32_t options = m_Options | kReadWriteFromSerializedFile | (m_Endianess ? uint32_t(kSwapEndianess) : 0u) | (readMode == 1 ? uint32_t(kLoadSerializedFileThreaded) : 0u);
    object.SetIsPersistent(persistent);
    uint64_t start = uint64_t(entry->byteStart) + m_FileStart;
    uint32_t size = entry->byteSize;
    bool converting = record.typeTree != nullptr && (record.treeDiffers != 0 || m_Endianess != 0);

    if (converting || m_Endianess == 0)
    {
        // The object's bytes: in place inside one cache block, else copied out.
        const uint8_t* data = nullptr;
        int32_t lockedBlock = -1;
        size_t blockSize = m_Reader->GetCacheSize();
        int32_t first = int32_t(start / blockSize);
        if (size != 0 && (start + size - 1) / blockSize == uint64_t(first))
        {
            uint8_t* begin;
            uint8_t* end;
            m_Reader->LockCacheBlock(first, &begin, &end);
            lockedBlock = first;
            size_t offset = size_t(start - uint64_t(first) * blockSize);
            if (begin != nullptr && offset + size <= size_t(end - begin))
                data = begin + offset;
        }
        if (data == nullptr)
        {
            m_ObjectBuffer.resize_uninitialized(size);
            if (size != 0)
                m_Reader->DirectRead(m_ObjectBuffer.data(), start, size);
            data = m_ObjectBuffer.data();
        }
        if (converting)
        {
            object.ResetToDefaults();
            ConvertingBinaryRead reader;
            reader.SetPPtrRemapper(remapper);
            reader.Init(record.typeTree->Root(), size_t(start), size, options, object.GetMemoryLabel()).Init(data, size, size_t(start), m_PathName.c_str());
            RunObjectTransfer(object, reader);
            size_t read = reader.GetCursor().GetPosition() - size_t(start);
            matched = read <= size && !reader.GetCursor().HasFailed();
            if (read > size)
                ReportLayoutMismatch(record.type, size, read, object, m_PathName, localID);
            if (outConverted)
                *outConverted = true;
        }
        else
        {
            DirectBinaryRead reader(options, object.GetMemoryLabel());
            reader.SetPPtrRemapper(remapper);
            reader.GetCursor().Init(data, size, size_t(start), m_PathName.c_str());
            RunObjectTransfer(object, reader);
            size_t read = reader.GetCursor().GetPosition() - size_t(start);
            matched = read == size && !reader.GetCursor().HasFailed();
            if (read != size)
                ReportLayoutMismatch(record.type, size, read, object, m_PathName, localID);
        }
        if (lockedBlock >= 0)
            m_Reader->UnlockCacheBlock(lockedBlock);
    }

    if (outTypeTree)
        *outTypeTree = record.typeTree;
    if (m_Options & kBuiltinResourceFileTransfer)
        object.SetHideFlags(63);
    return matched;
}
