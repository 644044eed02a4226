#pragma once
// The JSON document types the JSON reader and writer share, with their memory taken from
// the engine's temporary allocator. Only the forward declarations of the JSON library are
// pulled in here; the .cpp files include the library itself.
#include <cstddef>
#include <rapidjson/fwd.h>
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Serialize/StreamingInfo.h"

// The base allocator of the document pools and writer stacks.
class JSONEngineAllocator
{
public:
    static const bool kNeedFree = true;
    void* Malloc(size_t size) { return size == 0 ? nullptr : VX_MALLOC(kMemTempAlloc, size); }
    void* Realloc(void* original, size_t, size_t newSize)
    {
        if (newSize == 0)
        {
            Free(original);
            return nullptr;
        }
        return VX_REALLOC_ALIGNED(kMemTempAlloc, original, newSize, VX_DEFAULT_ALIGN);
    }
    static void Free(void* pointer)
    {
        if (pointer != nullptr)
            VX_FREE(kMemTempAlloc, pointer);
    }
};

typedef rapidjson::MemoryPoolAllocator<JSONEngineAllocator> JSONPoolAllocator;
typedef rapidjson::GenericValue<rapidjson::UTF8<char>, JSONPoolAllocator> JSONValue;
typedef rapidjson::GenericDocument<rapidjson::UTF8<char>, JSONPoolAllocator, JSONEngineAllocator> JSONDocument;

// A side-file location as a JSON object of its three fields.
template <class JSONTransfer>
void TransferStreamingInfoMembers(JSONTransfer& transfer, StreamingInfo& record)
{
    transfer.Transfer(record.offset, "offset");
    transfer.Transfer(record.size, "size");
    transfer.Transfer(record.path, "path");
}

// How the JSON back ends move a T: as every back end does, except for the types whose JSON
// form differs from their stored form.
template <class T, class Enable = void>
struct JSONTraits : SerializeTraits<T>
{
};

// Four byte members in JSON, not one packed word (also the keys of the older gradient form).
template <>
struct JSONTraits<ColorRGBA32>
{
    static const char* GetTypeString(const void* = nullptr) { return "ColorRGBA"; }
    template <class JSONTransfer>
    static void Transfer(ColorRGBA32& c, JSONTransfer& transfer)
    {
        transfer.Transfer(c.r, "r");
        transfer.Transfer(c.g, "g");
        transfer.Transfer(c.b, "b");
        transfer.Transfer(c.a, "a");
    }
};
