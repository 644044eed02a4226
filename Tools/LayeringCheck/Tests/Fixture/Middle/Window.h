// Below the desktop library: SDL is not this one's to include.
#include <SDL2/SDL_video.h>
