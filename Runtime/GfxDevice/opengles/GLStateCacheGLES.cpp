// The wrapper's cached GL state operations, its reset, and the draw, clear and dispatch helpers.
#include <algorithm>
#include "Runtime/GfxDevice/opengles/ContextRegistryGLES.h"
#include "Runtime/GfxDevice/opengles/DetectCapabilitiesGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/GfxDevice/opengles/TranslationTablesGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

namespace
{
// Desktop enums the ES headers lack.
constexpr GLenum kGLLineSmooth = 0x0B20;
constexpr GLenum kGLMultisample = 0x809D;
constexpr GLenum kGLPolygonOffsetLine = 0x2A02;
constexpr GLenum kGLTextureCubeMapSeamless = 0x884F;
constexpr GLenum kGLProgramPointSize = 0x8642;
constexpr GLenum kGLDepthClamp = 0x864F;
constexpr GLenum kGLFramebufferSRGB = 0x8DB9;
constexpr GLenum kGLClipDistance0 = 0x3000;
constexpr GLenum kGLLine = 0x1B01;
constexpr GLenum kGLFill = 0x1B02;

constexpr GLenum kCapabilityEnums[kCapabilityBitCount] = {
    GL_BLEND,
    GL_CULL_FACE,
    GL_DEBUG_OUTPUT,
    GL_DEBUG_OUTPUT_SYNCHRONOUS,
    GL_DEPTH_TEST,
    GL_DITHER,
    kGLFramebufferSRGB,
    kGLLineSmooth,
    kGLMultisample,
    GL_POLYGON_OFFSET_FILL,
    kGLPolygonOffsetLine,
    GL_RASTERIZER_DISCARD,
    GL_SAMPLE_ALPHA_TO_COVERAGE,
    GL_SCISSOR_TEST,
    GL_STENCIL_TEST,
    kGLTextureCubeMapSeamless,
    kGLProgramPointSize,
    kGLDepthClamp,
};

constexpr GLenum kTopologies[6] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, 0, GL_LINES, GL_LINE_STRIP, GL_POINTS};

constexpr GLbitfield kBarrierBits[13] = {
    GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT,
    GL_ELEMENT_ARRAY_BARRIER_BIT,
    GL_UNIFORM_BARRIER_BIT,
    GL_TEXTURE_FETCH_BARRIER_BIT,
    GL_SHADER_IMAGE_ACCESS_BARRIER_BIT,
    GL_COMMAND_BARRIER_BIT,
    GL_PIXEL_BUFFER_BARRIER_BIT,
    GL_TEXTURE_UPDATE_BARRIER_BIT,
    GL_BUFFER_UPDATE_BARRIER_BIT,
    GL_FRAMEBUFFER_BARRIER_BIT,
    GL_TRANSFORM_FEEDBACK_BARRIER_BIT,
    GL_ATOMIC_COUNTER_BARRIER_BIT,
    GL_SHADER_STORAGE_BARRIER_BIT,
};

constexpr GLenum kBufferTargets[6] = {GL_ELEMENT_ARRAY_BUFFER, GL_ARRAY_BUFFER, GL_COPY_WRITE_BUFFER,
                                      GL_COPY_READ_BUFFER, GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER};

constexpr uint32_t kUnsetWord = 0xFFFFFFFFu;

bool LevelHasFeature(uint32_t bit)
{
    const GLContextLevelInfo* info = GetContextLevelInfo(GetGraphicsCapsGLES().featureLevel);
    return info && (info->featureMask & bit);
}
bool LevelHasInstancing() { return LevelHasFeature(1u << 11); }
bool LevelHasCompute() { return LevelHasFeature(1u << 14); }

// A cached indexed buffer binding: glBindBufferBase when the name changes.
void BindIndexed(const GLWrapperGLES& gl, bool valid, uint32_t* cache, int32_t count, GLenum target, int32_t index, GLuint name)
{
    if (index < 0 || index >= count || (valid && cache[index] == name))
        return;
    cache[index] = name;
    gl.glBindBufferBase(target, static_cast<GLuint>(index), name);
}
} // namespace

GLenum GetCapabilityEnumGLES(CapabilityBitGLES bit) { return bit >= 0 && bit < kCapabilityBitCount ? kCapabilityEnums[bit] : 0; }
GLenum GetTopologyGLES(int32_t topology) { return topology >= 0 && topology < 6 ? kTopologies[topology] : 0; }
GLbitfield GetMemoryBarrierBitGLES(int32_t bit) { return bit >= 0 && bit < 13 ? kBarrierBits[bit] : 0; }

GLenum GLWrapperGLES::DrawTopology(int32_t topology) const
{
    return m_Cache.programHasTessellation ? GL_PATCHES : GetTopologyGLES(topology);
}

void GLWrapperGLES::UseProgram(GLuint program, bool hasTessellation)
{
    m_Cache.programHasTessellation = hasTessellation;
    if (m_CacheValid && m_Cache.program == program)
        return;
    m_Cache.program = program;
    glUseProgram(program);
}

void GLWrapperGLES::Enable(CapabilityBitGLES bit)
{
    if (m_CacheValid && IsEnabled(bit))
        return;
    m_Cache.enabledCapabilities |= 1u << bit;
    glEnable(GetCapabilityEnumGLES(bit));
}

void GLWrapperGLES::Disable(CapabilityBitGLES bit)
{
    if (m_CacheValid && !IsEnabled(bit))
        return;
    m_Cache.enabledCapabilities &= ~(1u << bit);
    glDisable(GetCapabilityEnumGLES(bit));
}

void GLWrapperGLES::ActiveTexture(int32_t unit)
{
    if (m_CacheValid && m_Cache.activeTextureUnit == unit)
        return;
    m_Cache.activeTextureUnit = unit;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
}

void GLWrapperGLES::BindTexture(GLuint name, GLenum target)
{
    const int32_t unit = m_Cache.activeTextureUnit;
    if (unit < 0 || unit >= 32)
        return;
    m_Cache.textureTargets[unit] = target;
    if (m_CacheValid && m_Cache.textures[unit] == name)
        return;
    m_Cache.textures[unit] = name;
    glBindTexture(target, name);
}

void GLWrapperGLES::BindTextureOnUnit(int32_t unit, GLuint name, GLenum target)
{
    ActiveTexture(unit);
    BindTexture(name, target);
}

void GLWrapperGLES::BindSampler(int32_t unit, GLuint sampler)
{
    if (unit < 0 || unit >= 32 || (m_CacheValid && m_Cache.samplers[unit] == sampler))
        return;
    m_Cache.samplers[unit] = sampler;
    glBindSampler(static_cast<GLuint>(unit), sampler);
}

void GLWrapperGLES::BindBuffer(int32_t targetIndex, GLuint name)
{
    if (targetIndex < 0 || targetIndex >= 6 || (m_CacheValid && m_Cache.bufferTargets[targetIndex] == name))
        return;
    m_Cache.bufferTargets[targetIndex] = name;
    glBindBuffer(kBufferTargets[targetIndex], name);
}

void GLWrapperGLES::BindUniformBuffer(int32_t index, GLuint name)
{
    BindIndexed(*this, m_CacheValid, m_Cache.uniformBuffers, 64, GL_UNIFORM_BUFFER, index, name);
}

void GLWrapperGLES::BindTransformFeedbackBuffer(int32_t index, GLuint name)
{
    BindIndexed(*this, m_CacheValid, m_Cache.transformFeedbackBuffers, 4, GL_TRANSFORM_FEEDBACK_BUFFER, index, name);
}

void GLWrapperGLES::BindShaderStorageBuffer(int32_t index, GLuint name)
{
    BindIndexed(*this, m_CacheValid, m_Cache.storageBuffers, 24, GL_SHADER_STORAGE_BUFFER, index, name);
}

void GLWrapperGLES::BindAtomicCounterBuffer(int32_t index, GLuint name)
{
    BindIndexed(*this, m_CacheValid, m_Cache.atomicCounterBuffers, 8, GL_ATOMIC_COUNTER_BUFFER, index, name);
}

void GLWrapperGLES::BindFramebuffer(int32_t slot, const ContextBoundName& framebuffer)
{
    // Framebuffer bindings are skipped whatever the cache's validity: a reset forgets them first.
    ContextBoundName& cached = m_Cache.framebuffers[slot & 1];
    if ((cached.name == 0 && framebuffer.name == 0) || cached == framebuffer)
        return;
    const GLenum target = m_Tables->GetFramebufferTarget(slot);
    if (target == GL_FRAMEBUFFER)
        m_Cache.framebuffers[0] = m_Cache.framebuffers[1] = framebuffer;
    else
        cached = framebuffer;
    glBindFramebuffer(target, NameInCurrentContext(framebuffer));
}

void GLWrapperGLES::SetVertexAttribute(int32_t index, GLuint buffer, int32_t format, int32_t components, uint32_t stride, uint64_t offset)
{
    if (index < 0 || index >= 15)
        return;
    if (stride != 0)
    {
        if (!m_CacheValid || !((m_Cache.enabledAttributes >> index) & 1))
        {
            m_Cache.enabledAttributes |= 1u << index;
            glEnableVertexAttribArray(static_cast<GLuint>(index));
        }
    }
    else
        DisableVertexAttribute(index);

    VertexAttributeCacheGLES& cached = m_Cache.attributes[index];
    const VertexAttributeCacheGLES wanted{buffer, static_cast<uint16_t>(format), static_cast<uint8_t>(components), stride, offset};
    if (m_CacheValid && cached.buffer == wanted.buffer && cached.format == wanted.format && cached.components == wanted.components &&
        cached.stride == wanted.stride && cached.offset == wanted.offset)
        return;
    cached = wanted;
    BindBuffer(1, buffer);
    if (stride != 0)
    {
        const VertexFormatGLES gl = m_Tables->GetVertexFormat(format);
        const void* pointer = reinterpret_cast<const void*>(static_cast<uintptr_t>(offset));
        if (gl.integer)
            glVertexAttribIPointer(static_cast<GLuint>(index), components, gl.type, static_cast<GLsizei>(stride), pointer);
        else
            glVertexAttribPointer(static_cast<GLuint>(index), components, gl.type, gl.normalized ? GL_TRUE : GL_FALSE,
                                  static_cast<GLsizei>(stride), pointer);
        return;
    }
    // One value for every vertex; these match the device's default channel buffer.
    float value[4] = {0, 0, 0, 0};
    if (format == 0)
    {
        const float atZero[4] = {0, 0, -1, 0}, elsewhere[4] = {1, 0, 0, -1};
        std::copy_n(offset == 0 ? atZero : elsewhere, 4, value);
    }
    else if (offset == 0)
        value[2] = 1;
    else if (offset == 4)
        value[0] = value[3] = 1;
    else if (offset == 8)
        value[0] = value[1] = value[2] = value[3] = 1;
    glVertexAttrib4fv(static_cast<GLuint>(index), value);
}

void GLWrapperGLES::DisableVertexAttribute(int32_t index)
{
    if (index < 0 || index >= 15 || (m_CacheValid && !((m_Cache.enabledAttributes >> index) & 1)))
        return;
    m_Cache.enabledAttributes &= ~(1u << index);
    m_Cache.attributes[index] = VertexAttributeCacheGLES();
    glDisableVertexAttribArray(static_cast<GLuint>(index));
}

void GLWrapperGLES::SetPatchVertices(int32_t count)
{
    if (m_CacheValid && m_Cache.patchVertices == count)
        return;
    m_Cache.patchVertices = count;
    glPatchParameteri(GL_PATCH_VERTICES, count);
}

void GLWrapperGLES::SetStencilState(const StencilStateGLES* state, int32_t reference)
{
    if (!state || (m_Cache.stencilState == state && m_Cache.stencilReference == reference))
        return;
    m_Cache.stencilState = state;
    m_Cache.stencilReference = reference;
    if (state->enable)
        Enable(kCapStencilTest);
    else
        Disable(kCapStencilTest);
    glStencilFuncSeparate(GL_FRONT, state->front[0], reference, state->readMask);
    glStencilOpSeparate(GL_FRONT, state->front[2], state->front[3], state->front[1]);
    glStencilFuncSeparate(GL_BACK, state->back[0], reference, state->readMask);
    glStencilOpSeparate(GL_BACK, state->back[2], state->back[3], state->back[1]);
    glStencilMask(state->writeMask);
}

void GLWrapperGLES::SetWireframe(bool on)
{
    if (!GetGraphicsCapsGLES().hasPolygonMode || (m_CacheValid && m_Cache.wireframe == on))
        return;
    m_Cache.wireframe = on;
    if (on)
        Enable(kCapPolygonOffsetLine);
    else
        Disable(kCapPolygonOffsetLine);
    glPolygonMode(GL_FRONT_AND_BACK, on ? kGLLine : kGLFill);
}

void GLWrapperGLES::SetCullMode(int32_t mode)
{
    if (m_CacheValid && m_Cache.cullMode == mode)
        return;
    m_Cache.cullMode = mode;
    if (mode == 0)
        Disable(kCapCullFace);
    else if (mode == 1 || mode == 2)
    {
        glCullFace(mode == 1 ? GL_FRONT : GL_BACK);
        Enable(kCapCullFace);
    }
}

void GLWrapperGLES::SetClipDistances(uint32_t mask)
{
    if (!GetGraphicsCapsGLES().hasClipDistances || (m_CacheValid && m_Cache.clipDistances == mask))
        return;
    const uint32_t changed = m_CacheValid ? m_Cache.clipDistances ^ mask : 0xFFu;
    m_Cache.clipDistances = mask;
    for (uint32_t bit = 0; bit < 32; ++bit)
        if ((changed >> bit) & 1)
        {
            if ((mask >> bit) & 1)
                glEnable(kGLClipDistance0 + bit);
            else
                glDisable(kGLClipDistance0 + bit);
        }
}

void GLWrapperGLES::DrawArrays(int32_t topology, GLint first, GLsizei count, GLsizei instances)
{
    if (instances > 1 && LevelHasInstancing())
        glDrawArraysInstanced(DrawTopology(topology), first, count, instances);
    else
        glDrawArrays(DrawTopology(topology), first, count);
}

void GLWrapperGLES::DrawElements(int32_t topology, uint64_t indexOffset, GLsizei indexCount, GLint baseVertex, GLsizei instances, int32_t indexSize)
{
    if (indexSize == 4 && !GetGraphicsCaps().has32BitIndexBuffers)
    {
        LogMessageAt("OpenGL: GPU does not support 32 bit mesh index buffers; skipped draw call", __FILE__, __LINE__, kLogModeAssert);
        return;
    }
    const GLenum type = indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    const void* indices = reinterpret_cast<const void*>(static_cast<uintptr_t>(indexOffset));
    const GLenum mode = DrawTopology(topology);
    const bool instanced = instances > 1 && LevelHasInstancing();
    if (baseVertex != 0 && GetGraphicsCapsGLES().hasBaseVertex)
    {
        if (instanced)
            glDrawElementsInstancedBaseVertex(mode, indexCount, type, indices, instances, baseVertex);
        else
            glDrawElementsBaseVertex(mode, indexCount, type, indices, baseVertex);
    }
    else if (instanced)
        glDrawElementsInstanced(mode, indexCount, type, indices, instances);
    else
        glDrawElements(mode, indexCount, type, indices);
}

void GLWrapperGLES::DrawTransformFeedback(int32_t topology, GLuint buffer, GLsizei count)
{
    glBeginTransformFeedback(GetTopologyGLES(topology));
    glDrawArrays(DrawTopology(topology), 0, count);
    glEndTransformFeedback();
}

void GLWrapperGLES::DrawArraysIndirect(int32_t topology, GLuint buffer, uint64_t offset)
{
    BindBuffer(5, buffer);
    glDrawArraysIndirect(DrawTopology(topology), reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
}

void GLWrapperGLES::DrawElementsIndirect(int32_t topology, GLuint buffer, uint64_t offset, int32_t indexSize)
{
    BindBuffer(5, buffer);
    glDrawElementsIndirect(DrawTopology(topology), indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(static_cast<uintptr_t>(offset)));
}

void GLWrapperGLES::DispatchCompute(GLuint x, GLuint y, GLuint z) { glDispatchCompute(x, y, z); }

void GLWrapperGLES::DispatchComputeIndirect(GLuint buffer, uint64_t offset)
{
    BindBuffer(4, buffer);
    glDispatchComputeIndirect(static_cast<GLintptr>(offset));
}

void GLWrapperGLES::Clear(GLbitfield flags, const float color[4], bool alphaOnly, GLint stencil, float depth)
{
    if (flags == 0)
        return;
    if (alphaOnly)
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    if (flags & GL_COLOR_BUFFER_BIT)
        glClearColor(color[0], color[1], color[2], color[3]);
    if (flags & GL_DEPTH_BUFFER_BIT)
    {
        if (GetGraphicsCapsGLES().hasClearDepthf)
            glClearDepthf(depth);
        else
            glClearDepth(depth);
    }
    if (flags & GL_STENCIL_BUFFER_BIT)
        glClearStencil(stencil);
    glClear(flags);
    if (alphaOnly)
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void GLWrapperGLES::Submit(int32_t mode)
{
    if (mode == 1)
        glFinish();
    else
        glFlush();
}

GLint GLWrapperGLES::GetInteger(GLenum name) const
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

void GLWrapperGLES::SetObjectLabel(int32_t kind, GLuint name, const char* label)
{
    if (GetGraphicsCapsGLES().hasDebugLabels)
        glLabelObjectEXT(m_Tables->GetLabelType(kind), name, 0, label);
}

void GLWrapperGLES::GetObjectLabel(int32_t kind, GLuint name, GLsizei size, char* out)
{
    if (!GetGraphicsCapsGLES().hasDebugLabels)
        return;
    GLsizei length = 0;
    glGetObjectLabelEXT(m_Tables->GetLabelType(kind), name, size, &length, out);
}

void GLWrapperGLES::ResetStateCache(ContextRegistryGLES& registry)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCapsGLES& gles = GetGraphicsCapsGLES();
    const int32_t level = gles.featureLevel;

    m_CurrentContext = GetCurrentPlatformContext();
    m_OwnerThread = std::this_thread::get_id();
    m_CacheValid = false;
    m_Cache.enabledCapabilities = 0;

    glDisable(GL_DEPTH_TEST);
    for (CapabilityBitGLES bit : {kCapBlend, kCapSampleAlphaToCoverage, kCapStencilTest, kCapPolygonOffsetFill, kCapScissorTest})
        Disable(bit);
    if (gles.srgbWriteControl)
        Disable(kCapFramebufferSRGB);
    Enable(kCapDither);
    if (IsDesktopLevel(level) && caps.hasMultiSampleRenderTargets)
        Enable(kCapMultisample);
    if (gles.hasSeamlessCubemap)
        Enable(kCapTextureCubeMapSeamless);
    if (gles.hasProgramPointSize)
        Enable(kCapProgramPointSize);

    glDepthMask(GL_FALSE);
    Enable(kCapDepthTest);
    glDepthFunc(GL_ALWAYS);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    glStencilMask(0xFF);
    SetCullMode(2);
    glFrontFace(GL_CW);
    m_Cache.wireframe = false;
    SetWireframe(false);
    m_Cache.clipDistances = 0;

    const int32_t units = std::clamp(caps.maxTexUnits, 0, 32);
    std::fill(std::begin(m_Cache.samplers), std::end(m_Cache.samplers), kUnsetWord);
    if (gles.hasSamplerObjects)
        for (int32_t unit = 0; unit < units; ++unit)
            BindSampler(unit, 0);

    std::fill(std::begin(m_Cache.bufferTargets), std::end(m_Cache.bufferTargets), kUnsetWord);
    BindBuffer(1, 0);
    BindBuffer(0, 0);
    if (gles.hasDrawIndirect)
        BindBuffer(5, 0);
    if (gles.hasCopyBuffer)
    {
        BindBuffer(3, 0);
        BindBuffer(2, 0);
    }
    auto resetIndexed = [this](uint32_t* cache, int32_t count, int32_t limit, void (GLWrapperGLES::*bind)(int32_t, GLuint)) {
        for (int32_t i = 0; i < std::min(count, limit); ++i)
        {
            cache[i] = kUnsetWord;
            (this->*bind)(i, 0);
        }
    };
    if (gles.hasUniformBuffers)
        resetIndexed(m_Cache.uniformBuffers, gles.maxUniformBufferBindings, 64, &GLWrapperGLES::BindUniformBuffer);
    if (gles.maxTransformFeedbackBuffers > 0)
        resetIndexed(m_Cache.transformFeedbackBuffers, gles.maxTransformFeedbackBuffers, 4, &GLWrapperGLES::BindTransformFeedbackBuffer);
    if (LevelHasCompute())
    {
        resetIndexed(m_Cache.storageBuffers, gles.maxStorageBufferBindings, 24, &GLWrapperGLES::BindShaderStorageBuffer);
        resetIndexed(m_Cache.atomicCounterBuffers, gles.maxAtomicCounterBufferBindings, 8, &GLWrapperGLES::BindAtomicCounterBuffer);
        BindBuffer(4, 0);
    }
    m_Cache.patchVertices = -1;

    m_Cache.program = 0;
    glUseProgram(0);
    m_Cache.activeTextureUnit = -1;
    for (int32_t unit = units - 1; unit >= 0; --unit)
    {
        m_Cache.textures[unit] = 0;
        BindTextureOnUnit(unit, 0, GL_TEXTURE_2D);
    }

    if (level != kGLContextLevelES20)
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    m_Cache.framebuffers[0] = m_Cache.framebuffers[1] = {kNoGLName, kUnmatchedContext};
    BindFramebuffer(0, registry.GetDefaultFramebuffer());
    BindFramebuffer(1, {0, m_CurrentContext});

    m_Cache.defaultVertexArray = registry.GetDefaultVertexArray();
    if (gles.useVertexArrayObjects)
        BindVertexArray(m_Cache.defaultVertexArray);

    for (int32_t index = 0; index < std::min(gles.maxVertexAttributes, 15); ++index)
    {
        m_Cache.enabledAttributes |= 1u << index; // so the disable below is issued
        DisableVertexAttribute(index);
    }
    m_CacheValid = true;
}
