#include "Runtime/Serialize/TransferFunctions/ConvertingBinaryRead.h"
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
inline bool NodeNeedsWalk(const TypeTreeNode& node) { return (node.m_MetaFlag & kMetaFlagAnyChildAligns) != 0 || node.m_ByteSize == -1; }
inline bool NodeAligns(const TypeTreeNode& node) { return (node.m_MetaFlag & (kMetaFlagAlignBytes | kMetaFlagAnyChildAligns)) != 0; }

// Field and type names are short: a byte loop beats a library call on every field read.
inline bool SameText(const char* a, const char* b)
{
    for (; *a == *b; ++a, ++b)
        if (*a == 0)
            return true;
    return false;
}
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
    // Another tree may hold other names at the addresses remembered.
    for (ConversionCacheEntry& slot : m_ConversionCache)
        slot = ConversionCacheEntry{};
    m_DidReadLastProperty = false;
    return m_Cache;
}

void ConvertingBinaryRead::PushField(size_t node, const char* expectedType, size_t position)
{
    // Filled in place: a copy built on the stack stalls on every field read.
    if (m_Fields.size() == m_Fields.capacity())
        m_Fields.reserve(m_Fields.size() * 2);
    m_Fields.resize_uninitialized(m_Fields.size() + 1);
    FieldEntry& entry = m_Fields.back();
    entry.node = node;
    entry.expectedType = expectedType;
    entry.position = position;
    entry.version = 1;
    entry.openedAsArray = false;
    entry.cachedChildIsElement = false;
    entry.cachedChild = StoredTree().FirstChildIndex(node);
    entry.cachedChildPosition = position;
}

int32_t ConvertingBinaryRead::ReadCountAt(size_t position)
{
    int32_t count;
    m_Cache.ReadAt(position, count);
    if (ConvertEndianess())
        SwapEndianBytes(count);
    return count;
}

inline void ConvertingBinaryRead::SkipNodeAt(size_t node, size_t& position)
{
    const TypeTreeNode& stored = StoredTree().GetNode(node);
    if (!NodeNeedsWalk(stored))
        position += size_t(stored.m_ByteSize);
    else
        WalkNode(node, position);
    if (stored.m_MetaFlag & kMetaFlagAlignBytes)
        position = (position + 3) & ~size_t(3);
}

void ConvertingBinaryRead::SkipNode(const TypeTreeIterator& node, size_t& position) { SkipNodeAt(node.GetIndex(), position); }

// The data of a node whose size the tree does not give: an array's elements or each child.
void ConvertingBinaryRead::WalkNode(size_t node, size_t& position)
{
    const TypeTree& tree = StoredTree();
    const TypeTreeNode& stored = tree.GetNode(node);
    if (stored.IsArray())
    {
        int32_t count = ReadCountAt(position);
        position += 4;
        size_t first = tree.FirstChildIndex(node);
        size_t element = first == TypeTree::kNoNode ? first : tree.NextSiblingIndex(first);
        if (element != TypeTree::kNoNode)
        {
            const TypeTreeNode& elementNode = tree.GetNode(element);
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
                    SkipNodeAt(element, position);
        }
    }
    else
    {
        for (size_t child = tree.FirstChildIndex(node); child != TypeTree::kNoNode; child = tree.NextSiblingIndex(child))
            SkipNodeAt(child, position);
    }
}

// Inlined into both openers: it is most of the cost of every field read.
__attribute__((always_inline)) inline size_t ConvertingBinaryRead::LocateField(const char* name, size_t& outPosition)
{
    const TypeTree& tree = StoredTree();
    FieldEntry& current = m_Fields.back();
    size_t found = TypeTree::kNoNode;
    size_t position = current.cachedChildPosition;
    if (name == kArrayElementName && current.cachedChildIsElement)
        found = current.cachedChild;
    for (size_t child = current.cachedChild; found == TypeTree::kNoNode && child != TypeTree::kNoNode; child = tree.NextSiblingIndex(child))
    {
        if (SameText(tree.GetString(tree.GetNode(child).m_NameStrOffset), name))
        {
            found = child;
            break;
        }
        SkipNodeAt(child, position);
    }
    if (found == TypeTree::kNoNode)
    {
        const AllowNameConversionTable::NameSet* oldNames = FindAllowNameConversion(GetAllowNameConversionTable(), current.expectedType, name);
        position = current.position;
        for (size_t child = tree.FirstChildIndex(current.node); child != TypeTree::kNoNode; child = tree.NextSiblingIndex(child))
        {
            const char* childName = tree.GetString(tree.GetNode(child).m_NameStrOffset);
            if (SameText(childName, name) || (oldNames && oldNames->count(childName) != 0))
            {
                found = child;
                break;
            }
            SkipNodeAt(child, position);
        }
        if (found == TypeTree::kNoNode)
            return found;
    }
    current.cachedChild = found;
    current.cachedChildPosition = position;
    current.cachedChildIsElement = name == kArrayElementName;

    const TypeTreeNode& node = tree.GetNode(found);
    if (current.openedAsArray && found != tree.FirstChildIndex(current.node))
    {
        ArrayEntry& array = m_Arrays.back();
        int32_t k = array.elementCounter;
        if (node.m_ByteSize == -1 || NodeAligns(node))
        {
            size_t at = position;
            int32_t from = 0;
            if (k >= array.cachedIndex && array.cachedPosition >= 0)
            {
                at = size_t(array.cachedPosition);
                from = array.cachedIndex;
            }
            for (int32_t i = from; i < k && !m_Cache.HasFailed(); ++i)
                SkipNodeAt(found, at);
            array.cachedIndex = k;
            array.cachedPosition = int64_t(at);
            position = at;
        }
        else
            position += size_t(k) * size_t(node.m_ByteSize);
        array.elementCounter = k + 1;
    }
    outPosition = position;
    return found;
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
        PushField(m_OldBaseType.GetIndex(), typeName, m_BasePosition);
        return 1;
    }

    size_t position;
    size_t found = LocateField(name, position);
    if (found == TypeTree::kNoNode)
        return 0;
    const TypeTreeNode& node = StoredTree().GetNode(found);
    PushField(found, typeName, position);
    if (!allowTypeMismatch)
    {
        const char* storedType = StoredTree().GetString(node.m_TypeStrOffset);
        if (!SameText(storedType, typeName))
        {
            if (conversion)
                *conversion = FindConversionCached(storedType, typeName);
            return -1;
        }
    }
    return (node.m_ByteSize != -1 && !NodeAligns(node)) ? 2 : 1;
}

int ConvertingBinaryRead::BeginLeafTransfer(const char* name, const char* typeName, uint32_t typeReference, ConversionFunction** conversion, size_t& position)
{
    if (m_Fields.empty())
        return BeginTransfer(name, typeName, conversion, false);
    *conversion = nullptr;
    m_DidReadLastProperty = false;
    size_t found = LocateField(name, position);
    if (found == TypeTree::kNoNode)
        return 0;
    uint32_t storedReference = StoredTree().GetNode(found).m_TypeStrOffset;
    const char* storedType = StoredTree().GetString(storedReference);
    if ((typeReference != 0 && storedReference == typeReference) || SameText(storedType, typeName))
    {
        m_DidReadLastProperty = true;
        return kLeafInPlace;
    }
    PushField(found, typeName, position);
    *conversion = FindConversionCached(storedType, typeName);
    return -1;
}

bool ConvertingBinaryRead::MatchElementLayout(size_t storedNode, const TypeTree& running, size_t runningNode, size_t storedOffset, size_t objectSize,
                                              dynamic_array<ConvertedLeaf>& converted)
{
    const TypeTree& tree = StoredTree();
    const TypeTreeNode& s = tree.GetNode(storedNode);
    const TypeTreeNode& r = running.GetNode(runningNode);
    const uint32_t alignFlags = kMetaFlagAlignBytes | kMetaFlagAnyChildAligns;
    if (s.m_ByteSize != r.m_ByteSize || s.m_Version != r.m_Version || s.m_TypeFlags != r.m_TypeFlags || (s.m_MetaFlag & alignFlags) != (r.m_MetaFlag & alignFlags))
        return false;
    if (!SameText(tree.GetString(s.m_NameStrOffset), running.GetString(r.m_NameStrOffset)))
        return false;
    size_t storedChild = tree.FirstChildIndex(storedNode);
    size_t runningChild = running.FirstChildIndex(runningNode);
    const char* storedType = tree.GetString(s.m_TypeStrOffset);
    const char* runningType = running.GetString(r.m_TypeStrOffset);
    if (!SameText(storedType, runningType))
    {
        // Only a leaf may have changed its type, to one the registry converts, at a known place.
        if (storedChild != TypeTree::kNoNode || runningChild != TypeTree::kNoNode)
            return false;
        ConversionRunFunction* run = nullptr;
        ConversionFunction* conversion = FindConversionCached(storedType, runningType, &run);
        int32_t offset = TypeTreeIterator(&running, runningNode).GetByteOffset();
        if (conversion == nullptr || offset < 0 || size_t(offset) + size_t(r.m_ByteSize) > objectSize)
            return false;
        converted.push_back(ConvertedLeaf{storedNode, storedOffset, size_t(offset), runningType, conversion, run});
        return true;
    }
    for (; storedChild != TypeTree::kNoNode && runningChild != TypeTree::kNoNode;
         storedChild = tree.NextSiblingIndex(storedChild), runningChild = running.NextSiblingIndex(runningChild))
    {
        if (!MatchElementLayout(storedChild, running, runningChild, storedOffset, objectSize, converted))
            return false;
        storedOffset += size_t(tree.GetNode(storedChild).m_ByteSize);
    }
    return storedChild == TypeTree::kNoNode && runningChild == TypeTree::kNoNode;
}

ConversionFunction* ConvertingBinaryRead::FindConversionCached(const char* storedType, const char* expectedType, ConversionRunFunction** run)
{
    // Keyed by the stored name's address, which the stored tree keeps for the whole read, and
    // the registry's own copy of the expected name, so a caller's reused buffer cannot alias.
    ConversionCacheEntry& slot = m_ConversionCache[(reinterpret_cast<uintptr_t>(storedType) >> 2) % kConversionCacheSize];
    if (slot.storedType != storedType || !SameText(slot.expectedType, expectedType))
    {
        const char* registeredExpected = nullptr;
        ConversionRunFunction* found = nullptr;
        ConversionFunction* function = FindConversionFunction(storedType, expectedType, &registeredExpected, &found);
        if (function == nullptr)
            return nullptr;
        slot = ConversionCacheEntry{storedType, registeredExpected, function, found};
    }
    if (run != nullptr)
        *run = slot.run;
    return slot.function;
}

void ConvertingBinaryRead::ConvertLeaves(const ConvertedLeaf& leaf, uint8_t* objects, size_t objectStride, size_t count, size_t start, size_t storedStride)
{
    if (count == 0)
        return;
    uint8_t* destination = objects + leaf.objectOffset;
    const size_t first = start + leaf.storedOffset;
    const size_t leafBytes = size_t(StoredTree().GetNode(leaf.storedNode).m_ByteSize);
    const uint8_t* stored = m_Cache.DataAt(first, (count - 1) * storedStride + leafBytes);
    if (leaf.run != nullptr && stored != nullptr && !ConvertEndianess())
    {
        leaf.run(destination, objectStride, stored, storedStride, count);
        m_DidReadLastProperty = true;
        return;
    }
    for (size_t i = 0; i < count; ++i)
    {
        PushField(leaf.storedNode, leaf.expectedType, first + i * storedStride);
        leaf.conversion(destination + i * objectStride, *this);
        EndTransfer();
    }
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
    TypeTreeIterator first = GetCurrentNode().FirstChild();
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

struct RegisteredConversion
{
    ConversionFunction* function;
    ConversionRunFunction* run;
};
typedef std::map<std::pair<const char*, const char*>, RegisteredConversion, CStringPairLess,
                 LabelledSTLAllocator<std::pair<const std::pair<const char*, const char*>, RegisteredConversion>, kMemSerializationId>>
    ConversionFunctionRegistry;
ConversionFunctionRegistry* gConversionFunctions = nullptr;

// A table made while the node runs is its own to free. One made on first use before it ran (by
// classes initialised outside any start-up, as a test's object model is) stays when a scoped
// start-up that ran the node ends: the classes' registrations in it are not made again.
bool gSerializeTablesStarted = false;
bool gNameTableOutlivesNode = false;
bool gFunctionsOutliveNode = false;

void MakeNameConversionTable()
{
    if (gAllowNameConversionTable != nullptr)
        return;
    gAllowNameConversionTable = VX_NEW(AllowNameConversionTable, kMemSerialization, false);
    gNameTableOutlivesNode = !gSerializeTablesStarted;
}

void InitSerializeTables(void*)
{
    gSerializeTablesStarted = true;
    MakeNameConversionTable();
}
void CleanupSerializeTables(void*)
{
    gSerializeTablesStarted = false;
    if (!gNameTableOutlivesNode)
        CleanupAllowNameConversionTable();
    if (gConversionFunctions && !gFunctionsOutliveNode)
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
    {
        gConversionFunctions = VX_NEW(ConversionFunctionRegistry, kMemSerialization);
        gFunctionsOutliveNode = !gSerializeTablesStarted;
    }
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
    MakeNameConversionTable();
    gAllowNameConversionTable->Add(typeName, oldName, newName);
}

void CleanupAllowNameConversionTable()
{
    if (gAllowNameConversionTable)
    {
        VX_DELETE(gAllowNameConversionTable, kMemSerialization);
        gAllowNameConversionTable = nullptr;
    }
}

void RegisterConversionFunction(const char* storedType, const char* expectedType, ConversionFunction* function, ConversionRunFunction* run)
{
    GetConversionFunctions()[std::make_pair(storedType, expectedType)] = RegisteredConversion{function, run};
}

ConversionFunction* FindConversionFunction(const char* storedType, const char* expectedType, const char** registeredExpected, ConversionRunFunction** run)
{
    if (gConversionFunctions == nullptr)
        return nullptr;
    auto it = gConversionFunctions->find(std::make_pair(storedType, expectedType));
    if (it == gConversionFunctions->end())
        return nullptr;
    if (registeredExpected)
        *registeredExpected = it->first.second;
    if (run)
        *run = it->second.run;
    return it->second.function;
}

void ClearConversionFunctions()
{
    if (gConversionFunctions)
        gConversionFunctions->clear();
}
