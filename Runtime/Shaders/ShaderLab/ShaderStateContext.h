#pragma once
// The keywords, global property values and stencil permission a pass is applied with. One
// global instance holds the globally enabled keywords and global property values; drawing code
// that needs its own copies them.
#include <cstdint>
#include "Runtime/Shaders/Base/ShaderKeywords.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"

struct ShaderStateContext
{
    int32_t word = 0;
    ShaderKeywordSet keywords;
    ShaderPropertySheet properties{kMemShader};
    // Set: the pass's stencil state is applied; clear: only the reference bits are forced.
    bool stencilAllowed = true;
    // 1 while a command buffer executes.
    uint8_t executingCommandBuffer = 0;

    void CopyFrom(const ShaderStateContext& other);

    // Made at engine start-up, gone at shut-down; null outside.
    static void CreateGlobal();
    static void DestroyGlobal();
    static ShaderStateContext* GetGlobal();
};
