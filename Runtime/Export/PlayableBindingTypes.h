#pragma once
// Native mirrors of the playable value types that cross the binding boundary by address: a
// node pointer and the version it had when the handle was taken.
#include <cstdint>

struct HPlayable
{
    void* m_Handle;
    uint32_t m_Version;
};

struct HPlayableGraph
{
    void* m_Handle;
    uint32_t m_Version;
};

struct HPlayableOutput
{
    void* m_Handle;
    uint32_t m_Version;
};

static_assert(sizeof(HPlayable) == 16 && sizeof(HPlayableGraph) == 16 && sizeof(HPlayableOutput) == 16, "mirror the managed handles");
