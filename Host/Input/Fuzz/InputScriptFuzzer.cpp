// Feeds arbitrary text to the input-script parser. A refused script names the file and line;
// an accepted one is played through to its end, every wait met by its own scene: each event but
// the waits is delivered exactly once, and never one of a wait.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include "Host/Input/InputScript.h"

using namespace host::input;

namespace
{
struct CountingSink : ScriptEventSink
{
    size_t delivered = 0;
    void Deliver(const ScriptEvent& event) override
    {
        if (event.kind == ScriptEventKind::kWaitScene)
            std::abort();
        ++delivered;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<ScriptEvent> events;
    std::string error;
    if (!ParseInputScript(text, "fuzz.input", events, &error))
    {
        if (error.rfind("fuzz.input:", 0) != 0)
            std::abort();
        return 0;
    }
    size_t expected = 0;
    for (const ScriptEvent& event : events)
        expected += event.kind != ScriptEventKind::kWaitScene;

    ScriptPlayer player;
    player.SetEvents(std::move(events));
    CountingSink sink;
    uint64_t frame = 0;
    player.DeliverThrough(frame, sink);
    while (const ScriptEvent* wait = player.GetPendingWait())
    {
        frame += 7;
        const std::string scene = wait->name;
        if (player.SceneActivated(scene, frame) != wait)
            std::abort();
        player.DeliverThrough(frame, sink);
    }
    player.DeliverThrough(UINT64_MAX, sink);
    if (!player.IsFinished() || sink.delivered != expected)
        std::abort();
    return 0;
}
