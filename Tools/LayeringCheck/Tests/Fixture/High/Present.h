// The fixture's desktop library: it alone includes SDL, in either form.
#include <SDL2/SDL.h>
#include "SDL_syswm.h"
