#pragma once
// The compiled variants of one stage of a pass. A ShaderLabSubProgram is one variant: its
// keywords, code and parameters, and the device's GPU program, made the first time the
// variant is chosen. A ShaderLabProgram picks the variant that best matches the keywords
// asked for, remembers the choice, and never again offers keyword sets whose programs failed.
#include <atomic>
#include <cstdint>
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParamTable.h"
#include "Runtime/Shaders/Base/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLab/ConstantBufferLayout.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

class Shader;
struct SerializedProgram;
struct SerializedSubProgram;
class SortedIntVector;

class ShaderLabSubProgram
{
public:
    // The variant of a stored sub-program for this device, or null when it is not for it.
    static ShaderLabSubProgram* CreateFromSerialized(const SerializedSubProgram& record, SortedIntVector* propertyList, const Shader* shader);
    ~ShaderLabSubProgram();

    // Makes the device's program when there is none; true when it exists and is usable.
    bool EnsureGpuProgram();
    void DestroyGpuProgram();

    GpuProgram* GetGpuProgram() const { return m_GpuProgram.load(std::memory_order_acquire); }
    bool HasValidGpuProgram() const;
    const ShaderKeywordSet& GetKeywordSet() const { return m_KeywordSet; }
    int32_t GetProgramType() const { return m_ProgramType; }
    const GpuProgramParamTable& GetParameters() const { return m_Parameters; }
    int32_t GetVertexChannelMask() const { return m_VertexChannelMask; }
    const int32_t* GetVertexInputMap() const { return m_VertexInputMap; }
    const dynamic_array<uint8_t>& GetCode() const { return m_Code; }
    // Where this variant binds the shader's analysed items (the layout analysis fills it).
    SubProgramLayoutSlots& GetLayoutSlots() { return m_LayoutSlots; }

    // Use CreateFromSerialized.
    ShaderLabSubProgram(const SerializedSubProgram& record, SortedIntVector* propertyList, const char* shaderName);

private:
    GpuProgramParamTable m_Parameters;
    int32_t m_VertexChannelMask = -1;
    std::atomic<GpuProgram*> m_GpuProgram{nullptr};
    int32_t m_VertexInputMap[kGpuProgramVertexChannelCount];
    ShaderKeywordSet m_KeywordSet;
    int32_t m_ProgramType = 0;
    dynamic_array<uint8_t> m_Code{kMemShader};
    core::string m_ShaderName{kMemString};
    SortedIntVector* m_PropertyList = nullptr;
    SubProgramLayoutSlots m_LayoutSlots;
};

// Keyword set -> variant: open addressing over buckets that cache the set's hash.
class ShaderVariantCache
{
public:
    ShaderVariantCache() { Clear(); }
    ShaderLabSubProgram* Find(const ShaderKeywordSet& set) const;
    void Insert(const ShaderKeywordSet& set, ShaderLabSubProgram* variant);
    void Erase(const ShaderKeywordSet& set);
    // Back to 32 empty buckets.
    void Clear();
    size_t size() const { return m_Used; }
    size_t bucket_count() const { return m_Buckets.size(); }

    static uint32_t Hash(const ShaderKeywordSet& set);

private:
    struct Bucket
    {
        ShaderKeywordSet set;
        uint32_t hash;
        ShaderLabSubProgram* variant;
    };
    size_t Slot(const ShaderKeywordSet& set, uint32_t hash) const;
    void Rehash(size_t bucketCount);

    dynamic_array<Bucket> m_Buckets{kMemShader};
    size_t m_Used = 0;
    size_t m_Deleted = 0;
};

// What FindVariant reports besides its answer.
enum ShaderVariantStatus : int32_t
{
    kShaderVariantFound = 0,
    kShaderVariantFailed = 2,
};

class alignas(64) ShaderLabProgram
{
public:
    // Every variant of the stored program that suits the device, with room for all of them.
    static ShaderLabProgram* CreateFromSerialized(const SerializedProgram& program, int32_t stage, int32_t gpuProgramID, SortedIntVector* propertyList,
                                                  const Shader* shader);
    ShaderLabProgram(int32_t stage, int32_t gpuProgramID);

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release hands every variant to the device's DestroySubProgram.
    void Release();

    // Takes the variant, or refuses (and destroys) one whose GPU program exists but failed.
    void AddVariant(ShaderLabSubProgram* variant);
    bool IsUsable() const { return m_HasVariants && !m_Variants.empty(); }
    // The best variant for the request, from the cache when it was chosen before. Status 2 and
    // null when none is left; status 2 with the variant when its GPU program failed (the keyword
    // sets involved never come back).
    ShaderLabSubProgram* FindVariant(const ShaderKeywordSet& request, ShaderKeywordSet* resolved, int32_t& status, bool failVariantKeywords = true);
    // The highest score, the first of equals: keywords asked for that it has, less 16 for each
    // it has that were not asked for. Failed keyword sets are skipped.
    ShaderLabSubProgram* FindBestVariant(const ShaderKeywordSet& request) const;
    void AddFailedKeywordSet(const ShaderKeywordSet& set);
    bool IsFailedKeywordSet(const ShaderKeywordSet& set) const;
    bool HasVariantWithFailedKeywords(const dynamic_array<ShaderKeywordSet>& sets) const;
    void RemoveVariantsWithKeywords(const dynamic_array<ShaderKeywordSet>& sets);

    const dynamic_array<ShaderLabSubProgram*>& GetVariants() const { return m_Variants; }
    const dynamic_array<ShaderKeywordSet>& GetFailedKeywordSets() const { return m_FailedKeywordSets; }
    const ShaderVariantCache& GetCache() const { return m_Cache; }
    int32_t GetStage() const { return m_Stage; }
    int32_t GetGpuProgramID() const { return m_GpuProgramID; }
    bool HasShadowVariant() const { return m_HasShadowVariant; }

    // Only through Release.
    ~ShaderLabProgram();

private:
    void UpdateShadowVariantFlag();

    std::atomic<int32_t> m_RefCount{1};
    dynamic_array<ShaderLabSubProgram*> m_Variants{kMemShader};
    dynamic_array<ShaderKeywordSet> m_VariantKeywordSets{kMemShader};
    ShaderVariantCache m_Cache;
    dynamic_array<ShaderKeywordSet> m_FailedKeywordSets{kMemShader};
    mutable ReadWriteSpinLock m_FailedLock;
    int32_t m_GpuProgramID = -1;
    int32_t m_Stage = 0;
    bool m_HasVariants = false;
    bool m_HasShadowVariant = false;
};
