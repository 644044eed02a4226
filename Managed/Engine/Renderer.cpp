#include "Managed/Engine/Renderer.h"
