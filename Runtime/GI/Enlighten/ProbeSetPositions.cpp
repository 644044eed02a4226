#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include <new>

using namespace host::gi;

namespace
{
const char kTag[] = "ProbeSetPositions";
}

ProbeSetPositions* ProbeSetPositions::Create() { return Geo::New<ProbeSetPositions>(kTag, __FILE__, __LINE__); }

void ProbeSetPositions::Destroy(ProbeSetPositions* positions)
{
    if (positions == nullptr)
        return;
    positions->m_Positions.clear_dealloc();
    Geo::Delete(positions, kTag);
}

bool ProbeSetPositions::Read(Geo::IGeoInputStream& stream)
{
    uint32_t count = 0;
    if (stream.Read(&count, 4, 1) != 1)
        return false;
    // The count comes from the file: it must fit in what the file still holds.
    if (!Geo::StreamHolds(stream, uint64_t(count) * sizeof(Vector4f)))
        return false;
    if (m_Positions.capacity() < count)
        m_Positions.reserve(count);
    m_Positions.resize_uninitialized(count);
    return count == 0 || stream.Read(m_Positions.data(), sizeof(Vector4f), count) == count;
}
