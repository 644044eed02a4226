#pragma once
// The shader subsystem as the player reaches it. The shader module installs it; without it
// there are no shader times, errors or built-in shaders to handle.
#include "Runtime/Utilities/Slot.h"

class IShaders
{
public:
    virtual ~IShaders() = default;

    virtual void SetTimeValues(float time) = 0;
    // Hands the shaders' pending error reports on.
    virtual void HandleErrors() = 0;
    // Graphics start-up loads and keeps the built-in error shader; graphics clean-up lets go of
    // it, of its default runtime form and of the clear shader.
    virtual void LoadErrorShader() = 0;
    virtual void ReleaseErrorShader() = 0;
};

extern Slot<IShaders> gShaders;
