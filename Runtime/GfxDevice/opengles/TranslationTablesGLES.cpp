#include "Runtime/GfxDevice/opengles/TranslationTablesGLES.h"
#include "Runtime/GfxDevice/opengles/FunctionTableGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

void TranslationTablesGLES::Init(const GraphicsCaps& caps, int32_t level)
{
    const bool separate = caps.gles.hasSeparateReadDraw;
    m_FramebufferTargets[0] = separate ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    m_FramebufferTargets[1] = separate ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
    const GLenum half = level == kGLContextLevelES20 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    const VertexFormatGLES formats[13] = {
        {GL_FLOAT, false, false},          {half, false, false},
        {GL_UNSIGNED_BYTE, false, true},   {GL_UNSIGNED_BYTE, false, true},
        {GL_BYTE, false, true},            {GL_UNSIGNED_SHORT, false, true},
        {GL_SHORT, false, true},           {GL_UNSIGNED_BYTE, true, false},
        {GL_BYTE, true, false},            {GL_UNSIGNED_SHORT, true, false},
        {GL_SHORT, true, false},           {GL_UNSIGNED_INT, true, false},
        {GL_INT, true, false},
    };
    for (int i = 0; i < 13; ++i)
        m_VertexFormats[i] = formats[i];
    const GLenum labels[kObjectLabelKindCount] = {GL_BUFFER_OBJECT_EXT,     GL_SHADER_OBJECT_EXT, GL_PROGRAM_OBJECT_EXT, GL_VERTEX_ARRAY_OBJECT_EXT,
                                                  GL_QUERY_OBJECT_EXT,      GL_TRANSFORM_FEEDBACK, GL_SAMPLER,           GL_TEXTURE,
                                                  GL_RENDERBUFFER,          GL_FRAMEBUFFER};
    for (int i = 0; i < kObjectLabelKindCount; ++i)
        m_LabelTypes[i] = labels[i];
}

VertexFormatGLES TranslationTablesGLES::GetVertexFormat(int32_t format) const
{
    return format >= 0 && format < 13 ? m_VertexFormats[format] : VertexFormatGLES{};
}

GLenum TranslationTablesGLES::GetLabelType(int32_t kind) const
{
    return kind >= 0 && kind < kObjectLabelKindCount ? m_LabelTypes[kind] : 0;
}
