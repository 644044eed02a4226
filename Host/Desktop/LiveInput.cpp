#include "Host/Desktop/LiveInput.h"

namespace host::desktop
{
void LiveInput::SetViewPlacement(const ViewPlacement& placement) { m_Placement = placement; }

// The mouse, keys and controllers are not turned into events yet: the window plays without them.
void LiveInput::Handle(const SDL_Event&) {}

void LiveInput::TakeFrame(uint64_t, std::vector<host::input::ScriptEvent>&) {}
} // namespace host::desktop
