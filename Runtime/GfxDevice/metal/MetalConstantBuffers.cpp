#include "Runtime/GfxDevice/metal/MetalConstantBuffers.h"

#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgramParamTable.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"

namespace
{
constexpr uint32_t RoundUp64(uint32_t value) { return (value + 63u) & ~63u; }

uint64_t SpecialKey(const char* name, uint32_t size) { return MakeConstantBufferKey(uint32_t(ResolveFastPropertyName(name).index), size); }

uint32_t MetalStageOf(int32_t programStage)
{
    return programStage == 0 ? kMetalStageVertex : programStage == kMetalConstantStageCompute ? kMetalStageCompute
                                                                                              : kMetalStageFragment;
}
} // namespace

uint16_t MetalFloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000u);
    const uint32_t magnitude = bits & 0x7FFFFFFFu;
    if (magnitude >= 0x7F800000u)
        return uint16_t(sign | 0x7C00u | (magnitude > 0x7F800000u ? 0x100u | ((magnitude >> 13) & 0x3FFu) : 0u));
    // Half of the last bit a half keeps, added to the magnitude before the bits are cut.
    if (magnitude >= 0x38800000u) // normal halves
    {
        const uint32_t rounded = magnitude + 0x1000u;
        if (rounded >= 0x47800000u)
            return uint16_t(sign | 0x7C00u);
        return uint16_t(sign | ((rounded - 0x38000000u) >> 13));
    }
    if (magnitude < 0x33000000u) // below half the smallest subnormal
        return sign;
    const uint32_t exponent = magnitude >> 23;
    const uint32_t mantissa = (magnitude & 0x7FFFFFu) | 0x800000u;
    const uint32_t shift = 126u - exponent; // the value in units of the smallest subnormal
    return uint16_t(sign | ((mantissa + (1u << (shift - 1))) >> shift));
}

void ConvertMetalConstantValues(int32_t type, const float* values, uint32_t count, std::vector<uint8_t>& out)
{
    const size_t at = out.size();
    switch (type)
    {
        case 0:
            out.resize(at + size_t(count) * 4);
            std::memcpy(out.data() + at, values, size_t(count) * 4);
            break;
        case 2:
            for (uint32_t i = 0; i < count; ++i)
                out.push_back(values[i] != 0.0f ? 1 : 0);
            break;
        case 3:
        case 4:
            out.resize(at + size_t(count) * 2);
            for (uint32_t i = 0; i < count; ++i)
            {
                const uint16_t v = type == 3 ? MetalFloatToHalf(values[i]) : uint16_t(int16_t(std::trunc(values[i])));
                std::memcpy(out.data() + at + size_t(i) * 2, &v, 2);
            }
            break;
        default:
            out.resize(at + size_t(count) * 4);
            for (uint32_t i = 0; i < count; ++i)
            {
                const int32_t v = int32_t(std::trunc(values[i]));
                std::memcpy(out.data() + at + size_t(i) * 4, &v, 4);
            }
            break;
    }
}

void MetalConstantBufferSet::Reset()
{
    for (int32_t g = 0; g < kMetalConstantGroupCount; ++g)
    {
        MetalConstantGroup& group = m_Groups[g];
        group.laidOutBytes += group.totalSize;
        group.allocation = MetalScratchAllocation();
        group.copyOffset = group.used = group.totalSize = 0;
    }
    BeginRegistration();
}

void MetalConstantBufferSet::BeginRegistration()
{
    m_Entries.clear();
    drawCallInfoEntry = stereoEyeIndexEntry = stereoGlobalsEntry = -1;
    for (MetalConstantGroup& group : m_Groups)
        group.state = kMetalGroupEmpty;
}

void MetalConstantBufferSet::Register(const GpuProgramParamTable& table, int32_t stage)
{
    for (const ConstantBuffer& buffer : table.constantBuffers)
        if (buffer.size > 0 && buffer.nameId != -1)
            Add(MakeConstantBufferKey(uint32_t(buffer.nameId), uint32_t(buffer.size)), buffer.kind, stage, buffer.binding);
}

void MetalConstantBufferSet::Add(uint64_t key, int32_t kind, int32_t stage, int32_t binding)
{
    if (stage < 0 || stage >= kMetalConstantStageCount)
        return;
    if (const int32_t found = Find(key); found >= 0)
    {
        m_Entries[size_t(found)].bindIndex[stage] = binding;
        return;
    }
    const uint64_t drawCallInfo = SpecialKey("VexalDrawCallInfo", 16);
    const uint64_t eyeIndex = SpecialKey("VexalStereoEyeIndex", 16);
    const uint64_t stereoGlobals = SpecialKey("VexalStereoGlobals", 1088);
    MetalConstantBufferEntry entry;
    entry.key = key;
    entry.size = uint32_t(key >> 32);
    entry.group = key == drawCallInfo || key == eyeIndex ? 4 : kind == kConstantBufferInstancing ? 1
                                                                                                 : 0;
    entry.bindIndex[stage] = binding;
    const int32_t index = int32_t(m_Entries.size());
    drawCallInfoEntry = key == drawCallInfo ? index : drawCallInfoEntry;
    stereoEyeIndexEntry = key == eyeIndex ? index : stereoEyeIndexEntry;
    stereoGlobalsEntry = key == stereoGlobals ? index : stereoGlobalsEntry;
    m_Groups[entry.group].state = kMetalGroupLayoutNeeded;
    m_Entries.push_back(entry);
}

int32_t MetalConstantBufferSet::Find(uint64_t key) const
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].key == key)
            return int32_t(i);
    return -1;
}

bool MetalConstantBufferSet::Reserve(MetalScratchBuffer& scratch, MetalConstantGroup& group, uint32_t size, bool keepData)
{
    const uint8_t* previous = group.allocation.contents != nullptr ? group.allocation.contents + group.allocation.offset + group.copyOffset : nullptr;
    const uint32_t next = RoundUp64(group.used);
    if (group.allocation.buffer && uint64_t(next) + size <= group.allocation.size)
    {
        if (keepData && previous != nullptr)
            std::memmove(group.allocation.contents + group.allocation.offset + next, previous, group.totalSize);
        group.copyOffset = next;
        group.used = next + size;
        return true;
    }
    // The old block stays alive for the draws that were given it until its chunk is recycled.
    const MetalScratchAllocation old = group.allocation;
    const uint32_t bytes = (size + kMetalConstantAllocationStep - 1) / kMetalConstantAllocationStep * kMetalConstantAllocationStep;
    MetalScratchAllocation fresh;
    if (ScratchAllocate(scratch, bytes, &fresh, 64) == nullptr || fresh.contents == nullptr)
        return false;
    if (keepData && previous != nullptr)
        std::memcpy(fresh.contents + fresh.offset, previous, group.totalSize);
    group.allocation = fresh;
    group.copyOffset = 0;
    group.used = size;
    return true;
}

void MetalConstantBufferSet::Layout(MetalScratchBuffer& scratch, MetalConstantGroup& group, int32_t index)
{
    group.laidOutBytes += group.totalSize;
    uint32_t offset = 0;
    for (MetalConstantBufferEntry& entry : m_Entries)
        if (entry.group == index)
        {
            entry.offset = offset;
            offset = (offset + entry.size + 63u) & ~63u;
        }
    group.totalSize = offset;
    if (!Reserve(scratch, group, std::max<uint32_t>(offset, 64), false))
    {
        group.state = kMetalGroupEmpty;
        return;
    }
    // Values a program never receives read as zero, not as an earlier frame's bytes.
    std::memset(group.allocation.contents + group.allocation.offset + group.copyOffset, 0, offset);
    group.state = kMetalGroupWritable;
}

bool MetalConstantBufferSet::Write(MetalScratchBuffer& scratch, int32_t index, uint32_t offset, const void* data, uint32_t size)
{
    if (index < 0 || size_t(index) >= m_Entries.size() || data == nullptr)
        return false;
    const MetalConstantBufferEntry& entry = m_Entries[size_t(index)];
    if (offset > entry.size || size > entry.size - offset)
        return false; // past the buffer the program declared
    MetalConstantGroup& group = m_Groups[entry.group];
    if (group.state == kMetalGroupEmpty)
        return false;
    if (group.state == kMetalGroupLayoutNeeded)
    {
        Layout(scratch, group, entry.group);
        if (group.state == kMetalGroupEmpty)
            return false;
    }
    if (group.state == kMetalGroupBound || group.state == kMetalGroupBoundBeforeInvalidate)
    {
        const uint8_t* stored = group.allocation.contents + group.allocation.offset + group.copyOffset + entry.offset + offset;
        if (size <= 64 && std::memcmp(stored, data, size) == 0)
            return false;
        if (!Reserve(scratch, group, std::max<uint32_t>(group.totalSize, 64), true))
            return false;
        group.state = kMetalGroupWritable;
    }
    std::memcpy(group.allocation.contents + group.allocation.offset + group.copyOffset + entry.offset + offset, data, size);
    return true;
}

bool MetalConstantBufferSet::WriteKey(MetalScratchBuffer& scratch, uint64_t key, const void* data, uint32_t size)
{
    return Write(scratch, Find(key), 0, data, size);
}

bool MetalConstantBufferSet::WriteValues(MetalScratchBuffer& scratch, int32_t entry, int32_t type, uint32_t offset, const float* values, uint32_t count)
{
    if (entry < 0)
        return false;
    std::vector<uint8_t> converted;
    converted.reserve(size_t(count) * 4);
    ConvertMetalConstantValues(type, values, count, converted);
    return Write(scratch, entry, offset, converted.data(), uint32_t(converted.size()));
}

const uint8_t* MetalConstantBufferSet::EntryData(int32_t index) const
{
    if (index < 0 || size_t(index) >= m_Entries.size())
        return nullptr;
    const MetalConstantBufferEntry& entry = m_Entries[size_t(index)];
    const MetalConstantGroup& group = m_Groups[entry.group];
    if (group.state == kMetalGroupEmpty || group.state == kMetalGroupLayoutNeeded || group.allocation.contents == nullptr)
        return nullptr;
    return group.allocation.contents + group.allocation.offset + group.copyOffset + entry.offset;
}

void MetalConstantBufferSet::Bind(GfxDeviceMetal& device, bool group4Only, bool compute)
{
    for (int32_t g = group4Only ? 4 : 0; g < kMetalConstantGroupCount; ++g)
        if (m_Groups[g].state == kMetalGroupLayoutNeeded)
            Layout(device.GetConstantScratch(), m_Groups[g], g);
    for (const MetalConstantBufferEntry& entry : m_Entries)
    {
        const MetalConstantGroup& group = m_Groups[entry.group];
        if ((group4Only && entry.group != 4) || (group.state != kMetalGroupWritable && group.state != kMetalGroupBoundBeforeInvalidate))
            continue;
        // A render encoder has the vertex and fragment stages; a compute encoder its one.
        for (int32_t stage = compute ? kMetalConstantStageCompute : 0; stage < (compute ? kMetalConstantStageCompute + 1 : 2); ++stage)
            if (entry.bindIndex[stage] >= 0)
                device.SetBufferBinding(MetalStageOf(stage), uint32_t(entry.bindIndex[stage]), group.allocation.buffer.Get(),
                                        uint64_t(group.allocation.offset) + group.copyOffset + entry.offset, false);
    }
    for (int32_t g = group4Only ? 4 : 0; g < kMetalConstantGroupCount; ++g)
        if (m_Groups[g].state != kMetalGroupEmpty && m_Groups[g].state != kMetalGroupBound)
            m_Groups[g].state = kMetalGroupBound;
}

void MetalConstantBufferSet::BindStageAt(GfxDeviceMetal& device, int32_t setStage, uint32_t bufferStage) const
{
    if (setStage < 0 || setStage >= kMetalConstantStageCount)
        return;
    for (const MetalConstantBufferEntry& entry : m_Entries)
    {
        const MetalConstantGroup& group = m_Groups[entry.group];
        if (entry.bindIndex[setStage] >= 0 && group.state >= kMetalGroupWritable && group.allocation.buffer)
            device.SetBufferBinding(bufferStage, uint32_t(entry.bindIndex[setStage]), group.allocation.buffer.Get(),
                                    uint64_t(group.allocation.offset) + group.copyOffset + entry.offset, false);
    }
}

void MetalConstantBufferSet::Invalidate()
{
    for (MetalConstantGroup& group : m_Groups)
        if (group.state == kMetalGroupBound)
            group.state = kMetalGroupBoundBeforeInvalidate;
}

void MetalConstantBufferSet::Resize(uint64_t oldKey, uint64_t newKey)
{
    const int32_t index = Find(oldKey);
    if (index < 0 || oldKey == newKey)
        return;
    MetalConstantBufferEntry& entry = m_Entries[size_t(index)];
    entry.key = newKey;
    entry.size = uint32_t(newKey >> 32);
    m_Groups[entry.group].state = kMetalGroupLayoutNeeded;
}
