#include "Runtime/GfxDevice/opengles/GLContextLevel.h"

namespace
{
constexpr GLContextLevelInfo kLevelRows[12] = {
    {2, 0, 0xE3},
    {3, 0, 0xEEB},
    {3, 1, 0x10CEEB},
    {3, 1, 0x10CEEB},
    {3, 2, 0x1EFF},
    {3, 3, 0x1EFF},
    {4, 0, 0x1EFF},
    {4, 1, 0x133EFF},
    {4, 2, 0x133EFF},
    {4, 3, 0x13FEFF},
    {4, 4, 0x13FEFF},
    {4, 5, 0x13FEFF},
};
} // namespace

const GLContextLevelInfo* GetContextLevelInfo(int32_t level)
{
    return IsLevelInRange(level, kGLContextLevelES20, kGLContextLevelGL45) ? &kLevelRows[level - 1] : nullptr;
}
