#pragma once
// The header a kit sound or channel carries as its user data: a tag naming the owner's type,
// the owner and the type's name. A kit callback trusts the owner only when the tag matches.
#include <cstdint>
#include <cstring>
#include "Runtime/Utilities/Crc32.h"

struct SoundUserData
{
    uint32_t tag;
    void* owner;
    const char* typeName;
};

template <typename T>
struct SoundUserDataGeneric
{
    static const char* GetUserDataString();
    static uint32_t GetTag()
    {
        static const uint32_t s_Tag = ComputeCrc32(GetUserDataString(), std::strlen(GetUserDataString()));
        return s_Tag;
    }
    static SoundUserData Make(T* owner) { return SoundUserData{GetTag(), owner, GetUserDataString()}; }
    // The owner when `userData` is a header of this type, else null.
    static T* Owner(void* userData)
    {
        auto* header = static_cast<SoundUserData*>(userData);
        return header && header->tag == GetTag() ? static_cast<T*>(header->owner) : nullptr;
    }
};
