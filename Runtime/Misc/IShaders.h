#pragma once
// The shader subsystem as the player reaches it. The shader module installs it; without it
// there are no shader times or errors to handle.
#include "Runtime/Utilities/Slot.h"

class IShaders
{
public:
    virtual ~IShaders() = default;

    virtual void SetTimeValues(float time) = 0;
    // Hands the shaders' pending error reports on.
    virtual void HandleErrors() = 0;
};

extern Slot<IShaders> gShaders;
