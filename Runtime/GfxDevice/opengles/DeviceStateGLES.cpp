#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include <algorithm>
#include "Runtime/GfxDevice/opengles/DetectCapabilitiesGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

namespace
{
DeviceStateGLES* s_CurrentDeviceState = nullptr;

bool LevelHas(uint32_t bit)
{
    const GLContextLevelInfo* info = GetContextLevelInfo(GetGraphicsCapsGLES().featureLevel);
    return info && (info->featureMask & bit);
}

int32_t TextureUnitCount() { return std::clamp(GetGraphicsCaps().maxTexUnits, 0, 64); }
} // namespace

void DeviceStateGLES::ApplyProgram(GLWrapperGLES& gl, GLuint newProgram, bool hasTessellation, int32_t patchVertices, uint32_t clipMask)
{
    if (newProgram != gl.GetStateCache().program)
        gl.UseProgram(newProgram, hasTessellation);
    if (hasTessellation && LevelHas(1u << 17))
        gl.SetPatchVertices(patchVertices);
    gl.SetClipDistances(clipMask);
    program = newProgram;
    dirty = true;
}

void DeviceStateGLES::ForgetTexture(GLuint name)
{
    for (int32_t unit = 0; unit < TextureUnitCount(); ++unit)
        if (units[unit].name == name)
            units[unit] = TextureUnit();
}

void DeviceStateGLES::BindTexture(GLWrapperGLES& gl, GLuint name, GLenum target, int32_t unit, uint32_t samplerKey)
{
    if (unit < 0 || unit >= TextureUnitCount())
    {
        ErrorString("OpenGL Error: Invalid texture unit!");
        return;
    }
    if (unit != activeUnit)
    {
        gl.ActiveTexture(unit);
        activeUnit = unit;
    }
    TextureUnit& slot = units[unit];
    if (slot.samplerKey != samplerKey && LevelHas(1u << 14))
    {
        GLuint sampler = 0;
        if (samplerKey < 512)
        {
            if (samplers[samplerKey] == 0)
                samplers[samplerKey] = gl.CreateSamplerObject(target, samplerKey & 3, (samplerKey >> 2) & 3, (samplerKey >> 4) & 3,
                                                              (samplerKey >> 6) & 3, 0);
            sampler = samplers[samplerKey];
        }
        gl.BindSampler(unit, sampler);
        slot.samplerKey = samplerKey;
    }
    usedUnits = std::max(usedUnits, unit + 1);
    if (slot.name != name)
    {
        gl.BindTexture(name, target);
        slot.name = name;
        slot.target = target;
    }
}

void DeviceStateGLES::Reset(GLWrapperGLES& gl, ContextRegistryGLES& registry)
{
    for (TextureUnit& unit : units)
        unit = TextureUnit();
    usedUnits = 0;
    activeUnit = -1;
    program = 0;
    gl.ResetStateCache(registry);
    renderStates.BindResetConfiguration();
}

DeviceStateGLES* GetCurrentDeviceStateGLES() { return s_CurrentDeviceState; }
void SetCurrentDeviceStateGLES(DeviceStateGLES* state) { s_CurrentDeviceState = state; }
