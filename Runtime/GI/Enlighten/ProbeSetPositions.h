#pragma once
// The positions of one probe set's probes, as its "pos" file gives them.
#include <cstdint>
#include "Host/GI/GeoCore.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/DynamicArray.h"

class ProbeSetPositions
{
public:
    // Through the kit's allocator; null without memory.
    static ProbeSetPositions* Create();
    static void Destroy(ProbeSetPositions* positions);
    // A u32 count, then that many 16-byte positions; false on a short or damaged file.
    bool Read(host::gi::Geo::IGeoInputStream& stream);

    dynamic_array<Vector4f> m_Positions{kMemDynamicArray};
};
