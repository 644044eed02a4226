#include "Managed/Engine/Graphics.h"
