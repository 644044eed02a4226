// The wrapper's GL buffer-object operations.
#include <cstring>
#include "Runtime/GfxDevice/opengles/DetectCapabilitiesGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

namespace
{
constexpr GLenum kTargets[10] = {GL_ELEMENT_ARRAY_BUFFER, GL_ARRAY_BUFFER, GL_COPY_WRITE_BUFFER, GL_COPY_READ_BUFFER,
                                 GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER, GL_UNIFORM_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER,
                                 GL_SHADER_STORAGE_BUFFER, GL_ATOMIC_COUNTER_BUFFER};

int32_t UploadIndex(int32_t requested)
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    return caps.useRequestedBufferTarget ? requested : caps.defaultBufferTarget;
}
} // namespace

GLenum GLWrapperGLES::BindBufferForUpload(GLuint name, int32_t targetIndex)
{
    const int32_t index = UploadIndex(targetIndex);
    if (index < 0 || index >= 10)
        return 0;
    if (index < 6)
        BindBuffer(index, name);
    else
        glBindBuffer(kTargets[index], name);
    return kTargets[index];
}

void GLWrapperGLES::UnbindBufferForUpload(int32_t targetIndex)
{
    const int32_t index = UploadIndex(targetIndex);
    if (index < 0 || index >= 10)
        return;
    if (index < 6)
        m_Cache.bufferTargets[index] = 0;
    glBindBuffer(kTargets[index], 0);
}

GLuint GLWrapperGLES::CreateBuffer(int32_t targetIndex, GLsizeiptr size, const void* data, GLenum hint)
{
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBufferData(BindBufferForUpload(name, targetIndex), size, data, hint);
    return name;
}

void GLWrapperGLES::DeleteBuffer(GLuint& name)
{
    if (name == 0 || name == kNoGLName)
        return;
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    auto unbind = [&](int32_t index) {
        if (m_Cache.bufferTargets[index] != name)
            return false;
        m_Cache.bufferTargets[index] = 0;
        glBindBuffer(kTargets[index], 0);
        return true;
    };
    unbind(1);
    // The device's next draw must bind its index buffer again.
    if (unbind(0))
        if (DeviceStateGLES* state = GetCurrentDeviceStateGLES())
            state->dirty = true;
    if (caps.hasCopyBuffer)
    {
        unbind(3);
        unbind(2);
    }
    const GLContextLevelInfo* level = GetContextLevelInfo(caps.featureLevel);
    if (level && (level->featureMask & (1u << 14)))
        unbind(4);
    if (caps.hasDrawIndirect)
        unbind(5);
    auto unbindIndexed = [&](uint32_t* cache, int32_t count, GLenum target) {
        for (int32_t i = 0; i < count; ++i)
            if (cache[i] == name)
            {
                cache[i] = 0;
                glBindBufferBase(target, static_cast<GLuint>(i), 0);
            }
    };
    unbindIndexed(m_Cache.uniformBuffers, 64, GL_UNIFORM_BUFFER);
    unbindIndexed(m_Cache.transformFeedbackBuffers, 4, GL_TRANSFORM_FEEDBACK_BUFFER);
    unbindIndexed(m_Cache.storageBuffers, 24, GL_SHADER_STORAGE_BUFFER);
    unbindIndexed(m_Cache.atomicCounterBuffers, 8, GL_ATOMIC_COUNTER_BUFFER);
    glDeleteBuffers(1, &name);
    name = kNoGLName;
}

void GLWrapperGLES::BufferData(GLuint name, int32_t targetIndex, GLsizeiptr size, const void* data, GLenum hint)
{
    glBufferData(BindBufferForUpload(name, targetIndex), size, data, hint);
}

void GLWrapperGLES::BufferSubData(GLuint name, int32_t targetIndex, GLintptr offset, GLsizeiptr size, const void* data)
{
    glBufferSubData(BindBufferForUpload(name, targetIndex), offset, size, data);
}

void* GLWrapperGLES::MapBufferRange(GLuint name, int32_t targetIndex, GLintptr offset, GLsizeiptr length, GLbitfield access)
{
    return glMapBufferRange(BindBufferForUpload(name, targetIndex), offset, length, access);
}

void GLWrapperGLES::UnmapBuffer(GLuint name, int32_t targetIndex) { glUnmapBuffer(BindBufferForUpload(name, targetIndex)); }

void GLWrapperGLES::FlushMappedBufferRange(GLuint name, int32_t targetIndex, GLintptr offset, GLsizeiptr length)
{
    glFlushMappedBufferRange(BindBufferForUpload(name, targetIndex), offset, length);
}

void GLWrapperGLES::CopyBufferSubData(GLuint source, GLuint destination, GLintptr sourceOffset, GLintptr destinationOffset, GLsizeiptr size)
{
    BindBufferForUpload(destination, 2);
    BindBuffer(3, source);
    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, sourceOffset, destinationOffset, size);
}

void GLWrapperGLES::ClearBuffer(GLuint name, int32_t targetIndex, GLintptr offset, GLsizeiptr length)
{
    const GLenum target = BindBufferForUpload(name, targetIndex);
    if (void* mapped = glMapBufferRange(target, offset, length, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT))
    {
        std::memset(mapped, 0, static_cast<size_t>(length));
        glUnmapBuffer(target);
    }
}
