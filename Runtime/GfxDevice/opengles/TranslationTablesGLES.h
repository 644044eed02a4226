#pragma once
// Engine values to GL values for the context the device runs on: framebuffer targets, texture
// targets and sampler types by dimension, the GraphicsFormat table, vertex attribute formats and
// object-label kinds, filled once when the wrapper is initialised.
#include <cstdint>
#include <utility>
#include <vector>
#include <GLES3/gl32.h>
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Shaders/Base/TextureQueries.h"

// Texture dimensions beyond the engine's own, which end at 6 (cube array).
enum : int32_t
{
    kTexDimBuffer = 7,
};
GLenum GetDefaultTextureTargetGLES(int32_t dimension);

struct FormatGLES
{
    GLenum internalFormat = 0, format = 0, type = 0;
    uint32_t flags = 0; // kFormatImmutable: allocate with glTexStorage*
};
enum : uint32_t
{
    kFormatImmutable = 1,
};

// The GraphicsFormat a GL internal format stands for (textures made outside the engine); 8 for
// anything else.
GraphicsFormat InternalFormatToGraphicsFormat(GLenum internalFormat);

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
    // A format outside 0-146 reads row 0, never past the table.
    const FormatGLES& GetFormat(GraphicsFormat format) const;
    // -1 for a target no dimension has.
    int32_t TargetToDimension(GLenum target) const;
    int32_t SamplerTypeToDimension(GLenum type) const;
    static bool IsMultisampleSamplerType(GLenum type) { return type == GL_SAMPLER_2D_MULTISAMPLE; }
    // The GL targets a texture of a dimension may have; only the default one in this system.
    size_t GetCandidateTargetCount(int32_t dimension) const;
    // A format outside the 13 vertex formats reads as an empty entry.
    VertexFormatGLES GetVertexFormat(int32_t format) const;
    // 0 for a kind outside the table.
    GLenum GetLabelType(int32_t kind) const;

private:
    void InitFormats(const GraphicsCaps& caps, int32_t level);

    GLenum m_FramebufferTargets[2] = {GL_FRAMEBUFFER, GL_FRAMEBUFFER};
    std::vector<std::pair<GLenum, int32_t>> m_ExtraTargets;
    std::vector<GLenum> m_CandidateTargets[6];
    std::vector<std::pair<GLenum, int32_t>> m_SamplerTypes;
    FormatGLES m_Formats[kGraphicsFormatCount];
    VertexFormatGLES m_VertexFormats[13] = {};
    GLenum m_LabelTypes[kObjectLabelKindCount] = {};
};

struct TextureID;
// The device's record behind a texture id, or null; an id outside the resource table is logged
// and treated as missing.
void* LookupTextureResourceGLES(TextureID id);
// False, logging the resource table's message, for an id the table cannot hold.
bool IsTextureIdInRangeGLES(TextureID id);
