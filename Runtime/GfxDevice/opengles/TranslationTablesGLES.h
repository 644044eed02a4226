#pragma once
// Engine values to GL values for the context the device runs on: framebuffer targets, vertex
// attribute formats and object-label kinds, filled once when the wrapper is initialised.
#include <cstdint>
#include <GLES3/gl32.h>

struct VertexFormatGLES
{
    GLenum type = 0;
    bool integer = false;
    bool normalized = false;
};

enum ObjectLabelKindGLES : int32_t
{
    kLabelBuffer,
    kLabelShader,
    kLabelProgram,
    kLabelVertexArray,
    kLabelQuery,
    kLabelTransformFeedback,
    kLabelSampler,
    kLabelTexture,
    kLabelRenderbuffer,
    kLabelFramebuffer,
    kObjectLabelKindCount
};

struct GraphicsCaps;

class TranslationTablesGLES
{
public:
    void Init(const GraphicsCaps& caps, int32_t level);
    // The GL target framebuffers are bound to in slot 0 (draw) and 1 (read).
    GLenum GetFramebufferTarget(int32_t slot) const { return m_FramebufferTargets[slot & 1]; }
    // A format outside the 13 vertex formats reads as an empty entry.
    VertexFormatGLES GetVertexFormat(int32_t format) const;
    // 0 for a kind outside the table.
    GLenum GetLabelType(int32_t kind) const;

private:
    GLenum m_FramebufferTargets[2] = {GL_FRAMEBUFFER, GL_FRAMEBUFFER};
    VertexFormatGLES m_VertexFormats[13] = {};
    GLenum m_LabelTypes[kObjectLabelKindCount] = {};
};
