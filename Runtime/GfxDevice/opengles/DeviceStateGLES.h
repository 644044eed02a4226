#pragma once
// The OpenGL ES device's record of what it has bound: texture units with their sampler keys and
// the current program. The GL state cache sits below it in the wrapper.
#include <cstdint>
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/GfxDevice/opengles/MemoryBarriersGLES.h"
#include "Runtime/GfxDevice/opengles/RenderStatesGLES.h"

struct DeviceStateGLES
{
    struct TextureUnit
    {
        uint32_t name = kNoGLName;
        uint32_t target = kNoGLName;
        uint32_t samplerKey = kNoGLName;
    };
    TextureUnit units[64];
    int32_t usedUnits = 0;
    int32_t activeUnit = -1;
    GLuint program = 0;
    // Something the next draw depends on changed.
    bool dirty = false;
    // Sampler objects by 9-bit key, made on first use.
    GLuint samplers[512] = {};
    // Blend, depth, stencil and raster objects for the device's life, and the bound ones.
    RenderStatesGLES renderStates;
    // Survives resets: epochs only grow.
    MemoryBarriersGLES barriers;

    void ApplyProgram(GLWrapperGLES& gl, GLuint program, bool hasTessellation, int32_t patchVertices, uint32_t clipMask);
    // Every unit that records the name forgets it.
    void ForgetTexture(GLuint name);
    void BindTexture(GLWrapperGLES& gl, GLuint name, GLenum target, int32_t unit, uint32_t samplerKey);
    // Forgets every binding and resets the wrapper's cache; the bound state objects become the
    // ones describing the reset configuration.
    void Reset(GLWrapperGLES& gl, ContextRegistryGLES& registry);
};

// The device state of the running OpenGL ES device, for the GL layer below it; null without one.
DeviceStateGLES* GetCurrentDeviceStateGLES();
void SetCurrentDeviceStateGLES(DeviceStateGLES* state);
