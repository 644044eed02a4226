#pragma once
// The managed RenderTargetIdentifier as the command buffer's natives receive it, field for field.
#include <cstdint>

struct ScriptingRenderTargetIdentifier
{
    int32_t type;
    int32_t nameID;
    int32_t instanceID;
    void* bufferPointer;
    int32_t mipLevel;
    int32_t cubeFace;
    int32_t depthSlice;
};
static_assert(sizeof(ScriptingRenderTargetIdentifier) == 40, "the managed identifier's size");
