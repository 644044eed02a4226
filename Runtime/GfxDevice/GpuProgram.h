#pragma once
// GpuProgram: the compiled program of one shader stage that every back end derives from, the
// program types and which back end may build each, and the record through which a caller
// hands a sub-program to CreateGpuProgram and gets its parameter table back.
#include <cstddef>
#include <cstdint>
#include "Runtime/GfxDevice/GpuProgramParamTable.h"
#include "Runtime/Utilities/Slot.h"

class SortedIntVector;

enum
{
    kGpuProgramVertexChannelCount = 14
};

// The back-end kind an OpenGL ES program object reports.
enum
{
    kGpuProgramKindGLES = 6
};

class GpuProgram
{
public:
    GpuProgram();
    virtual ~GpuProgram() = default;

    virtual bool IsSupported() const { return !notSupported; }

    int32_t kind = -1;
    bool notSupported = false;
    bool secondFlag = false;
    int32_t backendTag = 1;
    int32_t channelMask = -1;                               // bit n: the program reads vertex channel n
    int32_t channelBindings[kGpuProgramVertexChannelCount]; // vertex input slot per channel, -1 unbound
};

// Stands for a Metal vertex program that has no code.
class GpuProgramDummyMetal : public GpuProgram
{
public:
    ~GpuProgramDummyMetal() override = default;
};

struct GpuProgramCreateInfo
{
    GpuProgramCreateInfo();
    ~GpuProgramCreateInfo();
    GpuProgramCreateInfo(const GpuProgramCreateInfo&) = delete;
    GpuProgramCreateInfo& operator=(const GpuProgramCreateInfo&) = delete;

    GpuProgramParamTable* parameters = nullptr;   // owned; filled by a back end that reflects
    SortedIntVector* usedPropertyNames = nullptr; // the caller's set
    const char* name = nullptr;                   // the shader's, for messages only
    const uint8_t* code = nullptr;                // the program's stored bytes, which may hold NULs
    size_t codeSize = 0;
    int32_t channelMask = -1; // in: the sub-program's; out: the linked program's
    int32_t channelBindings[kGpuProgramVertexChannelCount];
    GpuProgramParamTable serializedParameters;
    uint8_t requirements[32];
    int32_t hasCompilerPlugin = 0;
};

// A new empty table owned by the record; a table already there is not freed.
GpuProgramParamTable* CreateParameterTable(GpuProgramCreateInfo& info);

// Whether the GL context level's list of program types holds the type.
bool GLContextAcceptsProgramType(int32_t type);

// True when a sub-program of this type cannot run on the real device and is dropped quietly;
// unrecognised types pass so that creation reports them.
bool ShouldSkipGpuProgramType(int32_t type);

// The creation every back end shares: null for types this device cannot build (and a warning
// for unrecognised ones). `source` null means no code.
GpuProgram* CreateGpuProgramForDevice(int32_t type, const char* source, GpuProgramCreateInfo& info);

// Frees a shader sub-program handed to a device's DestroySubProgram; the shader system, which
// owns the type, installs it. Devices call it once the sub-program is no longer in use.
extern Slot<void(void* subProgram)> gDestroyShaderSubProgram;
inline void FreeShaderSubProgram(void* subProgram)
{
    if (auto destroy = gDestroyShaderSubProgram.Get())
        destroy(subProgram);
}
