#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"

#include <array>
#include "Runtime/Memory/MemoryMacros.h"

namespace gfxcmd
{
namespace
{
#define GFX_CMD(id, name, publication, tail, ...) {id, #name, publication, tail, name::Items::SizeAfterId()},
constexpr CommandInfo kCommands[] = {
#include "Runtime/GfxDevice/threaded/GfxCommands.def"
};
#undef GFX_CMD

constexpr uint32_t kCommandCount = sizeof(kCommands) / sizeof(kCommands[0]);

// Index by id - kFirstCommandId; -1 where no row carries the id.
constexpr std::array<int16_t, kCommandIdCount> MakeIndex()
{
    std::array<int16_t, kCommandIdCount> index{};
    for (auto& slot : index)
        slot = -1;
    for (uint32_t i = 0; i < kCommandCount; ++i)
        index[kCommands[i].id - kFirstCommandId] = int16_t(i);
    return index;
}
constexpr std::array<int16_t, kCommandIdCount> kIndex = MakeIndex();
} // namespace

const CommandInfo* FindCommand(uint32_t id)
{
    if (id < kFirstCommandId || id > kLastCommandId)
        return nullptr;
    int16_t slot = kIndex[id - kFirstCommandId];
    return slot < 0 ? nullptr : &kCommands[slot];
}

const CommandInfo* CommandTable(uint32_t& count)
{
    count = kCommandCount;
    return kCommands;
}

uint32_t NameLength(const char* name)
{
    return name == nullptr ? 1u : uint32_t(std::strlen(name)) + 1u;
}

void WriteName(ThreadedStreamBuffer& stream, const char* name, uint32_t length)
{
    char* dst = static_cast<char*>(stream.GetWriteDataPointer(length, 4));
    if (name == nullptr || length <= 1)
        dst[0] = '\0';
    else
    {
        std::memcpy(dst, name, length - 1);
        dst[length - 1] = '\0';
    }
}

const char* ReadName(ThreadedStreamBuffer& stream, uint32_t length)
{
    const char* text = static_cast<const char*>(stream.GetReadDataPointer(length, 4));
    // A name always ends with its NUL on the writing side; a stream that says otherwise reads as empty.
    return length == 0 || text[length - 1] != '\0' ? "" : text;
}

void WriteBufferData(ThreadedStreamBuffer& stream, const void* data, uint32_t size, bool byPointer)
{
    if (byPointer)
        Ptr::Write(stream, data);
    else if (size <= stream.GetMaxNonStreamedSize())
    {
        // WriteData publishes the header first so the reader can start on the command.
        stream.WriteData(data, size);
    }
    else
    {
        // Publish before streaming as well: a writer that waits for room while the command's
        // head is still unpublished would wait for a reader that waits for it.
        stream.WriteSubmitData();
        stream.WriteStreamingData(data, size);
    }
    stream.WriteSubmitData();
}

const void* ReadBufferData(ThreadedStreamBuffer& stream, uint32_t size, bool byPointer, std::vector<uint8_t>& scratch)
{
    // Releasing what lies before the block lets the writer refill the ring meanwhile.
    if (byPointer)
    {
        const void* data = Ptr::Read(stream);
        stream.ReadReleaseData();
        return data;
    }
    if (size <= stream.GetMaxNonStreamedSize())
    {
        stream.ReadReleaseData();
        return size == 0 ? nullptr : stream.GetReadDataPointer(size, 4);
    }
    stream.ReadReleaseData();
    scratch.resize(size);
    stream.ReadStreamingData(scratch.data(), size);
    return scratch.data();
}

namespace
{
constexpr uint32_t kLargestStackPacking = 1999;

void PackRanges(uint8_t* block, const GfxBufferRange* ranges, uint32_t count)
{
    uint8_t* bytes = block + count * 8;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t pair[2] = {ranges[i].offset, ranges[i].size};
        std::memcpy(block + i * 8, pair, 8);
        std::memcpy(bytes, ranges[i].source, ranges[i].size);
        bytes += ranges[i].size;
    }
}
} // namespace

void WriteBufferRanges(ThreadedStreamBuffer& stream, const GfxBufferRange* ranges, uint32_t count, bool byPointer)
{
    if (count == 0)
        return;
    if (byPointer)
    {
        WriteBufferData(stream, ranges, count * sizeof(GfxBufferRange), true);
        return;
    }
    uint32_t total = count * 8;
    for (uint32_t i = 0; i < count; ++i)
        total += ranges[i].size;
    U64::Write(stream, total);
    if (total <= kLargestStackPacking)
    {
        uint8_t block[kLargestStackPacking];
        PackRanges(block, ranges, count);
        WriteBufferData(stream, block, total, false);
        return;
    }
    uint8_t* block = static_cast<uint8_t*>(VX_MALLOC(kMemTempAlloc, total));
    PackRanges(block, ranges, count);
    WriteBufferData(stream, block, total, false);
    VX_FREE(kMemTempAlloc, block);
}

const GfxBufferRange* ReadBufferRanges(ThreadedStreamBuffer& stream, uint32_t count, bool byPointer, std::vector<uint8_t>& scratch,
                                       std::vector<GfxBufferRange>& records)
{
    if (count == 0)
        return nullptr;
    if (byPointer)
        return static_cast<const GfxBufferRange*>(ReadBufferData(stream, count * sizeof(GfxBufferRange), true, scratch));
    uint32_t total = uint32_t(U64::Read(stream));
    const uint8_t* block = static_cast<const uint8_t*>(ReadBufferData(stream, total, false, scratch));
    const uint8_t* bytes = block + count * 8;
    records.resize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t pair[2];
        std::memcpy(pair, block + i * 8, 8);
        records[i] = {pair[0], pair[1], bytes};
        bytes += pair[1];
    }
    return records.data();
}

void WritePluginEventData(ThreadedStreamBuffer& stream, const void* data, uint64_t size)
{
    if (size == 0)
        Ptr::Write(stream, data);
    else
        WriteBytes(stream, data, uint32_t(size));
}

const void* ReadPluginEventData(ThreadedStreamBuffer& stream, uint64_t size)
{
    return size == 0 ? Ptr::Read(stream) : ReadBytes(stream, uint32_t(size));
}
} // namespace gfxcmd
