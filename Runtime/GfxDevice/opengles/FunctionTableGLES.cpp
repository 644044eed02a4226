#include "Runtime/GfxDevice/opengles/FunctionTableGLES.h"
#include "Host/GL/GLContext.h"
#include <type_traits>
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GLExtensions.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr const char* kSlotNames[kFunctionSlotCountGLES] = {
#define GLES_SLOT(index, member, core, known, ...) known,
#include "Runtime/GfxDevice/opengles/FunctionTableGLES.def"
#undef GLES_SLOT
};

void ReportMissingEntry(int slot)
{
    LogMessageOnce(Format("OpenGL: %s is not available on this device; the call is skipped.", kSlotNames[slot]).c_str(),
                   kLogModeError, 0);
}

// Stands in for an entry point the driver lacks: a zero result, and one report per slot.
template <int Slot, typename F>
struct MissingEntry;
template <int Slot, typename R, typename... A>
struct MissingEntry<Slot, R (*)(A...)>
{
    static R Call(A...)
    {
        ReportMissingEntry(Slot);
        if constexpr (!std::is_void_v<R>)
            return R();
    }
};

// Fills a slot with `name` only while it is still empty.
struct Filler
{
    GLEntryPointResolver resolve;
    template <typename F>
    void operator()(F& slot, const char* name) const
    {
        if (!slot)
            slot = reinterpret_cast<F>(resolve(name));
    }
    // Takes `name` over whatever the slot holds, when the platform has it.
    template <typename F>
    void Prefer(F& slot, const char* name) const
    {
        if (auto entry = resolve(name))
            slot = reinterpret_cast<F>(entry);
    }
};
} // namespace

void (*ResolveGLEntryPoint(const char* name))() { return host::gl::GetProcAddress(name); }

const char* GetFunctionSlotNameGLES(FunctionSlotGLES slot)
{
    return slot >= 0 && slot < kFunctionSlotCountGLES ? kSlotNames[slot] : "";
}

void FunctionTableGLES::LoadBootstrap(GLEntryPointResolver resolve)
{
    glGetString = reinterpret_cast<decltype(glGetString)>(resolve("glGetString"));
    glGetIntegerv = reinterpret_cast<decltype(glGetIntegerv)>(resolve("glGetIntegerv"));
    glGetStringi = reinterpret_cast<decltype(glGetStringi)>(resolve("glGetStringi"));
    FillMissing();
}

void FunctionTableGLES::Load(int32_t level, GLEntryPointResolver resolve)
{
    // Core names on every level; what may be called is decided later from the caps. Every
    // slot starts empty, so no stand-in of an earlier load keeps an alternative out.
#define GLES_SLOT(index, member, core, known, ...) \
    member = nullptr; \
    if (const char* name = core) \
        member = reinterpret_cast<__VA_ARGS__>(resolve(name));
#include "Runtime/GfxDevice/opengles/FunctionTableGLES.def"
#undef GLES_SLOT

    const Filler fill{resolve};
    if (HasGLExtension(kGL_ARB_draw_buffers_blend))
    {
        fill(glBlendFuncSeparatei, "glBlendFuncSeparateiARB");
        fill(glBlendEquationi, "glBlendEquationiARB");
        fill(glBlendEquationSeparatei, "glBlendEquationSeparateiARB");
    }
    fill.Prefer(glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleEXT");
    fill(glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleEXT");
    fill(glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleIMG");
    fill(glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleIMG");
    fill(glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE");
    fill(glResolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE");
    fill(glRenderbufferStorageMultisample, "glRenderbufferStorageMultisampleNV");

    const bool es = IsESLevel(level);
    const char* const suffix = es ? "KHR" : "";
    fill(glDebugMessageControl, Format("glDebugMessageControl%s", suffix).c_str());
    fill(glDebugMessageCallback, Format("glDebugMessageCallback%s", suffix).c_str());
    fill(glDebugMessageInsert, Format("glDebugMessageInsert%s", suffix).c_str());
    fill(glObjectLabel, Format("glObjectLabel%s", suffix).c_str());
    fill(glGetObjectLabel, Format("glGetObjectLabel%s", suffix).c_str());
    fill(glPushDebugGroup, Format("glPushDebugGroup%s", suffix).c_str());
    fill(glPopDebugGroup, Format("glPopDebugGroup%s", suffix).c_str());

    fill(glPushGroupMarkerEXT, "glPushGroupMarkerEXT");
    fill(glPopGroupMarkerEXT, "glPopGroupMarkerEXT");
    fill(glLabelObjectEXT, "glLabelObjectEXT");
    fill(glGetObjectLabelEXT, "glGetObjectLabelEXT");

    for (const char* timerSuffix : {"EXT", "NV"})
    {
        fill(glGenQueries, "glGenQueriesEXT");
        fill(glDeleteQueries, "glDeleteQueriesEXT");
        fill(glBeginQuery, "glBeginQueryEXT");
        fill(glEndQuery, "glEndQueryEXT");
        fill(glGetQueryObjectui64v, Format("glGetQueryObjectui64v%s", timerSuffix).c_str());
    }

    if (IsLevelInRange(level, kGLContextLevelES31, kGLContextLevelES31AEP))
        fill(glTexBuffer, "glTexBufferEXT");
    else if (IsLevelInRange(level, kGLContextLevelGL43, kGLContextLevelGL45))
        fill(glTexBuffer, "glTexBuffer");

    if (IsLevelInRange(level, kGLContextLevelGL43, kGLContextLevelGL45) || HasGLExtension(kGL_ARB_texture_view))
        fill(glTextureView, "glTextureView");
    else if (HasGLExtension(kGL_OES_texture_view))
        fill(glTextureView, "glTextureViewOES");
    else if (HasGLExtension(kGL_EXT_texture_view))
        fill(glTextureView, "glTextureViewEXT");

    if (HasGLExtension(kGL_OES_texture_3D))
    {
        fill(glTexImage3D, "glTexImage3DOES");
        fill(glTexSubImage3D, "glTexSubImage3DOES");
    }
    if (HasGLExtension(kGL_OES_vertex_array_object))
    {
        fill(glBindVertexArray, "glBindVertexArrayOES");
        fill(glDeleteVertexArrays, "glDeleteVertexArraysOES");
        fill(glGenVertexArrays, "glGenVertexArraysOES");
    }
    if (HasGLExtension(kGL_EXT_draw_buffers))
        fill(glDrawBuffers, "glDrawBuffersEXT");
    else if (HasGLExtension(kGL_NV_draw_buffers))
        fill(glDrawBuffers, "glDrawBuffersNV");
    if (HasGLExtension(kGL_NV_read_buffer))
        fill(glReadBuffer, "glReadBufferNV");
    if (HasGLExtension(kGL_NV_framebuffer_blit))
        fill(glBlitFramebuffer, "glBlitFramebufferNV");
    if (HasGLExtension(kGL_EXT_discard_framebuffer))
        fill(glInvalidateFramebuffer, "glDiscardFramebufferEXT");
    if (HasGLExtension(kGL_EXT_map_buffer_range))
    {
        fill(glMapBufferRange, "glMapBufferRangeEXT");
        fill(glFlushMappedBufferRange, "glFlushMappedBufferRangeEXT");
        fill(glUnmapBuffer, "glUnmapBufferOES");
        fill(glUnmapBuffer, "glUnmapBufferEXT");
    }
    if (HasGLExtension(kGL_OES_mapbuffer))
    {
        fill(glMapBufferOES, "glMapBufferOES");
        fill(glUnmapBuffer, "glUnmapBufferOES");
    }
    if (HasGLExtension(kGL_OES_get_program_binary))
    {
        fill(glGetProgramBinary, "glGetProgramBinaryOES");
        fill(glProgramBinary, "glProgramBinaryOES");
    }
    if (HasGLExtension(kGL_OES_copy_image))
        fill(glCopyImageSubData, "glCopyImageSubDataOES");
    else if (HasGLExtension(kGL_EXT_copy_image))
        fill(glCopyImageSubData, "glCopyImageSubDataEXT");
    if (HasGLExtension(kGL_OES_tessellation_shader))
        fill(glPatchParameteri, "glPatchParameteriOES");
    else if (HasGLExtension(kGL_EXT_tessellation_shader))
        fill(glPatchParameteri, "glPatchParameteriEXT");
    if (HasGLExtension(kGL_OES_draw_elements_base_vertex))
    {
        fill(glDrawElementsBaseVertex, "glDrawElementsBaseVertexOES");
        fill(glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexOES");
    }
    else if (HasGLExtension(kGL_EXT_draw_elements_base_vertex))
    {
        fill(glDrawElementsBaseVertex, "glDrawElementsBaseVertexEXT");
        fill(glDrawElementsInstancedBaseVertex, "glDrawElementsInstancedBaseVertexEXT");
    }
    if (HasGLExtension(kGL_ARB_sparse_texture))
        fill(glTexPageCommitment, "glTexPageCommitmentARB");
    else if (HasGLExtension(kGL_EXT_sparse_texture))
        fill(glTexPageCommitment, "glTexPageCommitmentEXT");
    if (HasGLExtension(kGL_EXT_texture_storage))
    {
        fill(glTexStorage2D, "glTexStorage2DEXT");
        fill(glTexStorage3D, "glTexStorage3DEXT");
    }
    if (HasGLExtension(kGL_KHR_blend_equation_advanced))
        fill(glBlendBarrier, "glBlendBarrierKHR");
    else if (HasGLExtension(kGL_NV_blend_equation_advanced))
        fill(glBlendBarrier, "glBlendBarrierNV");
    if (IsLevelInRange(level, kGLContextLevelES30, kGLContextLevelES31AEP) && HasGLExtension(kGL_OVR_multiview))
    {
        fill(glFramebufferTextureMultiviewOVR, "glFramebufferTextureMultiviewOVR");
        if (HasGLExtension(kGL_OVR_multiview_multisampled_render_to_texture))
            fill(glFramebufferTextureMultisampleMultiviewOVR, "glFramebufferTextureMultisampleMultiviewOVR");
    }
    FillMissing();
}

void FunctionTableGLES::FillMissing()
{
#define GLES_SLOT(index, member, core, known, ...) \
    m_Loaded[index] = member != nullptr; \
    if (!member) \
        member = &MissingEntry<index, __VA_ARGS__>::Call;
#include "Runtime/GfxDevice/opengles/FunctionTableGLES.def"
#undef GLES_SLOT
}
