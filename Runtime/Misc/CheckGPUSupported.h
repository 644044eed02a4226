#pragma once
// The graphics start-up's question whether the GPU can run the player: empty when it can, else
// the reason. The device's capabilities answer it; with no device every GPU passes.
#include "Runtime/Utilities/CoreString.h"

core::string CheckGPUSupported();
