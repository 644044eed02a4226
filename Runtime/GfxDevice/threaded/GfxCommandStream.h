#pragma once
// The byte format of the threaded device's command stream: how each kind of payload item is
// placed, the command records made from GfxCommands.def, and the data-block and name forms.
// The client writes with these and the render thread reads with the mirror calls, on the same
// ThreadedStreamBuffer (the ring, a recording or a replay).
#include <cstdint>
#include <cstring>
#include <new>
#include <tuple>
#include <type_traits>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Jobs/ThreadedStreamBuffer.h"

namespace gfxcmd
{
constexpr uint32_t kFirstCommandId = 10001;
constexpr uint32_t kLastCommandId = 10215;
constexpr uint32_t kCommandIdCount = kLastCommandId - kFirstCommandId + 1;

enum Publication : uint8_t
{
    kNo,
    kPub,
    kSync,
};
enum Tail : uint8_t
{
    kNoTail,
    kTail,
};

// Every item reserves kSize bytes at kAlign; the reader gets the same range back.
template <typename Value, uint32_t Size, uint32_t Align>
struct ScalarItem
{
    using Type = Value;
    static constexpr uint32_t kSize = Size;
    static constexpr uint32_t kAlign = Align;
    template <typename Sink>
    static void Write(Sink& stream, Value value)
    {
        std::memcpy(stream.GetWriteDataPointer(kSize, kAlign), &value, sizeof(Value));
    }
    static Value Read(ThreadedStreamBuffer& stream)
    {
        Value value;
        std::memcpy(&value, stream.GetReadDataPointer(kSize, kAlign), sizeof(Value));
        return value;
    }
};

using U32 = ScalarItem<uint32_t, 4, 4>;
using I32 = ScalarItem<int32_t, 4, 4>;
using F32 = ScalarItem<float, 4, 4>;
using U64 = ScalarItem<uint64_t, 8, 8>;
using Ptr = ScalarItem<const void*, 8, 8>;
// Two u32 (first in the low half) stored as one 8-byte value without realignment.
using Pair32 = ScalarItem<uint64_t, 8, 4>;

struct B32
{
    using Type = bool;
    static constexpr uint32_t kSize = 4;
    static constexpr uint32_t kAlign = 4;
    template <typename Sink>
    static void Write(Sink& stream, bool value)
    {
        U32::Write(stream, value ? 1u : 0u);
    }
    static bool Read(ThreadedStreamBuffer& stream) { return U32::Read(stream) != 0; }
};

// A small value in the first byte of a 4-byte slot; the other three bytes are left as they are.
struct B8
{
    using Type = uint8_t;
    static constexpr uint32_t kSize = 4;
    static constexpr uint32_t kAlign = 4;
    template <typename Sink>
    static void Write(Sink& stream, uint8_t value)
    {
        *static_cast<uint8_t*>(stream.GetWriteDataPointer(kSize, kAlign)) = value;
    }
    static uint8_t Read(ThreadedStreamBuffer& stream) { return *static_cast<const uint8_t*>(stream.GetReadDataPointer(kSize, kAlign)); }
};

// Size bytes of 32-bit words out of a caller's record, held in registers. Callers fill such
// records field by field just before the call (a matrix made from the identity and a
// translation, a draw range with its new count), and a load wider than the stores still on their
// way to the cache waits until they get there; so each word is loaded on its own, once, and four
// are stored at once to every destination.
template <uint32_t Size>
struct Words
{
    static_assert(Size % 4 == 0, "whole 32-bit words");
#if defined(__SSE2__)
    static constexpr uint32_t kGrouped = Size & ~15u;
    __m128i groups[kGrouped / 16 > 0 ? kGrouped / 16 : 1];
#else
    static constexpr uint32_t kGrouped = 0;
#endif
    uint32_t rest[(Size - kGrouped) / 4 > 0 ? (Size - kGrouped) / 4 : 1];
};

template <uint32_t Size>
inline Words<Size> LoadWords(const void* src)
{
    const auto* in = static_cast<const char*>(src);
    Words<Size> words;
#if defined(__SSE2__)
    const auto word = [&](uint32_t offset) {
        int32_t value;
        std::memcpy(&value, in + offset, 4);
        return _mm_cvtsi32_si128(value);
    };
#pragma GCC unroll 4
    for (uint32_t at = 0; at < Words<Size>::kGrouped; at += 16)
    {
        const __m128i low = _mm_unpacklo_epi32(word(at), word(at + 4));
        const __m128i high = _mm_unpacklo_epi32(word(at + 8), word(at + 12));
        words.groups[at / 16] = _mm_unpacklo_epi64(low, high);
    }
#endif
    for (uint32_t at = Words<Size>::kGrouped; at < Size; at += 4)
        std::memcpy(&words.rest[(at - Words<Size>::kGrouped) / 4], in + at, 4);
    return words;
}

template <uint32_t Size, typename... Out>
inline void StoreWords(const Words<Size>& words, Out*... dsts)
{
    static_assert(sizeof...(Out) > 0, "somewhere to copy to");
#if defined(__SSE2__)
#pragma GCC unroll 4
    for (uint32_t at = 0; at < Words<Size>::kGrouped; at += 16)
        (_mm_storeu_si128(reinterpret_cast<__m128i*>(static_cast<char*>(static_cast<void*>(dsts)) + at), words.groups[at / 16]), ...);
#endif
    for (uint32_t at = Words<Size>::kGrouped; at < Size; at += 4)
        (std::memcpy(static_cast<char*>(static_cast<void*>(dsts)) + at, &words.rest[(at - Words<Size>::kGrouped) / 4], 4), ...);
}

// Copies Size bytes of 32-bit words out of a caller's record to each destination, word by word
// as LoadWords reads them.
template <uint32_t Size, typename... Out>
inline void CopyWords(const void* src, Out*... dsts)
{
    StoreWords<Size>(LoadWords<Size>(src), dsts...);
}

enum RecordSource : uint8_t
{
    // Built from the call's arguments.
    kBuilt,
    // Read from where the caller keeps it.
    kCallers,
};

// A record copied whole; the reader gets a pointer to the bytes where they lie.
template <uint32_t Size, uint32_t Align, RecordSource Source = kBuilt>
struct RecordItem
{
    static_assert(Size % 4 == 0, "records are whole 32-bit words");
    struct Type
    {
        alignas(Align) uint8_t bytes[Size];
    };
    static constexpr uint32_t kSize = Size;
    static constexpr uint32_t kAlign = Align;
    template <typename Sink, typename T>
    static void Write(Sink& stream, const T& value)
    {
        static_assert(sizeof(T) == Size && std::is_trivially_copyable_v<T>, "the record's size is fixed by the command table");
        void* dst = stream.GetWriteDataPointer(kSize, kAlign);
        // A typed store lets a record built in the call go straight into the stream; a copy
        // through memory would read back what was just stored and wait for it.
        if constexpr (Source == kCallers)
            CopyWords<Size>(&value, dst);
        else if constexpr (alignof(T) <= Align)
            ::new (dst) T(value);
        else
            std::memcpy(dst, &value, Size);
    }
    static const void* Read(ThreadedStreamBuffer& stream) { return stream.GetReadDataPointer(kSize, kAlign); }
};

using Vec4 = RecordItem<16, 4>;
using Mat4 = RecordItem<64, 4, kCallers>;
template <uint32_t Size>
using Rec4 = RecordItem<Size, 4>;
// Made of or holding 64-bit members: starts 8-aligned.
template <uint32_t Size>
using Rec8 = RecordItem<Size, 8>;

inline uint64_t MakePair32(uint32_t low, uint32_t high) { return uint64_t(low) | (uint64_t(high) << 32); }
inline uint32_t PairLow(uint64_t pair) { return uint32_t(pair); }
inline uint32_t PairHigh(uint64_t pair) { return uint32_t(pair >> 32); }

// Copies a record's bytes (as read) into a value of the caller's type.
template <typename T>
T As(const void* bytes)
{
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

template <typename... Items>
struct ItemList
{
    using Values = std::tuple<decltype(Items::Read(std::declval<ThreadedStreamBuffer&>()))...>;
    // Bytes of the head from an 8-aligned position just after the id (padding included).
    static constexpr uint32_t SizeAfterId()
    {
        uint32_t position = 4;
        ((position = ThreadedStreamBuffer::AlignUp(position, Items::kAlign) + Items::kSize), ...);
        return position - 4;
    }
    // The most bytes the head takes after an id at a 4-aligned position: 8-aligned items may
    // need padding either way.
    static constexpr uint32_t kMostSizeAfterId = SizeAfterId() + 4 * sizeof...(Items);
    template <typename Sink, typename... Args>
    static void Write(Sink& stream, const Args&... args)
    {
        static_assert(sizeof...(Args) == sizeof...(Items), "a command's head is written whole");
        (Items::Write(stream, args), ...);
    }
    static Values Read(ThreadedStreamBuffer& stream)
    {
        // Braced initialisation reads the items in order.
        return Values{Items::Read(stream)...};
    }
};

#define GFX_CMD(id, name, publication, tail, ...) \
    struct name \
    { \
        static constexpr uint32_t kId = id; \
        static constexpr const char* kName = #name; \
        static constexpr Publication kPublication = publication; \
        static constexpr Tail kTailKind = tail; \
        using Items = ItemList<__VA_ARGS__>; \
    };
#include "Runtime/GfxDevice/threaded/GfxCommands.def"
#undef GFX_CMD

// Ends a command as its table row says: sync rows also wake the reader even if it is not
// known to wait yet, since the writer is about to wait for it.
inline void FinishCommand(ThreadedStreamBuffer& stream, Publication publication)
{
    if (publication == kNo)
        return;
    stream.WriteSubmitData();
    if (publication == kSync)
        stream.WakeConsumer();
}

// The id and the head items; a command with a tail is finished by its body with FinishCommand.
template <typename Command, typename Sink, typename... Args>
void WriteHead(Sink& stream, const Args&... args)
{
    U32::Write(stream, Command::kId);
    Command::Items::Write(stream, args...);
}

// The most bytes a command's id and head take, padding included.
template <typename Command>
constexpr uint32_t kMostHeadSize = 4 + Command::Items::kMostSizeAfterId;

template <typename Command, typename... Args>
void WriteCommand(ThreadedStreamBuffer& stream, const Args&... args)
{
    static_assert(Command::kTailKind == kNoTail, "commands with a tail finish in their body");
    stream.WriteWithin(kMostHeadSize<Command>, [&](auto& sink) { WriteHead<Command>(sink, args...); });
    FinishCommand(stream, Command::kPublication);
}

// The head items after the id, which the reader has already taken.
template <typename Command>
typename Command::Items::Values ReadHead(ThreadedStreamBuffer& stream)
{
    return Command::Items::Read(stream);
}

struct CommandInfo
{
    uint32_t id;
    const char* name;
    Publication publication;
    Tail tail;
    uint32_t headSize; // after the id, from an id at 0 mod 8
};

// The row of an id, or null for 10000, ids past the table and the reserved ids.
const CommandInfo* FindCommand(uint32_t id);
// Every row in table order.
const CommandInfo* CommandTable(uint32_t& count);

// Arrays and raw bytes: copied back to back, padded to 4. Inline: draws carry one of each, and
// a call per array costs more than its bytes.
template <typename Sink>
void WriteBytes(Sink& stream, const void* data, uint32_t size, uint32_t alignment = 4)
{
    if (size == 0)
        return;
    std::memcpy(stream.GetWriteDataPointer(size, alignment), data, size);
}
template <typename Source>
const void* ReadBytes(Source& stream, uint32_t size, uint32_t alignment = 4)
{
    if (size == 0)
        return nullptr;
    return stream.GetReadDataPointer(size, alignment);
}

// Debug names travel with their NUL; no name or an empty one is length 1.
uint32_t NameLength(const char* name);
void WriteName(ThreadedStreamBuffer& stream, const char* name, uint32_t length);
const char* ReadName(ThreadedStreamBuffer& stream, uint32_t length);

// A data block: by pointer (the caller keeps it alive), in place up to the stream's in-place
// limit, streamed in 4096-byte chunks beyond. The stream is left published.
void WriteBufferData(ThreadedStreamBuffer& stream, const void* data, uint32_t size, bool byPointer);
// Where the block's bytes can be read until the reader releases: the caller's block, the
// stream itself, or scratch for a streamed block.
const void* ReadBufferData(ThreadedStreamBuffer& stream, uint32_t size, bool byPointer, std::vector<uint8_t>& scratch);

// The tail of UpdateBufferRanges after its head (nothing for no ranges): the caller's records by
// pointer, or count {offset, size} pairs followed by every range's bytes as one block.
void WriteBufferRanges(ThreadedStreamBuffer& stream, const GfxBufferRange* ranges, uint32_t count, bool byPointer);
// The records again, their sources pointing into the block.
const GfxBufferRange* ReadBufferRanges(ThreadedStreamBuffer& stream, uint32_t count, bool byPointer, std::vector<uint8_t>& scratch,
                                       std::vector<GfxBufferRange>& records);

// The tail of IssuePluginEventAndData after its u64 size: a copy of the data, or for size 0
// the data pointer itself.
void WritePluginEventData(ThreadedStreamBuffer& stream, const void* data, uint64_t size);
const void* ReadPluginEventData(ThreadedStreamBuffer& stream, uint64_t size);
} // namespace gfxcmd
