#pragma once
// Fills native values from a parsed JSON document: every field a Transfer lists is looked
// up by name among the members of the current JSON object and converted from whatever node
// is there. Lenient: a missing member leaves the value as it was.
#include <cstring>
#include <new>
#include <type_traits>
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/TransferFunctions/JSONTypes.h"

// Reader option bits.
enum JSONReadOptions : uint32_t
{
    kJSONSkipIgnoredInMetaFiles = 0x2, // fields carrying kIgnoreInMetaFiles are not read
    kJSONSkipSerializationCallbacks = 0x80,
};

class JSONRead : public TransferBase
{
public:
    // Parses `text` (`length` bytes). In place, the decoded strings are written into the
    // text itself, which must then be writable, end with a zero byte at `length` and
    // outlive the reader. The result is judged by the caller (HasParseError, IsRootObject).
    JSONRead(const char* text, size_t length, uint32_t options, uint32_t userData = 0, bool parseInPlace = false);
    ~JSONRead();
    JSONRead(const JSONRead&) = delete;
    JSONRead& operator=(const JSONRead&) = delete;

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsReadingPPtr() { return true; }

    bool HasParseError() const;
    int GetParseErrorCode() const;
    const char* GetParseErrorMessage() const;
    bool IsRootObject() const;
    uint32_t GetUserData() const { return m_UserData; }

    void SetPPtrRemapper(IPPtrRemapper* remapper) { m_Remapper = remapper; }
    IPPtrRemapper* GetPPtrRemapper() const { return m_Remapper; }

    // The version the value being read declares, and the one the JSON states
    // ("serializedVersion", 1 when absent).
    void SetVersion(int version) { m_DeclaredVersion = version; }
    int GetVersion();
    bool IsCurrentVersion() { return GetVersion() == m_DeclaredVersion; }
    bool IsOldVersion(int version) { return GetVersion() == version; }
    bool IsVersionSmallerOrEqual(int version) { return GetVersion() <= version; }

    template <class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = kNoTransferFlags)
    {
        TransferWithTypeString(data, name, JSONTraits<T>::GetTypeString(&data), metaFlags);
    }
    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, uint32_t metaFlags = kNoTransferFlags)
    {
        if (!BeginMember(name, typeName, metaFlags))
            return;
        JSONTraits<T>::Transfer(data, *this);
        EndMember();
    }
    // Arrays go through the same named read; the container's Transfer lands in TransferSTLStyleArray.
    template <class Container>
    void TransferArray(Container& data, const char* name, uint32_t metaFlags = kNoTransferFlags)
    {
        if (!BeginMember(name, "vector", metaFlags))
            return;
        TransferSTLStyleArray(data);
        EndMember();
    }
    // Reads `data` from the root object itself (its members are the root's members).
    template <class T>
    void TransferRoot(T& data)
    {
        const char* saved = m_TypeName;
        m_TypeName = JSONTraits<T>::GetTypeString(&data);
        JSONTraits<T>::Transfer(data, *this);
        m_TypeName = saved;
    }

    // The seam for handlers that read fields without a native type (script fields): enter
    // the named member (false when skipped or absent), read the current node with the
    // operations below or nested named reads, then leave. The found flag follows EndMember.
    bool BeginMember(const char* name, const char* typeName, uint32_t metaFlags);
    void EndMember();
    const JSONValue* GetCurrentNode() const { return m_CurrentNode; }
    uint32_t GetMetaFlags() const { return m_MetaFlags.back().metaFlags; }
    uint32_t GetOptions() const { return m_Flags; }
    // The current node as an array: 1 (count set), 0 for null, -1 for any other node (logged).
    int BeginArrayRead(size_t& count);
    // Runs `body(i)` with each of the current array's elements current, under `typeName`.
    template <class Body>
    void ForEachElement(size_t count, const char* typeName, Body&& body)
    {
        const JSONValue* arrayNode = m_CurrentNode;
        const char* savedType = m_TypeName;
        for (size_t i = 0; i < count; ++i)
        {
            m_CurrentNode = ElementOf(arrayNode, i);
            m_TypeName = typeName;
            body(i);
        }
        m_CurrentNode = arrayNode;
        m_TypeName = savedType;
    }

    // Runs `visit` with each member of the current object current, in document order
    // (repeated names included), under `typeName`; nothing for any other node.
    typedef void MemberVisitor(JSONRead& reader, const char* name, void* user);
    void ForEachMember(const char* typeName, MemberVisitor* visit, void* user);

    template <class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same_v<T, bool>)
            data = ReadUnsigned8(true) != 0;
        else if constexpr (std::is_same_v<T, float>)
            data = ReadFloat();
        else if constexpr (std::is_same_v<T, double>)
            data = ReadDouble();
        else if constexpr (sizeof(T) == 8 && std::is_signed_v<T>)
        {
            int64_t value = int64_t(data);
            ReadSigned64(value);
            data = T(value);
        }
        else if constexpr (sizeof(T) == 8)
        {
            uint64_t value = uint64_t(data);
            ReadUnsigned64(value);
            data = T(value);
        }
        else if constexpr (std::is_signed_v<T>)
            data = T(ReadSigned32());
        else if constexpr (sizeof(T) == 1)
            data = T(ReadUnsigned8(false));
        else
            data = T(ReadUnsigned32());
    }

    template <class Container>
    void TransferSTLStyleArray(Container& data, uint32_t = kNoTransferFlags)
    {
        if constexpr (std::is_same_v<Container, core::string>)
            ReadString(data);
        else
        {
            typedef typename SerializeTraits<Container>::value_type Element;
            size_t count = 0;
            const int kind = BeginArrayRead(count);
            if (kind == 0)
                SerializeResizeForRead(data, 0);
            if (kind <= 0)
                return;
            ResizeZeroed(data, count);
            const JSONValue* arrayNode = m_CurrentNode;
            const char* savedType = m_TypeName;
            for (size_t i = 0; i < count; ++i)
            {
                m_CurrentNode = ElementOf(arrayNode, i);
                m_TypeName = JSONTraits<Element>::GetTypeString(&data[i]);
                JSONTraits<Element>::Transfer(data[i], *this);
            }
            m_CurrentNode = arrayNode;
            m_TypeName = savedType;
        }
    }

    void Align() {}

    // Raw bytes travel as an array of numbers.
    void TransferTypelessDataHeader(int32_t* size, const char* name, uint32_t metaFlags = kNoTransferFlags);
    void TransferTypelessData(size_t size, void* destination);
    void TransferStreamingInfo(const char* name, StreamingInfo& record)
    {
        if (!BeginMember(name, "StreamingInfo", kNoTransferFlags))
            return;
        TransferStreamingInfoFields(record);
        EndMember();
    }
    void TransferStreamingInfoFields(StreamingInfo& record) { TransferStreamingInfoMembers(*this, record); }

    // Conversions of the current node.
    int32_t ReadSigned32();
    uint32_t ReadUnsigned32();
    uint32_t ReadUnsigned8(bool isBool);
    void ReadSigned64(int64_t& value);
    void ReadUnsigned64(uint64_t& value);
    float ReadFloat();
    double ReadDouble();
    void ReadString(core::string& value);

    // Cleared by every named read, set when its member was there.
    bool m_FieldFound = false;

private:
    struct StackEntry
    {
        int32_t version;
        uint32_t metaFlags;
        const JSONValue* savedNode;
        const char* savedTypeName;
    };

    static const JSONValue* ElementOf(const JSONValue* array, size_t index);

    // New elements start zeroed, then as their type constructs them.
    template <class Container>
    static void ResizeZeroed(Container& data, size_t count)
    {
        typedef typename SerializeTraits<Container>::value_type Element;
        const size_t oldSize = data.size();
        SerializeResizeForRead(data, count);
        if constexpr (std::is_trivially_copyable_v<Element>)
            for (size_t i = oldSize; i < count; ++i)
            {
                std::memset(static_cast<void*>(&data[i]), 0, sizeof(Element));
                new (&data[i]) Element();
            }
    }

    JSONDocument* m_Document = nullptr;
    int m_ParseError = 0; // the parser's error code, 0 for none
    const JSONValue* m_CurrentNode = nullptr;
    const JSONValue* m_TypelessNode = nullptr;
    const char* m_TypeName = nullptr;
    int32_t m_DeclaredVersion = 0;
    uint32_t m_UserData = 0;
    IPPtrRemapper* m_Remapper = nullptr;
    dynamic_array<StackEntry> m_MetaFlags{kMemSerialization};
};

// The caller's report of a document that cannot be read: "JSON parse error: %s" or
// "JSON must represent an object type."; true when the document is readable.
bool ReportJSONReadProblems(const JSONRead& reader);
