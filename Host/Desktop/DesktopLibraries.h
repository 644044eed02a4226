#pragma once
// The libraries only a window or a sound device needs, opened at the first use of one: SDL 2,
// and on X11 or Wayland the one the window's EGL surface is made with.
#include "Host/GL/OnDemandLibrary.h"

namespace host::desktop
{
namespace sdl
{
host::OnDemandLibrary& Library();
}
namespace x11
{
host::OnDemandLibrary& Library();
}
namespace wayland_egl
{
host::OnDemandLibrary& Library();
}
} // namespace host::desktop
