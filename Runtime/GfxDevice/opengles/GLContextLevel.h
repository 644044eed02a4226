#pragma once
// The kinds of GL context the OpenGL ES back end runs on, and each one's GL version and
// feature mask.
#include <cstdint>

enum GLContextLevel : int32_t
{
    kGLContextLevelNone = 0,
    kGLContextLevelES20 = 1,
    kGLContextLevelES30 = 2,
    kGLContextLevelES31 = 3,
    kGLContextLevelES31AEP = 4,
    kGLContextLevelGL32 = 5,
    kGLContextLevelGL33 = 6,
    kGLContextLevelGL40 = 7,
    kGLContextLevelGL41 = 8,
    kGLContextLevelGL42 = 9,
    kGLContextLevelGL43 = 10,
    kGLContextLevelGL44 = 11,
    kGLContextLevelGL45 = 12,
};

inline bool IsLevelInRange(int32_t level, int32_t first, int32_t last) { return level >= first && level <= last; }
inline bool IsESLevel(int32_t level) { return IsLevelInRange(level, kGLContextLevelES20, kGLContextLevelES31AEP); }
inline bool IsDesktopLevel(int32_t level) { return IsLevelInRange(level, kGLContextLevelGL32, kGLContextLevelGL45); }

struct GLContextLevelInfo
{
    int32_t major, minor;
    // Bit 11 instanced draws, bit 14 compute, bit 17 tessellation.
    uint32_t featureMask;
};

// The row of a level from 1 to 12; there is none for kGLContextLevelNone.
const GLContextLevelInfo* GetContextLevelInfo(int32_t level);
