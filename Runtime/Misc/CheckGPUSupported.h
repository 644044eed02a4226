#pragma once
// The graphics start-up's question whether the GPU can run the player: empty when it can, else
// the reason. The device's creation installs the capabilities' check; absent, every GPU passes.
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Slot.h"

extern Slot<core::string()> gCheckGPUSupported;
