#pragma once
// Capability detection for an OpenGL ES (or desktop GL) context: settles the context level
// against the driver's version, classifies the renderer and fills GraphicsCaps from the level,
// the extension bits and the driver's limits.
#include <cstdint>
#include "Runtime/GfxDevice/opengles/GLExtensions.h"

struct GraphicsCaps;
struct GraphicsCapsGLES;
struct FunctionTableGLES;

// `level` comes in as the requested level and leaves lowered to what the driver offers.
void DetectCapabilitiesGLES(const FunctionTableGLES& gl, GraphicsCaps& caps, int32_t& level, const GLExtensionList& extensions);

// The GL switches of the record detection filled last (the process-wide one before that).
GraphicsCapsGLES& GetGraphicsCapsGLES();

// The per-format usage bits and the default formats, from the level and the extension bits
// (the rest of detection has run).
void FillFormatUsageGLES(const FunctionTableGLES& gl, GraphicsCaps& caps, int32_t level);

bool HasFramebufferInvalidate(int32_t level, bool forceClamped);
bool HasMultisampledRenderToTexture(bool forceClamped);
bool HasTextureStorage(const GraphicsCapsGLES& caps, int32_t level, bool forceClamped);
bool HasDrawBuffers(int32_t level);
bool HasDisjointTimerQuery(bool forceClamped);
