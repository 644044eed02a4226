#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
ShaderStateContext* s_Global = nullptr;
}

void ShaderStateContext::CopyFrom(const ShaderStateContext& other)
{
    word = other.word;
    keywords = other.keywords;
    properties.CopyFrom(other.properties);
    stencilAllowed = other.stencilAllowed;
}

void ShaderStateContext::CreateGlobal()
{
    if (s_Global == nullptr)
        s_Global = VX_NEW(ShaderStateContext, kMemShader);
}

void ShaderStateContext::DestroyGlobal()
{
    VX_DELETE(s_Global, kMemShader);
    s_Global = nullptr;
}

ShaderStateContext* ShaderStateContext::GetGlobal() { return s_Global; }
