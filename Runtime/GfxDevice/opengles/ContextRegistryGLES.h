#pragma once
// One record per platform context the device has been current on, holding what cannot be shared
// between contexts (the default vertex array). The first record is the master.
#include <map>
#include <memory>
#include "Runtime/GfxDevice/opengles/PlatformContextGLES.h"

class GLWrapperGLES;

struct ContextRecordGLES
{
    PlatformContextGLES context = kNoContext;
    GLWrapperGLES* wrapper = nullptr;
    // (0, kNoContext) when vertex array objects are not used.
    ContextBoundName defaultVertexArray{0, kNoContext};
    // The context's own back-buffer framebuffer; name 0 until a framebuffer manager keeps one.
    ContextBoundName backBufferFramebuffer{0, kNoContext};
};

class ContextRegistryGLES
{
public:
    // kPlatformCurrentContext stands for the platform's current context; once a record exists it
    // returns the master.
    ContextRecordGLES* MakeCurrent(GLWrapperGLES& gl, PlatformContextGLES handle);
    // Regenerated when the stored name stopped being a vertex array.
    ContextBoundName GetDefaultVertexArray();
    ContextBoundName GetDefaultFramebuffer() const;
    // The device dropped its GL objects: every record's default vertex array is bound again and
    // no record is current (the master stays).
    void ResetAll(GLWrapperGLES& gl);

    ContextRecordGLES* GetCurrentRecord() const { return m_CurrentRecord; }
    ContextRecordGLES* GetMasterRecord() const { return m_MasterRecord; }
    size_t GetRecordCount() const { return m_Records.size(); }

private:
    std::map<PlatformContextGLES, std::unique_ptr<ContextRecordGLES>> m_Records;
    PlatformContextGLES m_CurrentHandle = kNoContext;
    ContextRecordGLES* m_CurrentRecord = nullptr;
    PlatformContextGLES m_MasterHandle = kNoContext;
    ContextRecordGLES* m_MasterRecord = nullptr;
};
