#include "Runtime/Shaders/Base/ShaderKeywords.h"
#include <algorithm>
#include <cstring>
#include <map>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/ShaderTags.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Utilities/Word.h"

namespace
{
struct ByteWiseLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

struct KeywordEntry
{
    int32_t index;
    int32_t type;
};

typedef std::map<const char*, KeywordEntry, ByteWiseLess> KeywordMap;

const struct
{
    const char* name;
    int32_t type;
} kBuiltinKeywords[kBuiltinShaderKeywordCount] = {
    {"SPOT", 2},
    {"DIRECTIONAL", 2},
    {"DIRECTIONAL_COOKIE", 2},
    {"POINT", 2},
    {"POINT_COOKIE", 2},
    {"SHADOWS_DEPTH", 2},
    {"SHADOWS_SCREEN", 2},
    {"SHADOWS_CUBE", 2},
    {"SHADOWS_SOFT", 2},
    {"SHADOWS_SPLIT_SPHERES", 2},
    {"SHADOWS_SINGLE_CASCADE", 2},
    {"LIGHTMAP_ON", 10},
    {"DIRLIGHTMAP_COMBINED", 10},
    {"DYNAMICLIGHTMAP_ON", 10},
    {"LIGHTMAP_SHADOW_MIXING", 10},
    {"SHADOWS_SHADOWMASK", 10},
    {"LIGHTPROBE_SH", 2},
    {"FOG_LINEAR", 10},
    {"FOG_EXP", 10},
    {"FOG_EXP2", 10},
    {"_EMISSION", 2},
    {"VERTEXLIGHT_ON", 2},
    {"SOFTPARTICLES_ON", 2},
    {"VEXAL_HDR_ON", 2},
    {"LOD_FADE_CROSSFADE", 2},
    {"INSTANCING_ON", 10},
    {"PROCEDURAL_INSTANCING_ON", 10},
    {"VEXAL_SINGLE_PASS_STEREO", 10},
    {"ETC1_EXTERNAL_ALPHA", 2},
    {"STEREO_INSTANCING_ON", 10},
    {"STEREO_MULTIVIEW_ON", 10},
    {"STEREO_CUBEMAP_RENDER_ON", 10},
    {"EDITOR_VISUALIZATION", 2},
};

ReadWriteSpinLock gLock;
KeywordMap* gRegistry = nullptr;

// Called with no side of the lock held.
void ReportOverflow(const char* name)
{
    core::string text = Format(
        "Maximum number (%i) of shader keywords exceeded, keyword %s will be ignored.\n"
        "You will have to delete some shaders or make them use less keywords.\n"
        "Keywords used in project now:",
        kMaxShaderKeywords, name);
    {
        ReadWriteSpinLock::AutoReadLock lock(gLock);
        for (const auto& entry : *gRegistry)
        {
            text += " ";
            text += entry.first;
        }
    }
    LogMessageOnce(text.c_str(), kLogModeScriptError, 0);
}
} // namespace

namespace ShaderKeywordRegistry
{
void Initialize()
{
    if (gRegistry != nullptr)
        return;
    gRegistry = VX_NEW(KeywordMap, kMemShader);
    for (int i = 0; i < kBuiltinShaderKeywordCount; ++i)
        if (Register(kBuiltinKeywords[i].name, kBuiltinKeywords[i].type) != i)
            ErrorString("A built-in shader keyword did not get its fixed index.");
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

int Register(const char* name, int type)
{
    bool full;
    {
        ReadWriteSpinLock::AutoReadLock lock(gLock);
        auto found = gRegistry->find(name);
        if (found != gRegistry->end())
        {
            if (!(type == KeywordTypeEngine && found->second.type == KeywordTypeUser))
                return found->second.index;
        }
        full = found == gRegistry->end() && gRegistry->size() >= size_t(kMaxShaderKeywords);
    }
    if (full)
    {
        ReportOverflow(name);
        return kShaderKeywordIgnored;
    }

    const size_t size = std::strlen(name) + 1;
    char* copy = static_cast<char*>(VX_MALLOC_ALIGNED(kMemShader, size, 16));
    std::memcpy(copy, name, size);
    int index;
    {
        ReadWriteSpinLock::AutoWriteLock lock(gLock);
        auto found = gRegistry->find(copy);
        if (found != gRegistry->end())
        {
            VX_FREE(kMemShader, copy);
            if (type == KeywordTypeEngine && found->second.type == KeywordTypeUser)
                found->second.type = KeywordTypeEngine;
            return found->second.index;
        }
        full = gRegistry->size() >= size_t(kMaxShaderKeywords);
        if (!full)
        {
            index = int(gRegistry->size());
            gRegistry->emplace(copy, KeywordEntry{index, type == KeywordTypeRequestUser ? KeywordTypeUser : type});
        }
    }
    if (full)
    {
        VX_FREE(kMemShader, copy);
        ReportOverflow(name);
        return kShaderKeywordIgnored;
    }
    return index;
}

const char* GetName(int index)
{
    ReadWriteSpinLock::AutoReadLock lock(gLock);
    if (gRegistry != nullptr)
        for (const auto& entry : *gRegistry)
            if (entry.second.index == index)
                return entry.first;
    return "";
}

int GetType(const char* name)
{
    ReadWriteSpinLock::AutoReadLock lock(gLock);
    auto found = gRegistry->find(name);
    return found == gRegistry->end() ? 0 : found->second.type;
}
} // namespace ShaderKeywordRegistry

void ShaderKeywordSet::SetFromString(const core::string& text, ShaderKeywordSet& set)
{
    set.Clear();
    const size_t length = text.size();
    constexpr size_t kStackBytes = 1999;
    char stack[kStackBytes];
    char* scratch = length + 1 <= kStackBytes ? stack : static_cast<char*>(VX_MALLOC(kMemTempAlloc, length + 1));
    const char* chars = text.c_str();
    size_t start = 0;
    while (start < length)
    {
        size_t end = start;
        while (end < length && chars[end] != ' ')
            ++end;
        if (end > start)
        {
            std::memcpy(scratch, chars + start, end - start);
            scratch[end - start] = '\0';
            set.Enable(ShaderKeywordRegistry::RegisterUserKeyword(scratch));
        }
        start = end + 1;
    }
    if (scratch != stack)
        VX_FREE(kMemTempAlloc, scratch);
}

void ShaderKeywordSet::GetNames(const ShaderKeywordSet& set, std::vector<core::string>& names)
{
    names.clear();
    names.reserve(size_t(set.Count()));
    for (int i = 0; i < kMaxShaderKeywords; ++i)
        if (set.IsEnabled(i))
            names.emplace_back(ShaderKeywordRegistry::GetName(i));
    std::sort(names.begin(), names.end());
}

void ShaderKeywordSet::ToString(const ShaderKeywordSet& set, core::string& text)
{
    std::vector<core::string> names;
    GetNames(set, names);
    JoinWithSpaces(names, text);
}

void JoinSortedKeywordNames(const std::vector<core::string>& names, core::string& text)
{
    std::vector<core::string> sorted(names);
    std::sort(sorted.begin(), sorted.end());
    JoinWithSpaces(sorted, text);
}

void JoinWithSpaces(const std::vector<core::string>& names, core::string& text)
{
    size_t total = 0;
    for (const core::string& name : names)
        total += name.size();
    if (!names.empty())
        total += names.size() - 1;
    text.clear();
    text.reserve(total);
    for (const core::string& name : names)
    {
        if (!text.empty())
            text += " ";
        text += name;
    }
}

namespace
{
RuntimeInitCleanupNode gShaderNamesNode;
// The shader system's start-up: keywords, then tags; shut-down in the other order.
void InitializeShaderNames(void*)
{
    ShaderKeywordRegistry::Initialize();
    ShaderTagRegistry::Initialize();
}
void CleanupShaderNames(void*)
{
    ShaderTagRegistry::Cleanup();
    ShaderKeywordRegistry::Cleanup();
}
} // namespace
REGISTER_RUNTIME_INIT_CLEANUP(gShaderNamesNode, InitializeShaderNames, CleanupShaderNames, 0, nullptr);
