#pragma once
// What the sound device's tests compare: the stereo float frames of raw bytes that are not
// silence, as 64-bit words, so the device's own silence (before it starts, in an underrun) drops
// out and the mix's samples compare bit for bit.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace desktoptest
{
inline std::vector<uint64_t> SoundingFrames(const std::string& bytes, size_t from = 0)
{
    std::vector<uint64_t> frames;
    for (size_t at = from; at + 8 <= bytes.size(); at += 8)
    {
        uint64_t frame;
        std::memcpy(&frame, bytes.data() + at, 8);
        if (frame != 0)
            frames.push_back(frame);
    }
    return frames;
}
} // namespace desktoptest
