#pragma once
// The vocabulary every serialized type shares: metaflags, transfer option bits, the
// per-type traits that tell a back end how to move a value, and the declaration macro.
// How to write and instantiate a Transfer: see TransferFunctions/SerializeTransfer.h.
#include <cstdint>
#include <type_traits>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

// Carried by every transferred field and ORed down the nesting.
enum TransferMetaFlags : uint32_t
{
    kNoTransferFlags = 0,
    kHideInEditorMask = 0x1,
    kStrongPPtrMask = 0x40, // the reference owns or must follow its target
    kTreatIntegerValueAsBoolean = 0x100,
    kUncountedInTypeTree = 0x1000, // not numbered when the build flags carry kTransferSkipUncountedNodes
    kAlignBytesFlag = 0x4000,
    kAnyChildUsesAlignBytesFlag = 0x8000,
    kIgnoreInMetaFiles = 0x80000, // skipped by the JSON back ends under their option 0x2
    kTransferUsingFlowMappingStyle = 0x200000,
    kTransferAsHex64 = 0x1000000,
    kTransferAsCharacter = 0x2000000,
};
inline constexpr TransferMetaFlags operator|(TransferMetaFlags a, TransferMetaFlags b) { return TransferMetaFlags(uint32_t(a) | uint32_t(b)); }
inline constexpr uint32_t kMetaFlagAlignBytes = kAlignBytesFlag;
inline constexpr uint32_t kMetaFlagAnyChildAligns = kAnyChildUsesAlignBytesFlag;

// Option bits of the 32-bit word every back end begins with.
enum TransferInstructionFlags : uint32_t
{
    kNoTransferInstructionFlags = 0,
    kReadWriteFromSerializedFile = 0x1,
    kTransferSkipUncountedNodes = 0x20,
    kSerializedFileTransfer = 0x100,
    kSwapEndianess = 0x200,
    kGenerateTypeTreeForComparison = 0x2000,
    kLoadSerializedFileThreaded = 0x800000,
    kBuiltinResourceFileTransfer = 0x1000000,
};
inline constexpr uint32_t kSwapByteOrder = kSwapEndianess;

class DirectBinaryRead;
class DirectBinaryWrite;
class ConvertingBinaryRead;
class TypeTreeBuildTransfer;
class ReferenceRemapTransfer;
class BlobWrite;

// How a back end moves a T. The default asks T itself: T::GetTypeString() and
// T::Transfer(transfer) (DECLARE_SERIALIZE provides both declarations).
template <class T, class Enable = void>
struct SerializeTraits
{
    static const char* GetTypeString(const void* = nullptr) { return T::GetTypeString(); }
    // A basic type is a leaf the back ends copy as raw bytes (byte size = sizeof).
    static constexpr bool IsBasicType() { return false; }
    // Arrays of T move as one block of bytes in the direct back ends (see DECLARE_SERIALIZE_OPTIMIZE_TRANSFER).
    static constexpr bool AllowTransferOptimization()
    {
        return requires { T::kAllowTransferOptimization; };
    }
    template <class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer) { data.Transfer(transfer); }
};

// A primitive leaf of a fixed type name.
template <class T>
struct SerializeTraitsBasic
{
    static constexpr bool IsBasicType() { return true; }
    static constexpr bool AllowTransferOptimization() { return true; }
    template <class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer) { transfer.TransferBasicData(data); }
};

#define VX_SERIALIZE_BASIC(type, name) \
    template <> \
    struct SerializeTraits<type> : SerializeTraitsBasic<type> \
    { \
        static const char* GetTypeString(const void* = nullptr) { return name; } \
    };
VX_SERIALIZE_BASIC(float, "float")
VX_SERIALIZE_BASIC(double, "double")
VX_SERIALIZE_BASIC(int32_t, "int")
VX_SERIALIZE_BASIC(uint32_t, "unsigned int")
VX_SERIALIZE_BASIC(int64_t, "SInt64")
VX_SERIALIZE_BASIC(uint64_t, "UInt64")
VX_SERIALIZE_BASIC(int16_t, "SInt16")
VX_SERIALIZE_BASIC(uint16_t, "UInt16")
VX_SERIALIZE_BASIC(int8_t, "SInt8")
VX_SERIALIZE_BASIC(uint8_t, "UInt8")
VX_SERIALIZE_BASIC(char, "char")
#if !defined(__APPLE__)
// int64_t is `long` here; the other 64-bit spellings name the same stored types.
VX_SERIALIZE_BASIC(long long, "SInt64")
VX_SERIALIZE_BASIC(unsigned long long, "UInt64")
#endif
#undef VX_SERIALIZE_BASIC

// Bools are read one at a time, never as a block of bytes, so that each goes through the
// cursor's check of the stored byte.
template <>
struct SerializeTraits<bool> : SerializeTraitsBasic<bool>
{
    static const char* GetTypeString(const void* = nullptr) { return "bool"; }
    static constexpr bool AllowTransferOptimization() { return false; }
};

// Growable arrays: "vector" holding the array "Array" of "data" elements.
template <class T>
struct SerializeTraits<dynamic_array<T>>
{
    typedef T value_type;
    static const char* GetTypeString(const void* = nullptr) { return "vector"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }
    template <class TransferFunction>
    static void Transfer(dynamic_array<T>& data, TransferFunction& transfer) { transfer.TransferSTLStyleArray(data); }
};

// Strings: "string" holding the array "Array" of "char", aligned after the characters.
template <>
struct SerializeTraits<core::string>
{
    typedef char value_type;
    static const char* GetTypeString(const void* = nullptr) { return "string"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }
    template <class TransferFunction>
    static void Transfer(core::string& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data, kHideInEditorMask);
        transfer.Align();
    }
};

// What the array transfers need of a container.
template <class T>
inline void SerializeResizeForRead(dynamic_array<T>& data, size_t count)
{
    if constexpr (SerializeTraits<T>::IsBasicType())
        data.resize_uninitialized(count);
    else
        data.resize_initialized(count);
}
inline void SerializeResizeForRead(core::string& data, size_t count) { data.resize(count); }

// In a struct or class body: the type name used in type trees and the Transfer template.
#define DECLARE_SERIALIZE(klass) \
public: \
    static const char* GetTypeString() { return #klass; } \
    template <class TransferFunction> \
    void Transfer(TransferFunction& transfer);

// For a struct whose memory is exactly its transferred fields in order (no padding, no
// pointers, no alignment calls): arrays of it are copied as one block by the direct back ends.
#define DECLARE_SERIALIZE_OPTIMIZE_TRANSFER(klass) \
    DECLARE_SERIALIZE(klass) \
    static constexpr bool kAllowTransferOptimization = true;

// Transfers a member under its own name.
#define TRANSFER(x) transfer.Transfer(x, #x)
#define TRANSFER_WITH_FLAGS(x, flags) transfer.Transfer(x, #x, flags)

// The head every back end begins with.
class TransferBase
{
public:
    explicit TransferBase(uint32_t flags = 0, MemLabelId objectLabel = kMemBaseObject) : m_Flags(flags), m_ObjectLabel(objectLabel) {}

    uint32_t GetFlags() const { return m_Flags; }
    void SetFlags(uint32_t flags) { m_Flags = flags; }
    bool ConvertEndianess() const { return (m_Flags & kSwapEndianess) != 0; }
    bool IsSerializingForGameRelease() const { return true; }
    MemLabelId GetMemoryLabel() const { return m_ObjectLabel; }
    void SetMemoryLabel(MemLabelId label) { m_ObjectLabel = label; }

    // Defaults of the readers that carry no stored versions.
    void SetVersion(int) {}
    bool IsCurrentVersion() const { return true; }
    bool IsOldVersion(int) const { return false; }
    bool IsVersionSmallerOrEqual(int) const { return false; }

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsReadingPPtr() { return false; }
    static constexpr bool IsWritingPPtr() { return false; }
    static constexpr bool IsRemapPPtrTransfer() { return false; }
    static constexpr bool IsTypeTreeBuilding() { return false; }

protected:
    uint32_t m_Flags;
    MemLabelId m_ObjectLabel;
};

// Swaps the bytes of a 1, 2, 4 or 8-byte value in place.
template <class T>
inline void SwapEndianBytes(T& value)
{
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
    if constexpr (sizeof(T) == 2)
    {
        uint16_t v;
        __builtin_memcpy(&v, &value, 2);
        v = __builtin_bswap16(v);
        __builtin_memcpy(&value, &v, 2);
    }
    else if constexpr (sizeof(T) == 4)
    {
        uint32_t v;
        __builtin_memcpy(&v, &value, 4);
        v = __builtin_bswap32(v);
        __builtin_memcpy(&value, &v, 4);
    }
    else if constexpr (sizeof(T) == 8)
    {
        uint64_t v;
        __builtin_memcpy(&v, &value, 8);
        v = __builtin_bswap64(v);
        __builtin_memcpy(&value, &v, 8);
    }
}
