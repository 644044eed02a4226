#include "Managed/Engine/IMGUI/IMGUI.h"
