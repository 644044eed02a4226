#include "Runtime/GfxDevice/opengles/ContextRegistryGLES.h"
#include "Runtime/GfxDevice/opengles/DetectCapabilitiesGLES.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

namespace
{
bool UsesVertexArrayObjects() { return GetGraphicsCapsGLES().useVertexArrayObjects; }
} // namespace

ContextRecordGLES* ContextRegistryGLES::MakeCurrent(GLWrapperGLES& gl, PlatformContextGLES handle)
{
    if (handle == kPlatformCurrentContext)
    {
        gl.SetCurrentContext(GetCurrentPlatformContext());
        if (!m_Records.empty())
        {
            m_CurrentHandle = m_MasterHandle;
            m_CurrentRecord = m_MasterRecord;
            gl.ResetStateCache(*this);
            return m_CurrentRecord;
        }
    }
    else
        gl.SetCurrentContext(handle);

    if (handle != m_CurrentHandle)
    {
        auto found = m_Records.find(handle);
        if (found == m_Records.end())
        {
            auto record = std::make_unique<ContextRecordGLES>();
            record->context = handle;
            record->wrapper = &gl;
            record->backBufferFramebuffer = {0, handle};
            if (UsesVertexArrayObjects())
                record->defaultVertexArray = gl.GenVertexArray();
            const bool first = m_Records.empty();
            found = m_Records.emplace(handle, std::move(record)).first;
            if (first)
            {
                m_MasterHandle = handle;
                m_MasterRecord = found->second.get();
            }
        }
        m_CurrentHandle = handle;
        m_CurrentRecord = found->second.get();
    }
    gl.ResetStateCache(*this);
    return m_CurrentRecord;
}

ContextBoundName ContextRegistryGLES::GetDefaultVertexArray()
{
    if (!m_CurrentRecord)
        return {0, kNoContext};
    ContextBoundName& stored = m_CurrentRecord->defaultVertexArray;
    if (UsesVertexArrayObjects() && !m_CurrentRecord->wrapper->IsVertexArray(stored))
        stored = m_CurrentRecord->wrapper->GenVertexArray();
    return stored;
}

ContextBoundName ContextRegistryGLES::GetDefaultFramebuffer() const
{
    return m_CurrentRecord ? m_CurrentRecord->backBufferFramebuffer : ContextBoundName{0, kNoContext};
}

void ContextRegistryGLES::ResetAll(GLWrapperGLES& gl)
{
    for (auto& [handle, record] : m_Records)
        gl.BindVertexArray(record->defaultVertexArray);
    m_CurrentHandle = kNoContext;
    m_CurrentRecord = nullptr;
}
