#include "Runtime/Serialize/TransferFunctions/ConvertingBinaryRead.h"
#include <cstring>
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
inline bool NodeNeedsWalk(const TypeTreeNode& node) { return (node.m_MetaFlag & kMetaFlagAnyChildAligns) != 0 || node.m_ByteSize == -1; }
inline bool NodeAligns(const TypeTreeNode& node) { return (node.m_MetaFlag & (kMetaFlagAlignBytes | kMetaFlagAnyChildAligns)) != 0; }
} // namespace

ConvertingBinaryRead::ConvertingBinaryRead() : m_Fields(kMemTempAlloc), m_Arrays(kMemTempAlloc)
{
    m_Fields.reserve(64);
    m_Arrays.reserve(64);
}

TransferReadCursor& ConvertingBinaryRead::Init(const TypeTreeIterator& storedRoot, size_t basePosition, size_t baseSize, uint32_t flags, MemLabelId objectLabel)
{
    m_OldBaseType = storedRoot;
    m_BasePosition = basePosition;
    m_BaseSize = baseSize;
    m_Flags = flags;
    m_ObjectLabel = objectLabel;
    m_Fields.clear();
    m_Arrays.clear();
    m_DidReadLastProperty = false;
    return m_Cache;
}

void ConvertingBinaryRead::PushField(const TypeTreeIterator& node, const char* expectedType, size_t position)
{
    FieldEntry entry;
    entry.node = node;
    entry.expectedType = expectedType;
    entry.position = position;
    entry.version = 1;
    entry.cachedChild = node.FirstChild();
    entry.cachedChildPosition = position;
    entry.openedAsArray = false;
    m_Fields.push_back(entry);
}

int32_t ConvertingBinaryRead::ReadCountAt(size_t position)
{
    int32_t count;
    m_Cache.ReadAt(position, count);
    if (ConvertEndianess())
        SwapEndianBytes(count);
    return count;
}

void ConvertingBinaryRead::SkipNode(const TypeTreeIterator& node, size_t& position)
{
    const TypeTreeNode& stored = *node.GetNode();
    if (!NodeNeedsWalk(stored))
        position += size_t(stored.m_ByteSize);
    else if (stored.IsArray())
    {
        int32_t count = ReadCountAt(position);
        position += 4;
        TypeTreeIterator element = node.FirstChild().NextSibling();
        if (!element.IsNull())
        {
            const TypeTreeNode& elementNode = *element.GetNode();
            // A count the remaining data cannot hold is damage: jump to the end.
            if (count < 0 || size_t(count) > GetRemainingFrom(position))
            {
                m_Cache.ReportCorrupted();
                position = GetEndPosition();
            }
            else if (elementNode.m_ByteSize != -1 && !NodeAligns(elementNode))
                position += size_t(count) * size_t(elementNode.m_ByteSize);
            else
                for (int32_t i = 0; i < count && !m_Cache.HasFailed(); ++i)
                    SkipNode(element, position);
        }
    }
    else
    {
        for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
            SkipNode(child, position);
    }
    if (stored.m_MetaFlag & kMetaFlagAlignBytes)
        position = (position + 3) & ~size_t(3);
}

int ConvertingBinaryRead::BeginTransfer(const char* name, const char* typeName, ConversionFunction** conversion, bool allowTypeMismatch)
{
    if (conversion)
        *conversion = nullptr;
    m_DidReadLastProperty = false;

    if (m_Fields.empty())
    {
        if (std::strcmp(m_OldBaseType.Name(), name) != 0)
            ErrorString("name != m_OldBaseType.Name()");
        PushField(m_OldBaseType, typeName, m_BasePosition);
        return 1;
    }

    FieldEntry& current = m_Fields.back();
    TypeTreeIterator found;
    size_t position = current.cachedChildPosition;
    for (TypeTreeIterator child = current.cachedChild; !child.IsNull(); child = child.NextSibling())
    {
        if (std::strcmp(child.Name(), name) == 0)
        {
            found = child;
            break;
        }
        SkipNode(child, position);
    }
    if (found.IsNull())
    {
        const AllowNameConversionTable::NameSet* oldNames = FindAllowNameConversion(GetAllowNameConversionTable(), current.expectedType, name);
        position = current.position;
        for (TypeTreeIterator child = current.node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        {
            const char* childName = child.Name();
            if (std::strcmp(childName, name) == 0 || (oldNames && oldNames->count(childName) != 0))
            {
                found = child;
                break;
            }
            SkipNode(child, position);
        }
        if (found.IsNull())
            return 0;
    }
    current.cachedChild = found;
    current.cachedChildPosition = position;

    if (current.openedAsArray && found != current.node.FirstChild())
    {
        ArrayEntry& array = m_Arrays.back();
        const TypeTreeNode& element = *found.GetNode();
        int32_t k = array.elementCounter;
        if (element.m_ByteSize == -1 || NodeAligns(element))
        {
            size_t at = position;
            int32_t from = 0;
            if (k >= array.cachedIndex && array.cachedPosition >= 0)
            {
                at = size_t(array.cachedPosition);
                from = array.cachedIndex;
            }
            for (int32_t i = from; i < k && !m_Cache.HasFailed(); ++i)
                SkipNode(found, at);
            array.cachedIndex = k;
            array.cachedPosition = int64_t(at);
            position = at;
        }
        else
            position += size_t(k) * size_t(element.m_ByteSize);
        array.elementCounter = k + 1;
    }

    PushField(found, typeName, position);
    const TypeTreeNode& node = *found.GetNode();
    if (!allowTypeMismatch && std::strcmp(found.Type(), typeName) != 0)
    {
        if (conversion)
            *conversion = FindConversionFunction(found.Type(), typeName);
        return -1;
    }
    return (node.m_ByteSize != -1 && !NodeAligns(node)) ? 2 : 1;
}

void ConvertingBinaryRead::EndTransfer()
{
    m_Fields.pop_back();
    m_DidReadLastProperty = true;
}

int ConvertingBinaryRead::BeginArrayTransfer(const char* name, const char* typeName, int32_t& size)
{
    if (BeginTransfer(name, typeName, nullptr, true) == 0)
        return 0;
    m_Fields.back().openedAsArray = true;
    ConversionFunction* conversion;
    int sizeFound = BeginTransfer("size", "int", &conversion, false);
    if (sizeFound > 0)
        size = ReadCountAt(GetCurrentPosition());
    else if (sizeFound < 0 && conversion != nullptr)
        conversion(&size, *this);
    if (sizeFound != 0)
        EndTransfer();
    m_Arrays.push_back(ArrayEntry{0, 0x7FFFFFFF, -1});
    return 1;
}

void ConvertingBinaryRead::EndArrayTransfer()
{
    m_Arrays.pop_back();
    m_Fields.pop_back();
    m_DidReadLastProperty = true;
}

TypeTreeIterator ConvertingBinaryRead::ElementNode() const
{
    TypeTreeIterator first = m_Fields.back().node.FirstChild();
    return first.IsNull() ? first : first.NextSibling();
}

bool ConvertingBinaryRead::ArrayCountFits(int32_t count, const TypeTreeIterator& element)
{
    if (count == 0)
        return true;
    size_t elementSize = 1;
    if (!element.IsNull() && element.GetNode()->m_ByteSize > 0)
        elementSize = size_t(element.GetNode()->m_ByteSize);
    if (count > 0 && !element.IsNull() && uint64_t(count) * elementSize <= GetRemainingFrom(ArrayDataPosition()))
        return true;
    m_Cache.ReportCorrupted();
    return false;
}

bool ConvertingBinaryRead::IsPlainElement(const TypeTreeIterator& element, const char* typeName, size_t size)
{
    if (element.IsNull())
        return false;
    const TypeTreeNode& node = *element.GetNode();
    return node.m_ByteSize == int32_t(size) && !NodeAligns(node) && std::strcmp(element.Type(), typeName) == 0;
}

void ConvertingBinaryRead::TransferTypelessDataHeader(int32_t* size, const char* name, uint32_t)
{
    *size = 0;
    int32_t count = 0;
    if (BeginArrayTransfer(name, "TypelessData", count) == 0)
        return;
    bool isTypeless = std::strcmp(GetCurrentNode().Type(), "TypelessData") == 0;
    size_t dataPosition = ArrayDataPosition();
    if (isTypeless && count > 0 && size_t(count) <= GetRemainingFrom(dataPosition))
    {
        *size = count;
        m_Cache.SetPosition(dataPosition);
    }
    else if (isTypeless && count != 0)
        m_Cache.ReportCorrupted();
    EndArrayTransfer();
}

void ConvertingBinaryRead::TransferTypelessData(size_t size, void* destination)
{
    if (size != 0 && destination != nullptr)
        m_Cache.ReadDirect(destination, size);
}

void ConvertingBinaryRead::TransferStreamingInfo(const char* name, StreamingInfo& record)
{
    if (BeginTransfer(name, "StreamingInfo", nullptr, true) == 0)
        return;
    TransferStreamingInfoFields(record);
    EndTransfer();
}

void ConvertingBinaryRead::TransferStreamingInfoFields(StreamingInfo& record)
{
    Transfer(record.offset, "offset");
    Transfer(record.size, "size");
    Transfer(record.path, "path");
}

// ---- old field names ----

bool CStringLess::operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }

bool CStringPairLess::operator()(const std::pair<const char*, const char*>& a, const std::pair<const char*, const char*>& b) const
{
    int first = std::strcmp(a.first, b.first);
    if (first != 0)
        return first < 0;
    return std::strcmp(a.second, b.second) < 0;
}

AllowNameConversionTable::~AllowNameConversionTable()
{
    m_Map.clear();
    for (char* copy : m_Copies)
        VX_FREE(kMemSerialization, copy);
}

const char* AllowNameConversionTable::Keep(const char* text)
{
    if (!m_CopyNames)
        return text;
    size_t length = std::strlen(text) + 1;
    char* copy = static_cast<char*>(VX_MALLOC(kMemSerialization, length));
    std::memcpy(copy, text, length);
    m_Copies.push_back(copy);
    return copy;
}

void AllowNameConversionTable::Add(const char* typeName, const char* oldName, const char* newName)
{
    auto key = std::make_pair(typeName, newName);
    auto it = m_Map.find(key);
    if (it == m_Map.end())
        it = m_Map.emplace(std::make_pair(Keep(typeName), Keep(newName)), NameSet()).first;
    if (it->second.count(oldName) == 0)
        it->second.insert(Keep(oldName));
}

const AllowNameConversionTable::NameSet* AllowNameConversionTable::Find(const char* typeName, const char* fieldName) const
{
    auto it = m_Map.find(std::make_pair(typeName, fieldName));
    return it == m_Map.end() ? nullptr : &it->second;
}

namespace
{
AllowNameConversionTable* gAllowNameConversionTable = nullptr;

typedef std::map<std::pair<const char*, const char*>, ConversionFunction*, CStringPairLess,
                 LabelledSTLAllocator<std::pair<const std::pair<const char*, const char*>, ConversionFunction*>, kMemSerializationId>>
    ConversionFunctionRegistry;
ConversionFunctionRegistry* gConversionFunctions = nullptr;

void InitSerializeTables(void*)
{
    if (gAllowNameConversionTable == nullptr)
        gAllowNameConversionTable = VX_NEW(AllowNameConversionTable, kMemSerialization, false);
}
void CleanupSerializeTables(void*)
{
    CleanupAllowNameConversionTable();
    if (gConversionFunctions)
    {
        VX_DELETE(gConversionFunctions, kMemSerialization);
        gConversionFunctions = nullptr;
    }
}
RuntimeInitCleanupNode gSerializeTablesNode;
REGISTER_RUNTIME_INIT_CLEANUP(gSerializeTablesNode, InitSerializeTables, CleanupSerializeTables, 0, nullptr);

ConversionFunctionRegistry& GetConversionFunctions()
{
    if (gConversionFunctions == nullptr)
        gConversionFunctions = VX_NEW(ConversionFunctionRegistry, kMemSerialization);
    return *gConversionFunctions;
}
} // namespace

AllowNameConversionTable* GetAllowNameConversionTable() { return gAllowNameConversionTable; }

const AllowNameConversionTable::NameSet* FindAllowNameConversion(const AllowNameConversionTable* table, const char* typeName, const char* fieldName)
{
    return table ? table->Find(typeName, fieldName) : nullptr;
}

void RegisterAllowNameConversion(const char* typeName, const char* oldName, const char* newName)
{
    // Registrations may come before start-up ran the table's initialiser.
    InitSerializeTables(nullptr);
    gAllowNameConversionTable->Add(typeName, oldName, newName);
}

void RegisterAllowNameConversionInDerivedTypes(const char* typeName, const char* oldName, const char* newName)
{
    const RuntimeTypeInfo* base = FindTypeByName(typeName);
    if (base == nullptr)
        return;
    dynamic_array<const RuntimeTypeInfo*> derived(kMemTempAlloc);
    FindAllDerivedTypes(base, derived, true);
    for (const RuntimeTypeInfo* type : derived)
        RegisterAllowNameConversion(type->className, oldName, newName);
}

void CleanupAllowNameConversionTable()
{
    if (gAllowNameConversionTable)
    {
        VX_DELETE(gAllowNameConversionTable, kMemSerialization);
        gAllowNameConversionTable = nullptr;
    }
}

void RegisterConversionFunction(const char* storedType, const char* expectedType, ConversionFunction* function)
{
    GetConversionFunctions()[std::make_pair(storedType, expectedType)] = function;
}

ConversionFunction* FindConversionFunction(const char* storedType, const char* expectedType)
{
    if (gConversionFunctions == nullptr)
        return nullptr;
    auto it = gConversionFunctions->find(std::make_pair(storedType, expectedType));
    return it == gConversionFunctions->end() ? nullptr : it->second;
}

void ClearConversionFunctions()
{
    if (gConversionFunctions)
        gConversionFunctions->clear();
}
