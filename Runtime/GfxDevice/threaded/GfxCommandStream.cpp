#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"

#include <array>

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

void WriteBytes(ThreadedStreamBuffer& stream, const void* data, uint32_t size, uint32_t alignment)
{
    if (size == 0)
        return;
    std::memcpy(stream.GetWriteDataPointer(size, alignment), data, size);
}

const void* ReadBytes(ThreadedStreamBuffer& stream, uint32_t size, uint32_t alignment)
{
    if (size == 0)
        return nullptr;
    return stream.GetReadDataPointer(size, alignment);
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
        stream.WriteStreamingData(data, size);
    stream.WriteSubmitData();
}

const void* ReadBufferData(ThreadedStreamBuffer& stream, uint32_t size, bool byPointer, std::vector<uint8_t>& scratch)
{
    if (byPointer)
        return Ptr::Read(stream);
    if (size <= stream.GetMaxNonStreamedSize())
        return size == 0 ? nullptr : stream.GetReadDataPointer(size, 4);
    scratch.resize(size);
    stream.ReadStreamingData(scratch.data(), size);
    return scratch.data();
}
} // namespace gfxcmd
