#pragma once
// The GL extensions the back end tells apart, one bit each, read from the context's extension
// list when the device starts; the loader and capability detection read the bits.
#include <cstdint>
#include <string_view>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

enum GLExtension : int32_t
{
#define GLES_EXTENSION(name) name,
#include "Runtime/GfxDevice/opengles/GLExtensions.def"
#undef GLES_EXTENSION
    kGLExtensionCount
};

// Extensions whose names carry no GL_ prefix.
enum WebGLExtension : int32_t
{
#define GLES_WEBGL_EXTENSION(name) name,
#include "Runtime/GfxDevice/opengles/WebGLExtensions.def"
#undef GLES_WEBGL_EXTENSION
    kWebGLExtensionCount
};

// Views into the driver's strings; valid while the context lives.
using GLExtensionList = dynamic_array<std::string_view>;

class GLWrapperGLES;
// The context's extension names: none with "-no-extensions"; the single space-separated string
// on ES 2.0 and on Adreno 3xx ES parts; else one glGetStringi query per name.
void QueryExtensionList(const GLWrapperGLES& gl, int32_t level, GLExtensionList& list);
// Clears both bit sets, then sets the bit of every known name in the list.
void ParseExtensions(const GLExtensionList& list);
// Every name preceded by one space.
core::string JoinExtensionList(const GLExtensionList& list);

bool HasGLExtension(GLExtension extension);
bool HasWebGLExtension(WebGLExtension extension);
void ClearExtensionBits();
// Test and loader use: sets or clears one bit.
void SetGLExtension(GLExtension extension, bool present);
