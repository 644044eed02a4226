#pragma once
// Frames written as PNG files over libpng, at one fixed compression level so the same frame
// always gives the same bytes.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "Host/GL/GLContext.h"

namespace host::gl
{
constexpr int kPngCompressionLevel = 6;

// The PNG bytes of an RGBA8 frame (8 bits per channel, colour type 6, not interlaced).
// Empty when the frame is empty or its pixels do not match its size.
std::vector<uint8_t> EncodePng(const Frame& frame);
// Writes the frame to `path`; false with a message when it cannot.
bool WritePng(const std::string& path, const Frame& frame, std::string* error = nullptr);

// A sink writing each presented frame to `folder`/frame-NNNNN.png, numbered from 0.
FrameSink MakePngFileSink(const std::string& folder);

// The same with the caller's numbering: the frame's number and its digits, which numbers are
// written (all when empty), and who hears a file that could not be written (path, message).
// `names` gives the names (without ".png") the frame is also written under, whatever `keep` says.
struct PngFileSinkOptions
{
    std::function<uint64_t()> frameNumber;
    int digits = 5;
    std::function<bool(uint64_t number)> keep;
    std::function<void(const std::string& path, const std::string& error)> failed;
    std::function<std::vector<std::string>()> names;
};
FrameSink MakePngFileSink(const std::string& folder, PngFileSinkOptions options);
} // namespace host::gl
