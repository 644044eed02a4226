#pragma once
// Small rules the kit's objects share.
#include <algorithm>
#include <cmath>
#include "Host/Audio/AudioTypes.h"

namespace host::audio
{
inline bool IsBadFloat(float v)
{
    return !std::isfinite(v) || (v != 0.0f && std::fabs(v) < 1.17549435e-38f);
}

// A mode change touches only the groups it names: looping, and 2D/3D.
inline MODE MergeModeBits(MODE current, MODE change)
{
    if (change & (MODE_LOOP_OFF | MODE_LOOP_NORMAL))
        current = (current & ~(MODE_LOOP_OFF | MODE_LOOP_NORMAL)) | (change & MODE_LOOP_NORMAL ? MODE_LOOP_NORMAL : MODE_LOOP_OFF);
    if (change & (MODE_2D | MODE_3D))
        current = (current & ~(MODE_2D | MODE_3D)) | (change & MODE_3D ? MODE_3D : MODE_2D);
    return current | (change & MODE_SOFTWARE);
}

template <typename List, typename T>
void EraseValue(List& list, T value)
{
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}
} // namespace host::audio
