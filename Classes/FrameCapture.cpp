#include "Classes/FrameCapture.h"
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include "Host/App/Application.h"
#include "Host/GL/PngFrameSink.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
struct CaptureState
{
    bool active = false;
    bool failed = false;
    std::string folder;
    std::vector<CaptureFrameRange> ranges;
    std::vector<std::string> names; // for the next present
} gCapture;

bool ParseNumber(const std::string& text, uint64_t* out)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0)
        return false;
    *out = value;
    return true;
}

bool ParseRange(const std::string& text, CaptureFrameRange* range)
{
    const size_t slash = text.find('/');
    const std::string span = text.substr(0, slash);
    if (slash != std::string::npos && (!ParseNumber(text.substr(slash + 1), &range->step) || range->step == 0))
        return false;
    const size_t dash = span.find('-');
    if (dash == std::string::npos)
        return slash == std::string::npos && ParseNumber(span, &range->first) && (range->last = range->first, true);
    return ParseNumber(span.substr(0, dash), &range->first) && ParseNumber(span.substr(dash + 1), &range->last) && range->first <= range->last;
}
} // namespace

bool ParseCaptureFrames(const std::string& text, std::vector<CaptureFrameRange>* ranges, std::string* error)
{
    ranges->clear();
    if (text == "none")
    {
        ranges->push_back(CaptureFrameRange{1, 0, 1});
        return true;
    }
    size_t start = 0;
    while (true)
    {
        const size_t comma = text.find(',', start);
        const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        CaptureFrameRange range;
        if (!ParseRange(part, &range))
        {
            if (error != nullptr)
                *error = "\"" + part + "\" is not a frame, a range N-M or N-M/STEP";
            ranges->clear();
            return false;
        }
        ranges->push_back(range);
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

bool IsCaptureFrameListed(const std::vector<CaptureFrameRange>& ranges, uint64_t frame)
{
    if (ranges.empty())
        return true;
    for (const CaptureFrameRange& range : ranges)
        if (frame >= range.first && frame <= range.last && (frame - range.first) % range.step == 0)
            return true;
    return false;
}

bool StartFrameCapture(const std::string& folder, std::vector<CaptureFrameRange> ranges, std::string* error)
{
    std::error_code code;
    std::filesystem::create_directories(folder, code);
    if (code || !std::filesystem::is_directory(folder, code))
    {
        if (error != nullptr)
            *error = "cannot make the capture folder \"" + folder + "\": " + (code ? code.message() : "not a folder");
        return false;
    }
    gCapture = CaptureState{true, false, folder, std::move(ranges), {}};
    return true;
}

void StopFrameCapture() { gCapture = CaptureState{}; }

host::gl::FrameSink GetFrameCaptureSink(std::function<uint64_t()> frameNumber)
{
    if (!gCapture.active)
        return nullptr;
    host::gl::PngFileSinkOptions options;
    options.frameNumber = frameNumber ? std::move(frameNumber) : [] { return host::app::Application::Shared().GetFramesRun(); };
    options.digits = 6;
    options.keep = [ranges = gCapture.ranges](uint64_t frame) { return IsCaptureFrameListed(ranges, frame); };
    options.failed = [](const std::string& path, const std::string& message) {
        ErrorString(("brellix: cannot write the captured frame \"" + path + "\": " + message).c_str());
        gCapture.failed = true;
        // The run ends after this frame.
        host::app::Application& application = host::app::Application::Shared();
        application.SetFrameLimit(application.GetFramesRun());
    };
    options.names = [] { return std::exchange(gCapture.names, {}); };
    return host::gl::MakePngFileSink(gCapture.folder, std::move(options));
}

bool FrameCaptureFailed() { return gCapture.failed; }

void RequestNamedFrameCapture(const std::string& name)
{
    if (gCapture.active)
        gCapture.names.push_back(name);
}
