#include "Managed/Engine/Sprite.h"
