#pragma once
// Reads an object whose stored layout may differ from its class's current one: walks the
// stored TypeTree, finds each requested field by name (or a registered old name), skips
// what the class no longer has, converts fields stored under another type, swaps bytes.
#include <map>
#include <set>
#include <type_traits>
#include "Runtime/Memory/LabelledSTLAllocator.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SerializeCursor.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/TransferFunctions/DirectBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

class ConvertingBinaryRead;

// Reads the stored field at the reader's current position into `destination`, converted.
typedef bool ConversionFunction(void* destination, ConvertingBinaryRead& reader);
// The same conversion over `count` stored fields in the machine's byte order, `storedStride`
// bytes apart, into destinations `destinationStride` bytes apart.
typedef void ConversionRunFunction(void* destination, size_t destinationStride, const uint8_t* stored, size_t storedStride, size_t count);

class ConvertingBinaryRead : public TransferBase
{
public:
    ConvertingBinaryRead();

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsReadingPPtr() { return true; }

    // The caller binds the returned cursor to the data at `basePosition` before transferring.
    TransferReadCursor& Init(const TypeTreeIterator& storedRoot, size_t basePosition, size_t baseSize, uint32_t flags, MemLabelId objectLabel);
    TransferReadCursor& GetCursor() { return m_Cache; }
    void SetPPtrRemapper(IPPtrRemapper* remapper) { m_Remapper = remapper; }
    IPPtrRemapper* GetPPtrRemapper() const { return m_Remapper; }

    // 0 absent; 2 same type, readable in one piece; 1 same type, read child by child;
    // -1 another type (the registered conversion, if any, in `conversion`).
    int BeginTransfer(const char* name, const char* typeName, ConversionFunction** conversion, bool allowTypeMismatch);
    void EndTransfer()
    {
        m_Fields.pop_back();
        m_DidReadLastProperty = true;
    }
    // 0 when absent; otherwise the count is in `size` and the elements follow as "data".
    int BeginArrayTransfer(const char* name, const char* typeName, int32_t& size);
    void EndArrayTransfer();

    void SetVersion(int version) { m_Fields.back().version = version; }
    bool IsCurrentVersion() const { return CurrentStoredNode().m_Version == m_Fields.back().version; }
    bool IsOldVersion(int version) const { return CurrentStoredNode().m_Version == version; }
    bool IsVersionSmallerOrEqual(int version) const { return CurrentStoredNode().m_Version <= version; }

    template <class T>
    void Transfer(T& data, const char* name, uint32_t = kNoTransferFlags) { TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(&data)); }
    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, uint32_t = kNoTransferFlags)
    {
        ConversionFunction* conversion;
        int found;
        if constexpr (std::is_base_of_v<SerializeTraitsBasic<T>, SerializeTraits<T>>)
        {
            // The traits' own type name is a constant, so its stored reference can stand in for it.
            static const uint32_t traitsTypeReference = CommonStringReference(SerializeTraits<T>::GetTypeString());
            uint32_t typeReference = typeName == SerializeTraits<T>::GetTypeString() ? traitsTypeReference : 0;
            size_t position;
            found = BeginLeafTransfer(name, typeName, typeReference, &conversion, position);
            if (found == kLeafInPlace)
            {
                ReadBasicAt(position, data);
                return;
            }
        }
        else
            found = BeginTransfer(name, typeName, &conversion, false);
        if (found == 0)
            return;
        if (found > 0)
            SerializeTraits<T>::Transfer(data, *this);
        else if (conversion != nullptr)
            conversion(&data, *this);
        EndTransfer();
    }

    template <class T>
    void TransferBasicData(T& data) { ReadBasicAt(GetCurrentPosition(), data); }

    template <class Container>
    void TransferSTLStyleArray(Container& data, uint32_t = kNoTransferFlags)
    {
        typedef typename SerializeTraits<Container>::value_type Element;
        int32_t count = 0;
        if (BeginArrayTransfer("Array", "Array", count) == 0)
            return;
        const TypeTreeIterator element = ElementNode();
        if (!ArrayCountFits(count, element))
        {
            EndArrayTransfer();
            return;
        }
        SerializeResizeForRead(data, size_t(count));
        if constexpr (SerializeTraits<Element>::IsBasicType())
        {
            // Plain elements of the expected type come in one piece.
            if (SerializeTraits<Element>::AllowTransferOptimization() && count > 0 && IsPlainElement(element, SerializeTraits<Element>::GetTypeString(), sizeof(Element)))
            {
                m_Cache.SetPosition(ArrayDataPosition());
                m_Cache.ReadDirect(data.data(), size_t(count) * sizeof(Element));
                if (ConvertEndianess() && sizeof(Element) > 1)
                    for (size_t i = 0; i < size_t(count); ++i)
                        SwapEndianBytes(data[i]);
                EndArrayTransfer();
                return;
            }
        }
        else if (size_t(count) >= kMinElementsForLayoutMatch && TransferElementsDirectly(data, element))
        {
            EndArrayTransfer();
            return;
        }
        for (size_t i = 0; i < size_t(count); ++i)
            Transfer(data[i], kArrayElementName);
        EndArrayTransfer();
    }

    // Positions are taken from the stored tree; the stream itself never aligns.
    void Align() {}

    void TransferTypelessDataHeader(int32_t* size, const char* name, uint32_t = kNoTransferFlags);
    void TransferTypelessData(size_t size, void* destination);
    void TransferStreamingInfo(const char* name, StreamingInfo& record);
    void TransferStreamingInfoFields(StreamingInfo& record);

    // The stored node of the field being read and its data position.
    TypeTreeIterator GetCurrentNode() const { return TypeTreeIterator(m_OldBaseType.GetTree(), m_Fields.back().node); }
    size_t GetCurrentPosition() const { return m_Fields.back().position; }
    // The type name under which old names of the current node's children are looked up.
    void SetCurrentExpectedType(const char* typeName) { m_Fields.back().expectedType = typeName; }
    const char* GetCurrentExpectedType() const { return m_Fields.back().expectedType; }
    bool HasCurrentField() const { return !m_Fields.empty(); }
    bool DidReadLastProperty() const { return m_DidReadLastProperty; }

    // Advances `position` past the data of `node`.
    void SkipNode(const TypeTreeIterator& node, size_t& position);

    // Reads a 32-bit count at `position`, swapped when the data asks for it.
    int32_t ReadCountAt(size_t position);

private:
    // Nodes are indices into the stored tree (TypeTree::kNoNode for none).
    struct FieldEntry
    {
        size_t node;
        const char* expectedType;
        size_t position;
        int version;
        bool openedAsArray;
        // The cached child was found for kArrayElementName, so asking again finds it at once.
        bool cachedChildIsElement;
        size_t cachedChild;
        size_t cachedChildPosition;
    };
    struct ArrayEntry
    {
        int32_t elementCounter;
        int32_t cachedIndex;
        int64_t cachedPosition;
    };
    // A leaf of an array element whose stored type differs from the running one.
    struct ConvertedLeaf
    {
        size_t storedNode;
        size_t storedOffset;
        size_t objectOffset;
        const char* expectedType;
        ConversionFunction* conversion;
        ConversionRunFunction* run;
    };
    // Converts one changed leaf of `count` elements (objects `objectStride` bytes apart, stored
    // ones `storedStride` apart from `start`): as one run where the conversion has a run form.
    void ConvertLeaves(const ConvertedLeaf& leaf, uint8_t* objects, size_t objectStride, size_t count, size_t start, size_t storedStride);
    // Below this many elements comparing layouts costs more than it saves.
    static constexpr size_t kMinElementsForLayoutMatch = 16;

    // Elements stored in the running layout, bar leaves of another type the registry converts,
    // are read by the direct reader and only those leaves converted. False when they are not.
    template <class Container>
    bool TransferElementsDirectly(Container& data, const TypeTreeIterator& element)
    {
        typedef typename SerializeTraits<Container>::value_type Element;
        if (ConvertEndianess() || element.IsNull())
            return false;
        const TypeTreeNode& stored = *element.GetNode();
        if (stored.m_ByteSize <= 0 || (stored.m_MetaFlag & (kMetaFlagAlignBytes | kMetaFlagAnyChildAligns)) != 0)
            return false;
        TypeTree running(kMemTempAlloc);
        TypeTreeBuildTransfer builder(running, m_Flags, &data[0], sizeof(Element));
        builder.Transfer(data[0], kArrayElementName);
        dynamic_array<ConvertedLeaf> converted(kMemTempAlloc);
        if (!MatchElementLayout(element.GetIndex(), running, 0, 0, sizeof(Element), converted))
            return false;

        // All elements first, then each changed leaf over all of them: the leaves the direct
        // reader filled from bytes of another type are then overwritten with their conversion.
        DirectBinaryRead direct(m_Flags, m_ObjectLabel);
        direct.SetPPtrRemapper(m_Remapper);
        direct.GetCursor() = m_Cache;
        const size_t start = ArrayDataPosition();
        const size_t elementSize = size_t(stored.m_ByteSize);
        direct.ReadElements(data.data(), data.size(), elementSize, start);
        m_Cache = direct.GetCursor();
        for (const ConvertedLeaf& leaf : converted)
            ConvertLeaves(leaf, reinterpret_cast<uint8_t*>(data.data()), sizeof(Element), data.size(), start, elementSize);
        return true;
    }
    // Whether the stored subtree at `storedNode` (data at `storedOffset` in the element) has the
    // running subtree's layout, listing in `converted` the leaves whose type differs.
    bool MatchElementLayout(size_t storedNode, const TypeTree& running, size_t runningNode, size_t storedOffset, size_t objectSize,
                            dynamic_array<ConvertedLeaf>& converted);

    struct ConversionCacheEntry
    {
        const char* storedType;
        const char* expectedType;
        ConversionFunction* function;
        ConversionRunFunction* run;
    };
    static constexpr size_t kConversionCacheSize = 8;

    // The registry's answer for a pair, remembered for the rest of this read.
    ConversionFunction* FindConversionCached(const char* storedType, const char* expectedType, ConversionRunFunction** run = nullptr);

    // BeginTransfer for a primitive leaf, which most fields are: a stored field of the
    // expected type opens nothing and answers kLeafInPlace with its data position, the field
    // counting as read and closed; any other answer is BeginTransfer's, with its effects.
    // `typeReference`, when not 0, is a stored string reference known to spell `typeName`.
    static constexpr int kLeafInPlace = 3;
    int BeginLeafTransfer(const char* name, const char* typeName, uint32_t typeReference, ConversionFunction** conversion, size_t& position);
    // The element name the arrays here ask for: being ours, its address alone identifies it.
    static constexpr char kArrayElementName[] = "data";
    // Finds the stored child of the current field for a request and its data position.
    size_t LocateField(const char* name, size_t& position);

    template <class T>
    void ReadBasicAt(size_t position, T& data)
    {
        m_Cache.ReadAt(position, data);
        if (ConvertEndianess())
            SwapEndianBytes(data);
    }

    void PushField(size_t node, const char* expectedType, size_t position);
    inline void SkipNodeAt(size_t node, size_t& position);
    void WalkNode(size_t node, size_t& position);
    const TypeTree& StoredTree() const { return *m_OldBaseType.GetTree(); }
    const TypeTreeNode& CurrentStoredNode() const { return StoredTree().GetNode(m_Fields.back().node); }
    size_t GetEndPosition() const { return m_BasePosition + m_BaseSize; }
    size_t GetRemainingFrom(size_t position) const { return position < GetEndPosition() ? GetEndPosition() - position : 0; }
    TypeTreeIterator ElementNode() const;
    size_t ArrayDataPosition() const { return m_Fields.back().position + 4; }
    bool ArrayCountFits(int32_t count, const TypeTreeIterator& element);
    static bool IsPlainElement(const TypeTreeIterator& element, const char* typeName, size_t size);

    TransferReadCursor m_Cache;
    IPPtrRemapper* m_Remapper = nullptr;
    size_t m_BasePosition = 0;
    size_t m_BaseSize = 0;
    TypeTreeIterator m_OldBaseType;
    dynamic_array<FieldEntry> m_Fields;
    dynamic_array<ArrayEntry> m_Arrays;
    ConversionCacheEntry m_ConversionCache[kConversionCacheSize] = {};
    bool m_DidReadLastProperty = false;
};

// ---- old field names ----

struct CStringLess
{
    bool operator()(const char* a, const char* b) const;
};
struct CStringPairLess
{
    bool operator()(const std::pair<const char*, const char*>& a, const std::pair<const char*, const char*>& b) const;
};

class AllowNameConversionTable
{
public:
    typedef std::set<const char*, CStringLess, LabelledSTLAllocator<const char*, kMemSerializationId>> NameSet;

    explicit AllowNameConversionTable(bool copyNames) : m_CopyNames(copyNames) {}
    ~AllowNameConversionTable();

    void Add(const char* typeName, const char* oldName, const char* newName);
    const NameSet* Find(const char* typeName, const char* fieldName) const;

private:
    const char* Keep(const char* text);

    typedef std::map<std::pair<const char*, const char*>, NameSet, CStringPairLess,
                     LabelledSTLAllocator<std::pair<const std::pair<const char*, const char*>, NameSet>, kMemSerializationId>>
        Map;
    Map m_Map;
    bool m_CopyNames;
    dynamic_array<char*> m_Copies{kMemSerialization};
};

AllowNameConversionTable* GetAllowNameConversionTable();
const AllowNameConversionTable::NameSet* FindAllowNameConversion(const AllowNameConversionTable* table, const char* typeName, const char* fieldName);
void RegisterAllowNameConversion(const char* typeName, const char* oldName, const char* newName);
void CleanupAllowNameConversionTable();

// ---- conversions between stored and expected types ----

// `run`, when given, is the same conversion over many fields at once.
void RegisterConversionFunction(const char* storedType, const char* expectedType, ConversionFunction* function, ConversionRunFunction* run = nullptr);
// `registeredExpected`, when given, receives the registry's own copy of the expected name, and
// `run` the run form (or null).
ConversionFunction* FindConversionFunction(const char* storedType, const char* expectedType, const char** registeredExpected = nullptr,
                                           ConversionRunFunction** run = nullptr);
void ClearConversionFunctions();
