#include "Host/Desktop/DesktopLibraries.h"
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <wayland-egl.h>

#define VX_ON_DEMAND_SPACE host::desktop::sdl
#define VX_ON_DEMAND_FILE "libSDL2-2.0.so.0"
#define VX_ON_DEMAND_LIST "Host/Desktop/SdlFunctions.def"
#include "Host/GL/OnDemandForwarders.inc"

#define VX_ON_DEMAND_SPACE host::desktop::x11
#define VX_ON_DEMAND_FILE "libX11.so.6"
#define VX_ON_DEMAND_LIST "Host/Desktop/X11Functions.def"
#include "Host/GL/OnDemandForwarders.inc"

#define VX_ON_DEMAND_SPACE host::desktop::wayland_egl
#define VX_ON_DEMAND_FILE "libwayland-egl.so.1"
#define VX_ON_DEMAND_LIST "Host/Desktop/WaylandEglFunctions.def"
#include "Host/GL/OnDemandForwarders.inc"
