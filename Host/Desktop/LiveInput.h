#pragma once
// The window's live input (mouse, fingers, keys, controllers) turned into the input script's
// events, handed to the shell at each frame's input sampling as a script's events are.
#include <SDL2/SDL_events.h>
#include <cstdint>
#include <vector>
#include "Host/Input/InputScript.h"

namespace host::desktop
{
// Where the view stands in the window: its rectangle in window pixels, and its size in points.
struct ViewPlacement
{
    int x = 0, y = 0, width = 0, height = 0;
    float pointsWidth = 375, pointsHeight = 667;
};

// The window's live input turned into the input script's events.
class LiveInput
{
public:
    void SetViewPlacement(const ViewPlacement& placement);
    // Main thread, from the event pump, for every input event (mouse, finger, keyboard, controller).
    void Handle(const SDL_Event& event);
    // At the frame's input sampling: the events due before this frame, in order (held keys
    // re-issued as key commands, held touches stationary), appended to `out`.
    void TakeFrame(uint64_t frame, std::vector<host::input::ScriptEvent>& out);

private:
    ViewPlacement m_Placement;
};
} // namespace host::desktop
