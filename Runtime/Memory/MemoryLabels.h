#pragma once
// Memory labels: the small integer that names the owner of every allocation.
// 0-4 are temporary labels, 5-149 regular labels routed by the manager's table,
// 150 and above custom labels.
#include <cstdint>

enum MemLabelIdentifier : uint32_t
{
#define MEM_LABEL(name, id) kMem##name##Id = id,
#include "Runtime/Memory/MemoryLabels.def"
#undef MEM_LABEL
    kMemLabelCount = 150,
    kMemFirstCustomLabel = 150,
};

struct MemLabelId
{
    MemLabelIdentifier identifier;

    constexpr MemLabelId() : identifier(kMemDefaultId) {}
    constexpr explicit MemLabelId(MemLabelIdentifier id) : identifier(id) {}
    constexpr explicit MemLabelId(uint32_t id) : identifier(static_cast<MemLabelIdentifier>(id)) {}

    friend constexpr bool operator==(MemLabelId a, MemLabelId b) { return a.identifier == b.identifier; }
    friend constexpr bool operator!=(MemLabelId a, MemLabelId b) { return a.identifier != b.identifier; }
};

#define MEM_LABEL(name, id) inline constexpr MemLabelId kMem##name{kMem##name##Id};
#include "Runtime/Memory/MemoryLabels.def"
#undef MEM_LABEL

inline constexpr bool IsTemporaryLabel(MemLabelId label)
{
    return label.identifier <= kMemTempBackgroundJobAllocId;
}
inline constexpr bool IsCustomLabel(MemLabelId label) { return label.identifier >= kMemFirstCustomLabel; }

// Name of a label as the out-of-memory report shows it: the table name for 0-149
// (empty for reserved identifiers), "Custom" above.
const char* GetMemLabelName(MemLabelId label);

// Bit set passed with an allocation request.
enum AllocateOptions : uint32_t
{
    kAllocateOptionsNone = 0,
    kAllocateOptionsMayFail = 1 << 0, // return null instead of reporting out of memory
};
