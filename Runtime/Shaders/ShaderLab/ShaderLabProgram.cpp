#include "Runtime/Shaders/ShaderLab/ShaderLabProgram.h"
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderCompilerExtPlugin.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/GfxDeviceRenderer.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLab/SerializedSubProgram.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/SubProgramData.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Utilities/XXHash.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char* ShaderNameOf(const Shader* shader)
{
    if (shader == nullptr)
        return "<unknown shader>";
    const char* name = shader->GetName();
    return name != nullptr && name[0] != '\0' ? name : "<unknown shader>";
}

bool IsNullDevice()
{
    GfxDevice* device = GetUncheckedRealGfxDevice();
    return device == nullptr || device->GetRenderer() == kGfxRendererNull;
}

bool IsUsableProgramType(int32_t type) { return IsNullDevice() || !ShouldSkipGpuProgramType(type); }

// The stereo and per-draw buffers the device fills itself, and the size it fills.
struct StereoBuffer
{
    const char* name;
    int32_t size;
    const char* mismatch; // the warning for a buffer of another size; null: not checked
};
const StereoBuffer kStereoBuffers[] = {
    {"VexalStereoGlobals", 1088, "Expected size of VexalStereoGlobals constant buffer is %i, but found %i in shader '%s'. Stereo rendering may not work."},
    {"VexalStereoGlobals_LeftRight", 1088, nullptr},
    {"VexalStereoEyeIndex", 16, "Expected size of VexalStereoEyeIndex constant buffer is %i, but found %i in shader '%s'. Stereo rendering may not work."},
    {"VexalEyeIndex_Left", 16, nullptr},
    {"VexalEyeIndex_Right", 16, nullptr},
    {"VexalStereoEyeIndices", 32, "Expected size of VexalStereoEyeIndices constant buffer is %i, but found %i in shader '%s'. Stereo rendering may not work."},
    {"VexalStereoEyeIndices_LeftRight", 32, nullptr},
    {"VexalDrawCallInfo", 16, "Expected size of VexalDrawCallInfo constant buffer is %i, but found %i in shader '%s'. Stereo rendering may not work."},
};

int32_t BufferKindOf(const ShaderLab::ConstantBuffer& cb, int32_t size, const char* shaderName)
{
    const bool instancing = std::strncmp(cb.m_Name.c_str(), "VexalInstancing", 15) == 0;
    const int32_t renderer = GetRealGfxDevice().GetRenderer();
    if (renderer != 2 && renderer != 13 && renderer != kGfxRendererMetal)
        return instancing ? kConstantBufferInstancing : kConstantBufferOrdinary;
    if (instancing)
        return kConstantBufferInstancing;
    for (const StereoBuffer& stereo : kStereoBuffers)
        if (stereo.mismatch != nullptr && cb.m_Name == stereo.name)
        {
            if (size == stereo.size)
                return kConstantBufferStereo;
            WarningString(Format(stereo.mismatch, stereo.size, size, shaderName).c_str());
            return kConstantBufferOrdinary;
        }
    return kConstantBufferOrdinary;
}

void DestroySubProgramNow(void* subProgram) { VX_DELETE(static_cast<ShaderLabSubProgram*>(subProgram), kMemShader); }

RuntimeInitCleanupNode gSubProgramServiceNode;
} // namespace
REGISTER_RUNTIME_INIT_CLEANUP(
    gSubProgramServiceNode, [](void*) { gDestroyShaderSubProgram.Install(&DestroySubProgramNow); },
    [](void*) { gDestroyShaderSubProgram.Uninstall(&DestroySubProgramNow); }, 1, nullptr);

// ---- One variant ----

ShaderLabSubProgram::ShaderLabSubProgram(const SerializedSubProgram& record, SortedIntVector* propertyList, const char* shaderName)
    : m_KeywordSet(record.m_KeywordSet), m_ProgramType(record.m_GpuProgramType), m_ShaderName(shaderName, kMemString), m_PropertyList(propertyList)
{
    m_Code.assign(record.m_Code.begin(), record.m_Code.end());
    for (int32_t& slot : m_VertexInputMap)
        slot = -1;
}

ShaderLabSubProgram::~ShaderLabSubProgram() { DestroyGpuProgram(); }

ShaderLabSubProgram* ShaderLabSubProgram::CreateFromSerialized(const SerializedSubProgram& record, SortedIntVector* propertyList, const Shader* shader)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!(record.m_ShaderHardwareTier > 2 || record.m_ShaderHardwareTier == caps.activeTier))
        return nullptr;
    if ((uint32_t(record.m_ShaderRequirements) & caps.shaderCaps) != uint32_t(record.m_ShaderRequirements))
        return nullptr;
    const char* shaderName = ShaderNameOf(shader);

    if (record.m_BlobIndex != 0xFFFFFFFFu)
    {
        if (record.m_GpuProgramType != 0 && !IsUsableProgramType(record.m_GpuProgramType))
            return nullptr;
        const uint8_t* entry = nullptr;
        uint32_t length = 0;
        if (shader != nullptr && shader->GetBlobEntry(record.m_BlobIndex, entry, length))
        {
            const int32_t type = GetSubProgramDataType(entry, length);
            if (type == 0 || !IsUsableProgramType(type))
                return nullptr;
            SerializedSubProgram* parsed = VX_NEW(SerializedSubProgram, kMemShader);
            ShaderLabSubProgram* result = nullptr;
            const bool ok = ParseSubProgramData(entry, length, *parsed);
            if (ok)
                result = CreateFromSerialized(*parsed, propertyList, shader);
            VX_DELETE(parsed, kMemShader);
            if (ok)
                return result;
            WarningString(Format("Failed to load GpuProgram from binary shader data in '%s'.", shaderName).c_str());
        }
        else if (!IsNullDevice())
            WarningString(Format("Failed to find expected binary shader data in '%s'.", shaderName).c_str());
    }

    if (!IsUsableProgramType(record.m_GpuProgramType))
        return nullptr;
    ShaderLabSubProgram* sub = VX_NEW(ShaderLabSubProgram, kMemShader, record, propertyList, shaderName);
    const int32_t renderer = IsNullDevice() ? kGfxRendererNull : GetRealGfxDevice().GetRenderer();
    if (renderer == 13 && !sub->EnsureGpuProgram())
    {
        VX_DELETE(sub, kMemShader);
        return nullptr;
    }

    const dynamic_array<ShaderBindChannel>& channels = record.m_Channels.m_Channels;
    if (sub->m_ProgramType >= 23 && sub->m_ProgramType <= 25)
    {
        // Inputs start at 13; older data numbered them from 0.
        int32_t minimum = 13;
        for (const ShaderBindChannel& c : channels)
            if (c.target < minimum)
            {
                WarningString(Format("Encountered vertex attr %d (expecting minimum to be %d). Assuming old AssetBundle and renumbering shader input bindings.",
                                     int(c.target), 13)
                                  .c_str());
                minimum = c.target;
            }
        for (const ShaderBindChannel& c : channels)
            if (c.source != -1 && c.source >= 0 && c.source < kGpuProgramVertexChannelCount && c.target - minimum >= 0 && c.target - minimum < 16)
                sub->m_VertexInputMap[c.source] = c.target - minimum;
    }
    if (sub->m_VertexChannelMask == -1)
    {
        if (renderer == 2 || renderer == 14 || renderer == 18 || renderer == 23)
        {
            int32_t mask = 0;
            for (const ShaderBindChannel& c : channels)
                if (c.target != -1 && c.source >= 0 && c.source < 32)
                    mask |= int32_t(1u << c.source);
            sub->m_VertexChannelMask = mask;
        }
        else
            sub->m_VertexChannelMask = record.m_Channels.m_SourceMap;
    }

    GpuProgramParamTable& table = sub->m_Parameters;
    for (const ShaderLab::VectorParameter& v : record.m_VectorParams)
        AddVectorParam(table, v.m_Name.c_str(), v.m_Index, v.m_ArraySize, v.m_Type, v.m_Dim, -1, -1, propertyList);
    for (const ShaderLab::MatrixParameter& m : record.m_MatrixParams)
        AddSerializedMatrixParam(table, m.m_Name.c_str(), m.m_Index, m.m_ArraySize, m.m_Type, m.m_RowCount, -1, -1, propertyList);
    for (size_t c = 0; c < record.m_ConstantBuffers.size(); ++c)
    {
        const ShaderLab::ConstantBuffer& stored = record.m_ConstantBuffers[c];
        ::ConstantBuffer& cb = table.constantBuffers.emplace_back();
        cb.nameId = ResolveFastPropertyName(stored.m_Name.c_str()).index;
        cb.size = (stored.m_Size + 15) & ~15;
        for (const ShaderLab::BufferBinding& binding : record.m_ConstantBufferBindings)
            if (binding.m_Name == stored.m_Name)
            {
                cb.binding = binding.m_Index;
                break;
            }
        cb.kind = BufferKindOf(stored, stored.m_Size, shaderName);
        // Through the device the main thread owns: behind a threaded client the real one is the
        // render thread's.
        GetGfxDevice().UpdateConstantBuffer(MakeConstantBufferKey(uint32_t(cb.nameId), uint32_t(cb.size)), nullptr, 0);
        const int32_t bufferIndex = int32_t(c);
        for (const ShaderLab::VectorParameter& v : stored.m_VectorParams)
            AddVectorParam(table, v.m_Name.c_str(), v.m_Index, v.m_ArraySize, v.m_Type, v.m_Dim, bufferIndex, -1, propertyList);
        for (const ShaderLab::MatrixParameter& m : stored.m_MatrixParams)
            AddSerializedMatrixParam(table, m.m_Name.c_str(), m.m_Index, m.m_ArraySize, m.m_Type, m.m_RowCount, bufferIndex, -1, propertyList);
        for (size_t s = 0; s < stored.m_StructParams.size(); ++s)
        {
            const ShaderLab::StructParameter& storedStruct = stored.m_StructParams[s];
            ::StructParameter& sp = table.constantBuffers[c].structs.emplace_back();
            sp.nameId = ResolveFastPropertyName(storedStruct.m_Name.c_str()).index;
            sp.index = storedStruct.m_Index;
            sp.arraySize = storedStruct.m_ArraySize;
            sp.structSize = storedStruct.m_StructSize;
            for (const ShaderLab::VectorParameter& v : storedStruct.m_VectorMembers)
                AddVectorParam(table, v.m_Name.c_str(), v.m_Index, v.m_ArraySize, v.m_Type, v.m_Dim, bufferIndex, int32_t(s), propertyList);
            for (const ShaderLab::MatrixParameter& m : storedStruct.m_MatrixMembers)
                AddSerializedMatrixParam(table, m.m_Name.c_str(), m.m_Index, m.m_ArraySize, m.m_Type, m.m_RowCount, bufferIndex, int32_t(s), propertyList);
        }
    }
    const int32_t instanceID = shader != nullptr ? shader->GetInstanceID() : 0;
    for (const ShaderLab::TextureParameter& t : record.m_TextureParams)
        AddTextureParam(table, t.m_Name.c_str(), t.m_Index, t.m_SamplerIndex, t.m_MultiSampled, t.m_Dim, propertyList);
    if (caps.maxTexUnits < int32_t(record.m_TextureParams.size()))
    {
        LogMessageOnce(Format("Shader '%s' uses %d texture parameters, more than the %d supported by the current graphics device.", shaderName,
                              int(record.m_TextureParams.size()), caps.maxTexUnits)
                           .c_str(),
                       kLogModeWarning, instanceID);
        VX_DELETE(sub, kMemShader);
        return nullptr;
    }
    for (const ShaderLab::UAVParameter& u : record.m_UAVParams)
        AddUAVParam(table, u.m_Name.c_str(), u.m_Index, u.m_OriginalIndex, propertyList);
    if (caps.maxRandomWriteTargetCount < int32_t(record.m_UAVParams.size()))
    {
        LogMessageOnce(Format("Shader '%s' uses %d random write textures, more than the %d supported by the current graphics device.", shaderName,
                              int(record.m_UAVParams.size()), caps.maxRandomWriteTargetCount)
                           .c_str(),
                       kLogModeWarning, instanceID);
        VX_DELETE(sub, kMemShader);
        return nullptr;
    }
    for (const ShaderLab::SamplerParameter& s : record.m_Samplers)
        table.samplers.push_back(::SamplerParameter{s.bindPoint, s.sampler});
    for (const ShaderLab::BufferBinding& b : record.m_BufferParams)
        AddBufferParam(table, b.m_Name.c_str(), b.m_Index, propertyList, -1, -1);
    FinalizeParameterTable(table);
    return sub;
}

bool ShaderLabSubProgram::HasValidGpuProgram() const
{
    GpuProgram* program = GetGpuProgram();
    return program != nullptr && program->IsSupported();
}

bool ShaderLabSubProgram::EnsureGpuProgram()
{
    if (GetGpuProgram() != nullptr)
        return HasValidGpuProgram();
    // The engine's device: with a render thread the client hands creation to the thread that
    // owns the real device.
    GfxDevice& device = GetGfxDevice();
    GpuProgramCreateInfo info;
    SortedIntVector reported;
    info.usedPropertyNames = &reported;
    info.name = m_ShaderName.c_str();
    info.channelMask = m_VertexChannelMask;
    std::memcpy(info.channelBindings, m_VertexInputMap, sizeof(m_VertexInputMap));
    info.serializedParameters = m_Parameters;
    std::memcpy(info.requirements, m_KeywordSet.words, sizeof(m_KeywordSet.words));
    info.hasCompilerPlugin = AnyEntryInFirstMask(m_ProgramType) ? 1 : 0;
    info.code = m_Code.data();
    info.codeSize = m_Code.size();
    core::string source(kMemTempAlloc);
    source.assign(reinterpret_cast<const char*>(m_Code.data()), m_Code.size());
    GpuProgram* program = device.CreateGpuProgram(m_ProgramType, m_Code.empty() ? nullptr : source.c_str(), &info);
    if (program == nullptr)
        return false;
    if (program->IsSupported())
    {
        device.SetGpuProgramName(program, m_ShaderName.c_str());
        std::memcpy(program->channelBindings, m_VertexInputMap, sizeof(m_VertexInputMap));
    }
    GpuProgram* expected = nullptr;
    if (!m_GpuProgram.compare_exchange_strong(expected, program, std::memory_order_acq_rel))
    {
        device.DestroyGpuProgram(program); // another thread made it first
        return HasValidGpuProgram();
    }
    if (m_PropertyList != nullptr)
        for (int id : reported)
            m_PropertyList->Insert(id);
    if (info.parameters != nullptr)
        m_Parameters = *info.parameters;
    if (info.channelMask != -1)
        m_VertexChannelMask = info.channelMask;
    m_Code.clear_dealloc();
    m_ShaderName.clear();
    m_ShaderName.shrink_to_fit();
    return program->IsSupported();
}

void ShaderLabSubProgram::DestroyGpuProgram()
{
    GpuProgram* program = m_GpuProgram.exchange(nullptr, std::memory_order_acq_rel);
    if (program != nullptr)
        GetGfxDevice().DestroyGpuProgram(program);
}

// ---- The variant cache ----

uint32_t ShaderVariantCache::Hash(const ShaderKeywordSet& set) { return ComputeXXHash32(set.words, sizeof(set.words), 0x8f37154bu); }

namespace
{
// The key no set can be looked up under: every bit set.
ShaderKeywordSet EmptyKey()
{
    ShaderKeywordSet set;
    for (uint64_t& w : set.words)
        w = ~uint64_t(0);
    return set;
}
const ShaderKeywordSet kEmptyKey = EmptyKey();
constexpr size_t kMinimumBuckets = 32;
} // namespace

void ShaderVariantCache::Clear()
{
    m_Buckets.clear_dealloc();
    m_Buckets.resize_filled(kMinimumBuckets, Bucket{kEmptyKey, 0, nullptr});
    m_Used = 0;
    m_Deleted = 0;
}

size_t ShaderVariantCache::Slot(const ShaderKeywordSet& set, uint32_t hash) const
{
    // Quadratic probing over a power-of-two table; a deleted bucket keeps a null variant.
    const size_t mask = m_Buckets.size() - 1;
    size_t i = hash & mask;
    size_t firstDeleted = size_t(-1);
    for (size_t step = 1;; ++step)
    {
        const Bucket& b = m_Buckets[i];
        if (b.set == kEmptyKey)
            return firstDeleted != size_t(-1) ? firstDeleted : i;
        if (b.variant == nullptr)
        {
            if (firstDeleted == size_t(-1))
                firstDeleted = i;
        }
        else if (b.hash == hash && b.set == set)
            return i;
        i = (i + step) & mask;
    }
}

ShaderLabSubProgram* ShaderVariantCache::Find(const ShaderKeywordSet& set) const
{
    // Empty buckets hold no variant, so the all-ones key never matches one.
    const uint32_t hash = Hash(set);
    const size_t mask = m_Buckets.size() - 1;
    size_t i = hash & mask;
    for (size_t step = 1; step <= m_Buckets.size(); ++step)
    {
        const Bucket& b = m_Buckets[i];
        if (b.variant != nullptr)
        {
            if (b.hash == hash && b.set == set)
                return b.variant;
        }
        else if (b.set == kEmptyKey)
            return nullptr;
        i = (i + step) & mask;
    }
    return nullptr;
}

void ShaderVariantCache::Insert(const ShaderKeywordSet& set, ShaderLabSubProgram* variant)
{
    if (set == kEmptyKey || variant == nullptr)
        return;
    if ((m_Used + m_Deleted + 1) * 2 > m_Buckets.size())
        Rehash(m_Used + 1 > m_Buckets.size() / 2 ? m_Buckets.size() * 2 : m_Buckets.size());
    const uint32_t hash = Hash(set);
    Bucket& b = m_Buckets[Slot(set, hash)];
    if (b.variant != nullptr)
    {
        b.variant = variant;
        return;
    }
    if (!(b.set == kEmptyKey))
        --m_Deleted;
    b = Bucket{set, hash, variant};
    ++m_Used;
}

void ShaderVariantCache::Erase(const ShaderKeywordSet& set)
{
    const uint32_t hash = Hash(set);
    Bucket& b = m_Buckets[Slot(set, hash)];
    if (b.variant == nullptr)
        return;
    b.variant = nullptr; // keeps the key: probes go on past it
    --m_Used;
    ++m_Deleted;
    if (m_Buckets.size() > kMinimumBuckets && m_Used * 5 < m_Buckets.size())
        Rehash(m_Buckets.size() / 2);
}

void ShaderVariantCache::Rehash(size_t bucketCount)
{
    if (bucketCount < kMinimumBuckets)
        bucketCount = kMinimumBuckets;
    dynamic_array<Bucket> old(kMemShader);
    old.swap(m_Buckets);
    m_Buckets.resize_filled(bucketCount, Bucket{kEmptyKey, 0, nullptr});
    m_Used = 0;
    m_Deleted = 0;
    for (const Bucket& b : old)
        if (b.variant != nullptr)
        {
            m_Buckets[Slot(b.set, b.hash)] = b;
            ++m_Used;
        }
}

// ---- The program ----

ShaderLabProgram::ShaderLabProgram(int32_t stage, int32_t gpuProgramID) : m_GpuProgramID(gpuProgramID), m_Stage(stage) {}

ShaderLabProgram::~ShaderLabProgram()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    for (ShaderLabSubProgram* variant : m_Variants)
    {
        if (device != nullptr)
            device->DestroySubProgram(variant);
        else
            DestroySubProgramNow(variant);
    }
}

ShaderLabProgram* ShaderLabProgram::CreateFromSerialized(const SerializedProgram& program, int32_t stage, int32_t gpuProgramID, SortedIntVector* propertyList,
                                                         const Shader* shader)
{
    ShaderLabProgram* result = VX_NEW(ShaderLabProgram, kMemShader, stage, gpuProgramID);
    result->m_Variants.reserve(program.m_SubPrograms.size());
    result->m_VariantKeywordSets.reserve(program.m_SubPrograms.size());
    for (const SerializedSubProgram& record : program.m_SubPrograms)
        if (ShaderLabSubProgram* variant = ShaderLabSubProgram::CreateFromSerialized(record, propertyList, shader))
            result->AddVariant(variant);
    return result;
}

void ShaderLabProgram::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        VX_DELETE(this, kMemShader);
}

void ShaderLabProgram::AddVariant(ShaderLabSubProgram* variant)
{
    m_HasVariants = true;
    if (variant->GetGpuProgram() == nullptr || variant->HasValidGpuProgram() || IsNullDevice())
    {
        m_Variants.push_back(variant);
        m_VariantKeywordSets.push_back(variant->GetKeywordSet());
    }
    else
    {
        AddFailedKeywordSet(variant->GetKeywordSet());
        DestroySubProgramNow(variant);
    }
    UpdateShadowVariantFlag();
}

void ShaderLabProgram::UpdateShadowVariantFlag()
{
    m_HasShadowVariant = false;
    for (const ShaderKeywordSet& set : m_VariantKeywordSets)
        if (set.IsEnabled(kKeywordShadowsDepth) || set.IsEnabled(kKeywordShadowsScreen) || set.IsEnabled(kKeywordShadowsCube))
            m_HasShadowVariant = true;
}

void ShaderLabProgram::AddFailedKeywordSet(const ShaderKeywordSet& set)
{
    ReadWriteSpinLock::AutoWriteLock lock(m_FailedLock);
    m_FailedKeywordSets.push_back(set);
}

bool ShaderLabProgram::IsFailedKeywordSet(const ShaderKeywordSet& set) const
{
    ReadWriteSpinLock::AutoReadLock lock(m_FailedLock);
    for (const ShaderKeywordSet& failed : m_FailedKeywordSets)
        if (failed == set)
            return true;
    return false;
}

ShaderLabSubProgram* ShaderLabProgram::FindBestVariant(const ShaderKeywordSet& request) const
{
    ShaderLabSubProgram* best = nullptr;
    int bestScore = 0;
    ReadWriteSpinLock::AutoReadLock lock(m_FailedLock);
    for (size_t i = 0; i < m_Variants.size(); ++i)
    {
        const ShaderKeywordSet& set = m_VariantKeywordSets[i];
        bool failed = false;
        for (const ShaderKeywordSet& f : m_FailedKeywordSets)
            failed = failed || f == set;
        if (failed)
            continue;
        const int score = set.CountShared(request) - 16 * set.CountWithout(request);
        if (best == nullptr || score > bestScore)
        {
            best = m_Variants[i];
            bestScore = score;
        }
    }
    return best;
}

ShaderLabSubProgram* ShaderLabProgram::FindVariant(const ShaderKeywordSet& request, ShaderKeywordSet* resolved, int32_t& status, bool failVariantKeywords)
{
    status = kShaderVariantFound;
    if (m_GpuProgramID == -1 && m_Variants.empty())
        return nullptr;
    // Keywords that a compiler plug-in handles are answered only by variants that have them.
    if (ShaderLabSubProgram* cached = m_Cache.Find(request))
        if (!AnyEntryInSecondMask(m_Stage) || !UsesReservedKeyword(request.words) || UsesReservedKeyword(cached->GetKeywordSet().words))
            return cached;
    ShaderLabSubProgram* best = FindBestVariant(request);
    if (best == nullptr)
    {
        status = kShaderVariantFailed;
        return nullptr;
    }
    if (best->EnsureGpuProgram() || IsNullDevice())
    {
        m_Cache.Insert(request, best);
        return best;
    }
    AddFailedKeywordSet(request);
    if (failVariantKeywords)
    {
        AddFailedKeywordSet(best->GetKeywordSet());
        if (resolved != nullptr)
            *resolved = best->GetKeywordSet();
    }
    status = kShaderVariantFailed;
    return best;
}

bool ShaderLabProgram::HasVariantWithFailedKeywords(const dynamic_array<ShaderKeywordSet>& sets) const
{
    for (const ShaderKeywordSet& variant : m_VariantKeywordSets)
        for (const ShaderKeywordSet& set : sets)
            if (variant == set)
                return true;
    return false;
}

void ShaderLabProgram::RemoveVariantsWithKeywords(const dynamic_array<ShaderKeywordSet>& sets)
{
    m_Cache.Clear();
    GfxDevice* device = GetUncheckedGfxDevice();
    for (const ShaderKeywordSet& set : sets)
        for (size_t i = 0; i < m_Variants.size();)
        {
            if (!(m_VariantKeywordSets[i] == set))
            {
                ++i;
                continue;
            }
            if (device != nullptr)
                device->DestroySubProgram(m_Variants[i]);
            else
                DestroySubProgramNow(m_Variants[i]);
            m_Variants[i] = m_Variants.back();
            m_VariantKeywordSets[i] = m_VariantKeywordSets.back();
            m_Variants.pop_back();
            m_VariantKeywordSets.pop_back();
        }
    UpdateShadowVariantFlag();
}
