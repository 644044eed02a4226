#pragma once
// The shader subsystem as the player reaches it. The shader module installs it; without it
// the GPU counts as supported and there are no shader times or errors to handle.
#include "Runtime/Utilities/Slot.h"

class IShaders
{
public:
    virtual ~IShaders() = default;

    // Why the GPU cannot run the player; empty or null when it can.
    virtual const char* CheckGPUSupported() = 0;
    virtual void SetTimeValues(float time) = 0;
    // Hands the shaders' pending error reports on.
    virtual void HandleErrors() = 0;
};

extern Slot<IShaders> gShaders;
