#pragma once
// Which platform GL context is current, and GL names that belong to one context: framebuffers
// and vertex arrays are not shared between contexts, so they are kept with their context.
#include <cstdint>

using PlatformContextGLES = uintptr_t;
constexpr PlatformContextGLES kNoContext = 0xDEADDEADDEADDEADull;
// Stands for "whatever context the platform has current" when making a context current.
constexpr PlatformContextGLES kPlatformCurrentContext = 1;
// A GL name that never denotes an object.
constexpr uint32_t kNoGLName = 0xFFFFFFFFu;

struct ContextBoundName
{
    uint32_t name = kNoGLName;
    PlatformContextGLES context = kNoContext;
    bool operator==(const ContextBoundName&) const = default;
};

// This thread's current platform context, or kNoContext.
PlatformContextGLES GetCurrentPlatformContext();
