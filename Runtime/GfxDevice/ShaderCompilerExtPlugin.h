#pragma once
// What native plug-ins that extend shader compilation may configure: keywords they reserve for
// themselves and two flag words. The shader code asks whether a keyword set touches a reserved
// keyword and whether an extension entry applies to a GPU program kind.
#include <cstdint>
#include <vector>
#include "Runtime/Utilities/Slot.h"

class IVexalShaderCompilerExtPluginConfigure
{
public:
    virtual ~IVexalShaderCompilerExtPluginConfigure() = default;
    virtual void ReserveKeyword(const char* name) = 0;
    virtual void SetFirstFlags(uint32_t bits) = 0;
    virtual void SetSecondFlags(uint32_t bits) = 0;
};

class VexalShaderCompilerExtPluginConfigure : public IVexalShaderCompilerExtPluginConfigure
{
public:
    void ReserveKeyword(const char* name) override;
    void SetFirstFlags(uint32_t bits) override { m_FirstFlags |= bits; }
    void SetSecondFlags(uint32_t bits) override { m_SecondFlags |= bits; }

    // Bit i of the set is bit i % 64 of word i / 64.
    const uint64_t* GetReservedKeywords() const { return m_Reserved; }
    uint32_t GetFirstFlags() const { return m_FirstFlags; }
    uint32_t GetSecondFlags() const { return m_SecondFlags; }

private:
    uint64_t m_Reserved[4] = {};
    uint32_t m_FirstFlags = 0;
    uint32_t m_SecondFlags = 0;
};

// One extension entry: 24 bytes whose last eight hold the two program-kind masks.
struct ShaderCompilerExtEntry
{
    uint8_t data[16];
    uint32_t firstMask;
    uint32_t secondMask;
};
static_assert(sizeof(ShaderCompilerExtEntry) == 24);

VexalShaderCompilerExtPluginConfigure& GetShaderCompilerExtPluginConfigure();
std::vector<ShaderCompilerExtEntry>& GetShaderCompilerExtEntries();

bool UsesReservedKeyword(const uint64_t keywordSet[4]);
bool AnyEntryInFirstMask(int32_t programKind);
bool AnyEntryInSecondMask(int32_t programKind);

// The global shader keyword registry's index of a name, created when new (negative when full);
// the shader system installs it.
extern Slot<int32_t(const char* name)> gShaderKeywordIndex;
