#include "Runtime/GfxDevice/ShaderCompilerExtPlugin.h"
#include <bit>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/LazyStatic.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

Slot<int32_t(const char*)> gShaderKeywordIndex("ShaderKeywordIndex");

namespace
{
LazyStaticObject<VexalShaderCompilerExtPluginConfigure> s_Configure(kMemShader, "Shaders", "ShaderCompilerExtPluginConfigure", 0, 16);
LazyStaticObject<std::vector<ShaderCompilerExtEntry>> s_Entries(kMemShader, "Shaders", "ShaderCompilerExtEntries", 0);

// Both exist from start-up on; their lazy statics free them at shut-down.
RuntimeInitCleanupNode s_ShaderCompilerExtNode;
void CreateShaderCompilerExt(void*)
{
    s_Configure.Get();
    s_Entries.Get();
}

bool AnyEntry(int32_t programKind, uint32_t ShaderCompilerExtEntry::*mask)
{
    const uint32_t bit = 1u << (uint32_t(programKind) % 32);
    for (const ShaderCompilerExtEntry& e : GetShaderCompilerExtEntries())
        if ((e.*mask & bit) != 0)
            return true;
    return false;
}
} // namespace

void VexalShaderCompilerExtPluginConfigure::ReserveKeyword(const char* name)
{
    if (name == nullptr)
        return;
    auto index = gShaderKeywordIndex.Get();
    if (index == nullptr)
        return;
    const int32_t found = index(name);
    if (found < 0 || found > 255)
        return; // a name past the registry's limit is no keyword
    const uint32_t i = uint32_t(found);
    m_Reserved[i / 64] |= uint64_t(1) << (i % 64);
}

VexalShaderCompilerExtPluginConfigure& GetShaderCompilerExtPluginConfigure() { return *s_Configure; }
std::vector<ShaderCompilerExtEntry>& GetShaderCompilerExtEntries() { return *s_Entries; }

bool UsesReservedKeyword(const uint64_t keywordSet[4])
{
    const uint64_t* reserved = GetShaderCompilerExtPluginConfigure().GetReservedKeywords();
    // Bit-sliced count of the shared bits over the four words; only "any" matters.
    uint64_t ones = 0, twos = 0, fours = 0;
    for (int w = 0; w < 4; ++w)
    {
        const uint64_t v = keywordSet[w] & reserved[w];
        const uint64_t carry1 = ones & v;
        ones ^= v;
        const uint64_t carry2 = twos & carry1;
        twos ^= carry1;
        fours |= carry2;
    }
    const int count = std::popcount(ones) + 2 * std::popcount(twos) + 4 * std::popcount(fours);
    return count != 0;
}

bool AnyEntryInFirstMask(int32_t programKind) { return AnyEntry(programKind, &ShaderCompilerExtEntry::firstMask); }
bool AnyEntryInSecondMask(int32_t programKind) { return AnyEntry(programKind, &ShaderCompilerExtEntry::secondMask); }

REGISTER_RUNTIME_INIT_CLEANUP(s_ShaderCompilerExtNode, &CreateShaderCompilerExt, nullptr, 0, nullptr);
