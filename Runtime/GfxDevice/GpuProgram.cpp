#include "Runtime/GfxDevice/GpuProgram.h"

#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/GfxDeviceRenderer.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

Slot<void(void*)> gDestroyShaderSubProgram("DestroyShaderSubProgram");

GpuProgram::GpuProgram()
{
    std::fill(std::begin(channelBindings), std::end(channelBindings), -1);
}

GpuProgramCreateInfo::GpuProgramCreateInfo()
{
    std::fill(std::begin(channelBindings), std::end(channelBindings), -1);
    std::memset(requirements, 0, sizeof(requirements));
}

GpuProgramCreateInfo::~GpuProgramCreateInfo()
{
    delete parameters;
}

GpuProgramParamTable* CreateParameterTable(GpuProgramCreateInfo& info)
{
    info.parameters = new GpuProgramParamTable;
    return info.parameters;
}

namespace
{
enum
{
    kGpuProgramMetalVertex = 23,
    kGpuProgramMetalFragment = 24,
};

bool IsGLProgramType(int32_t type)
{
    return type >= 2 && type <= 8;
}

bool IsForeignProgramType(int32_t type)
{
    return type == 1 || (type >= 9 && type <= 12) || (type >= 15 && type <= 22) || type == 25;
}

// An OpenGL ES or GL device whose context level accepts the type.
bool GLDeviceAccepts(int32_t renderer, int32_t type)
{
    if (renderer != kGfxRendererOpenGLES20 && renderer != kGfxRendererOpenGLES3x && renderer != kGfxRendererOpenGLCore)
        return false;
    return GLContextAcceptsProgramType(type);
}
} // namespace

bool GLContextAcceptsProgramType(int32_t type)
{
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    const int32_t count = std::clamp(gles.gpuProgramTypeCount, 0, int32_t(std::size(gles.gpuProgramTypes)));
    return std::find(gles.gpuProgramTypes, gles.gpuProgramTypes + count, type) != gles.gpuProgramTypes + count;
}

bool ShouldSkipGpuProgramType(int32_t type)
{
    const int32_t renderer = GetRealGfxDevice().GetRenderer();
    if (renderer == kGfxRendererNull)
        return false;
    if (IsGLProgramType(type))
        return !GLDeviceAccepts(renderer, type);
    if (type == kGpuProgramMetalVertex || type == kGpuProgramMetalFragment)
        return renderer != kGfxRendererMetal;
    return IsForeignProgramType(type) || type == 13 || type == 14;
}

GpuProgram* CreateGpuProgramForDevice(int32_t type, const char* source, GpuProgramCreateInfo& info)
{
    const int32_t renderer = GetRealGfxDevice().GetRenderer();
    // GLSL programs are built by the OpenGL ES device itself, which runs its own creation.
    if (IsGLProgramType(type))
        return nullptr;
    if (IsForeignProgramType(type))
        return nullptr;
    if (type == kGpuProgramMetalVertex || type == kGpuProgramMetalFragment)
    {
        if (renderer != kGfxRendererMetal)
            return nullptr;
        // The Metal device builds programs with code itself; only the code-less vertex program
        // has a stand-in here.
        if (type != kGpuProgramMetalVertex || source != nullptr)
            return nullptr;
        GpuProgram* program = VX_NEW(GpuProgramDummyMetal, kMemGfxDevice);
        program->channelMask = info.channelMask;
        std::copy(std::begin(info.channelBindings), std::end(info.channelBindings), program->channelBindings);
        return program;
    }
    WarningString("GpuProgram creation error: shader program type is unrecognised. You might have a precompiled "
                  "shader asset from an old Vexal version.");
    return nullptr;
}
