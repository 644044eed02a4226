#include "Runtime/Shaders/Base/ShaderTags.h"
#include <cstring>
#include <map>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

ShaderTag gLightModeTags[kLightModeCount] = {};

namespace
{
unsigned char FoldCase(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Byte order after folding ASCII capitals; a name that ends first is smaller.
struct CaseFoldedLess
{
    bool operator()(const char* a, const char* b) const
    {
        for (;; ++a, ++b)
        {
            const unsigned char x = FoldCase(static_cast<unsigned char>(*a));
            const unsigned char y = FoldCase(static_cast<unsigned char>(*b));
            if (x != y || x == 0)
                return x < y;
        }
    }
};

typedef std::map<const char*, ShaderTag, CaseFoldedLess> TagMap;

ReadWriteSpinLock gLock;
TagMap* gRegistry = nullptr;

const char* const kBuiltinTagNames[] = {
#define BUILTIN_SHADER_TAG(constant, name) name,
#include "Runtime/Shaders/Base/BuiltinShaderNames.def"
};
const char* const kLightModeNames[] = {
#define BUILTIN_LIGHT_MODE(constant, name) name,
#include "Runtime/Shaders/Base/BuiltinShaderNames.def"
};
} // namespace

namespace ShaderTagRegistry
{
void Initialize()
{
    if (gRegistry != nullptr)
        return;
    gRegistry = VX_NEW(TagMap, kMemShader);
    for (int i = 0; i < kBuiltinShaderTagCount; ++i)
        if (Intern(kBuiltinTagNames[i]) != i)
            ErrorString("A built-in shader tag did not get its fixed id.");
    for (int i = 0; i < kLightModeCount; ++i)
        gLightModeTags[i] = Intern(kLightModeNames[i]);
}

void Cleanup()
{
    if (gRegistry == nullptr)
        return;
    for (const auto& entry : *gRegistry)
        VX_FREE(kMemShader, const_cast<char*>(entry.first));
    VX_DELETE(gRegistry, kMemShader);
    gRegistry = nullptr;
}

ShaderTag Intern(const core::string& name) { return Intern(name.c_str()); }

ShaderTag Intern(const char* name)
{
    if (name[0] == '\0' || gRegistry == nullptr)
        return 0;
    {
        ReadWriteSpinLock::AutoReadLock lock(gLock);
        auto found = gRegistry->find(name);
        if (found != gRegistry->end())
            return found->second;
    }
    const size_t size = std::strlen(name) + 1;
    char* copy = static_cast<char*>(VX_MALLOC(kMemShader, size));
    std::memcpy(copy, name, size);

    ReadWriteSpinLock::AutoWriteLock lock(gLock);
    auto [entry, inserted] = gRegistry->emplace(copy, ShaderTag(gRegistry->size()));
    if (!inserted)
        VX_FREE(kMemShader, copy);
    return entry->second;
}

core::string GetName(ShaderTag tag)
{
    if (tag == 0)
        return core::string();
    ReadWriteSpinLock::AutoReadLock lock(gLock);
    if (gRegistry != nullptr)
        for (const auto& entry : *gRegistry)
            if (entry.second == tag)
                return core::string(entry.first);
    return core::string("<unknown tag>");
}
} // namespace ShaderTagRegistry

LightMode GetLightModeFromTagValue(ShaderTag value)
{
    for (int i = 0; i < kLightModeCount; ++i)
        if (gLightModeTags[i] == value)
            return LightMode(i);
    return kLightModeNeverExecuted;
}
