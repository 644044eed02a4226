#pragma once
// Builds a JSON document while a Transfer runs (one member per transferred field, arrays
// for sequences) and turns it into compact or pretty text at the end.
#include <cstring>
#include <type_traits>
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/TransferFunctions/JSONTypes.h"

// Writer instruction bits.
enum JSONWriteFlags : uint32_t
{
    kJSONWriteReferencesAsFileIdentifiers = 0x1,
    kJSONWriteSkipIgnoredInMetaFiles = 0x2, // members carrying kIgnoreInMetaFiles are left out
    kJSONWriteSkipSerializationCallbacks = 0x80,
};

class JSONWrite : public TransferBase
{
public:
    explicit JSONWrite(uint32_t flags = 0);
    ~JSONWrite();
    JSONWrite(const JSONWrite&) = delete;
    JSONWrite& operator=(const JSONWrite&) = delete;

    static constexpr bool IsWriting() { return true; }
    static constexpr bool IsWritingPPtr() { return true; }

    void SetPPtrRemapper(IPPtrRemapper* remapper) { m_Remapper = remapper; }
    IPPtrRemapper* GetPPtrRemapper() const { return m_Remapper; }

    // Adds "serializedVersion" to the current node, the version as a decimal string.
    void SetVersion(int version);

    // Opens a named child object under the current node; EndNode adds it to its parent.
    void BeginNode(const char* name);
    void EndNode();
    // Array and object parents take the value (moved; the source is left null); any other
    // parent logs "Unexpected node type." and the value is dropped.
    void AddToParent(JSONValue& node, const char* name, JSONValue& value);
    // The current node becomes a string holding a copy of the text up to its zero.
    void SetStringValue(const char* text);
    void SetStringValue(const core::string& text) { SetStringValue(text.c_str()); }
    void OutputToString(core::string& out, bool pretty) const;

    template <class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = kNoTransferFlags)
    {
        // Numbers and strings, most members, go to the parent in one call with no node of their own.
        if constexpr (IsScalar<T>())
            AddScalarMember(name, metaFlags, KindOf<T>(), BitsOf(data));
        else if constexpr (std::is_same_v<T, core::string>)
            AddStringMember(name, metaFlags, data.c_str());
        else
        {
            if (!BeginMember(name, metaFlags))
                return;
            JSONTraits<T>::Transfer(data, *this);
            EndMember();
        }
    }
    template <class T>
    void TransferWithTypeString(T& data, const char* name, const char*, uint32_t metaFlags = kNoTransferFlags) { Transfer(data, name, metaFlags); }
    // Any sequence with size() and operator[]: dynamic arrays, vectors, views over foreign storage.
    template <class Sequence>
    void TransferArray(Sequence& data, const char* name, uint32_t metaFlags = kNoTransferFlags)
    {
        if (!BeginMember(name, metaFlags))
            return;
        WriteSequence(data);
        EndMember();
    }
    // Writes the members of `data` into the root object itself.
    template <class T>
    void TransferRoot(T& data) { JSONTraits<T>::Transfer(data, *this); }

    // The seam for handlers that write fields without a native type (script fields): open
    // the member (false when it is skipped), fill the current node, then close it.
    bool BeginMember(const char* name, uint32_t metaFlags);
    void EndMember();
    JSONValue* GetCurrentNode() { return m_CurrentNode; }
    JSONPoolAllocator& GetAllocator();
    uint32_t GetMetaFlags() const { return m_Depth == 0 ? 0 : m_Nodes[m_Depth - 1].metaFlags; }
    // The current node becomes an empty array; members begun next are its elements.
    void BeginArrayValue();

    template <class T>
    void TransferBasicData(T& data) { WriteScalar(KindOf<T>(), BitsOf(data)); }

    template <class Container>
    void TransferSTLStyleArray(Container& data, uint32_t = kNoTransferFlags)
    {
        if constexpr (std::is_same_v<Container, core::string>)
            SetStringValue(data.c_str());
        else
            WriteSequence(data);
    }

    void Align() {}

    // Raw bytes travel as an array of numbers under the header's name.
    void TransferTypelessDataHeader(int32_t*, const char* name, uint32_t metaFlags = kNoTransferFlags)
    {
        m_TypelessName = name;
        m_TypelessMetaFlags = metaFlags;
    }
    void TransferTypelessData(size_t size, const void* source);
    void TransferStreamingInfo(const char* name, StreamingInfo& record)
    {
        if (!BeginMember(name, kNoTransferFlags))
            return;
        TransferStreamingInfoFields(record);
        EndMember();
    }
    void TransferStreamingInfoFields(StreamingInfo& record) { TransferStreamingInfoMembers(*this, record); }

    // The current node becomes the JSON form of the scalar.
    void WriteSigned32(int32_t value);
    void WriteUnsigned32(uint32_t value);
    void WriteUnsigned8(uint8_t value);
    void WriteBool(bool value);
    void WriteDouble(double value);
    void WriteSigned64(int64_t value);
    void WriteUnsigned64(uint64_t value);

private:
    // The JSON form a basic type takes.
    enum class ScalarKind : uint8_t
    {
        kSigned32,
        kUnsigned32,
        kUnsigned8,
        kBool,
        kDouble,
        kSigned64,
        kUnsigned64,
    };
    union ScalarBits
    {
        int64_t s;
        uint64_t u;
        double d;
    };
    template <class T>
    static constexpr bool IsScalar()
    {
        if constexpr (std::is_arithmetic_v<T>)
            return JSONTraits<T>::IsBasicType();
        else
            return false;
    }
    template <class T>
    static constexpr ScalarKind KindOf()
    {
        if constexpr (std::is_same_v<T, bool>)
            return ScalarKind::kBool;
        else if constexpr (std::is_floating_point_v<T>)
            return ScalarKind::kDouble;
        else if constexpr (sizeof(T) == 8 && std::is_signed_v<T>)
            return ScalarKind::kSigned64;
        else if constexpr (sizeof(T) == 8)
            return ScalarKind::kUnsigned64;
        else if constexpr (std::is_signed_v<T>)
            return ScalarKind::kSigned32;
        else if constexpr (sizeof(T) == 1)
            return ScalarKind::kUnsigned8;
        else
            return ScalarKind::kUnsigned32;
    }
    template <class T>
    static ScalarBits BitsOf(T value)
    {
        ScalarBits bits;
        if constexpr (std::is_floating_point_v<T>)
            bits.d = double(value);
        else if constexpr (std::is_signed_v<T>)
            bits.s = int64_t(value);
        else
            bits.u = uint64_t(value);
        return bits;
    }
    // The current node becomes the scalar, read with the flags of the member it is in.
    void WriteScalar(ScalarKind kind, ScalarBits bits);
    static void SetScalar(JSONValue& node, ScalarKind kind, ScalarBits bits, uint32_t metaFlags, JSONPoolAllocator& allocator);
    void AddScalarMember(const char* name, uint32_t metaFlags, ScalarKind kind, ScalarBits bits);
    void AddStringMember(const char* name, uint32_t metaFlags, const char* text);
    bool SkipsMember(uint32_t metaFlags) const { return (metaFlags & kIgnoreInMetaFiles) != 0 && (m_Flags & kJSONWriteSkipIgnoredInMetaFiles) != 0; }

    // One open node: its name (the caller's text, or a copy in the document's pool), its value
    // (in the pool, reused by later nodes at the same depth) and the flags its members inherit.
    struct NodeEntry
    {
        const char* name;
        JSONValue* value;
        uint32_t metaFlags;
    };

    template <class Sequence>
    void WriteSequence(Sequence& data)
    {
        BeginArrayValue();
        for (size_t i = 0; i < data.size(); ++i)
            Transfer(data[i], "data");
    }
    void PushNode(const char* name, bool copyName, uint32_t metaFlags);
    void PopNode();

    // The document, its pool and the pool's first chunk live in the writer itself, and the node
    // stack in the pool, so a small document costs no heap call at all.
    static constexpr size_t kDocumentBytes = 96;
    static constexpr size_t kPoolBytes = 48;
    static constexpr size_t kFirstChunkBytes = 4096;
    alignas(16) unsigned char m_DocumentStorage[kDocumentBytes];
    alignas(16) unsigned char m_PoolStorage[kPoolBytes];
    alignas(16) unsigned char m_FirstChunk[kFirstChunkBytes];
    JSONDocument* m_Document = nullptr;
    JSONValue* m_CurrentNode = nullptr;
    NodeEntry* m_Nodes = nullptr;
    size_t m_NodeCount = 0; // entries made so far; their values are kept for reuse
    size_t m_NodeCapacity = 0;
    size_t m_Depth = 0;
    const char* m_TypelessName = nullptr;
    uint32_t m_TypelessMetaFlags = 0;
    IPPtrRemapper* m_Remapper = nullptr;
};

// Compact JSON text formed as its members come, with no document in between: for a line whose
// frame is known and whose members partly sit in another writer's document. Names, texts and
// numbers come out as OutputToString writes them. Short texts stay in the writer's own storage.
class JSONTextWriter
{
public:
    JSONTextWriter();
    ~JSONTextWriter();
    JSONTextWriter(const JSONTextWriter&) = delete;
    JSONTextWriter& operator=(const JSONTextWriter&) = delete;

    void StartObject();
    void EndObject();
    // Texts up to their zero, as the document writer takes them.
    void Key(const char* name);
    void String(const char* text);
    void Uint64(uint64_t value);
    // The members of an object node (another writer's, say), in order; nothing for any other node.
    void MembersOf(const JSONValue& object);
    void Output(core::string& out);

private:
    static constexpr size_t kScratchBytes = 2048;
    static constexpr size_t kPoolBytes = 48;
    static constexpr size_t kBufferBytes = 64;
    static constexpr size_t kWriterBytes = 128;
    alignas(16) unsigned char m_Scratch[kScratchBytes];
    alignas(16) unsigned char m_PoolStorage[kPoolBytes];
    alignas(16) unsigned char m_BufferStorage[kBufferBytes];
    alignas(16) unsigned char m_WriterStorage[kWriterBytes];
};
