#pragma once
// The shader system as the layers below it reach it, in one slot the shader module fills: the
// player's shader times, error hand-on and built-in error shader, and the built-in compute
// shaders the device's compute skinning dispatches. Absent, there are no shader times, errors
// or built-in shaders to handle; a fake overrides what its test needs.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/Slot.h"

class ComputeShader;

class IShaders
{
public:
    virtual ~IShaders() = default;

    virtual void SetTimeValues(float) {}
    // Hands the shaders' pending error reports on.
    virtual void HandleErrors() {}
    // Graphics start-up loads and keeps the built-in error shader; graphics clean-up lets go of
    // it, of its default runtime form and of the clear shader.
    virtual void LoadErrorShader() {}
    virtual void ReleaseErrorShader() {}

    // A compute shader of the built-in resources, or null.
    virtual ComputeShader* FindBuiltinComputeShader(const char*) { return nullptr; }
    // On every kernel of the shader.
    virtual void SetValueParam(ComputeShader&, int32_t, uint32_t, const void*) {}
    virtual void SetBufferParam(ComputeShader&, int32_t, int32_t, GfxComputeBuffer*) {}
    virtual void DispatchKernel(ComputeShader&, int32_t, int32_t, int32_t, int32_t) {}
};

extern Slot<IShaders> gShaders;
