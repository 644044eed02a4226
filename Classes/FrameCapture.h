#pragma once
// The host's frame capture (-capture DIR, -capture-frames LIST): the main display's screen
// buffer read back at every present and written as DIR/frame-NNNNNN.png, numbered by the
// display link's frame, and under the names the input script asks for as DIR/NAME.png.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "Host/GL/GLContext.h"

// N, N-M or N-M/STEP.
struct CaptureFrameRange
{
    uint64_t first = 0, last = 0, step = 1;
};

// A comma-separated list of ranges, or "none" (one range that holds no frame); false with a
// message naming the bad part.
bool ParseCaptureFrames(const std::string& text, std::vector<CaptureFrameRange>* ranges, std::string* error);
// An empty list keeps every frame.
bool IsCaptureFrameListed(const std::vector<CaptureFrameRange>& ranges, uint64_t frame);

// Makes the folder (and its parents); false with a message when it cannot.
bool StartFrameCapture(const std::string& folder, std::vector<CaptureFrameRange> ranges, std::string* error);
void StopFrameCapture();
// The sink for the main display's context; empty while no capture runs. Frames shown later
// than they were drawn (Metal drawables) pass the number of the frame that drew them.
host::gl::FrameSink GetFrameCaptureSink(std::function<uint64_t()> frameNumber = {});
// A frame could not be written (the run then ends with exit code 1).
bool FrameCaptureFailed();
// The next frame presented is also written as DIR/NAME.png; nothing while no capture runs.
void RequestNamedFrameCapture(const std::string& name);
