// The wrapper's texture-object operations: storage, uploads, sampler state, swizzles, sparse
// textures, texture buffers and image copies.
#include <algorithm>
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/opengles/DetectCapabilitiesGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/GfxDevice/opengles/SamplersGLES.h"
#include "Runtime/GfxDevice/opengles/TranslationTablesGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr GLenum kTextureSparse = 0x91A6, kVirtualPageSizeX = 0x9195, kVirtualPageSizeY = 0x9196, kNumSparseLevels = 0x91AA;
constexpr GLenum kLodBias = 0x8501, kSRGBDecode = 0x8A48, kDecode = 0x8A49, kSkipDecode = 0x8A4A;

bool IsMultisampleTarget(GLenum target) { return target == GL_TEXTURE_2D_MULTISAMPLE || target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY; }

// Mip levels of a cube whose edge is the format's block size: 1 for uncompressed formats.
int32_t BlockMipLevels(GraphicsFormat format)
{
    if (!IsCompressedFormat(format))
        return 1;
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    int32_t edge = std::max({int32_t(desc.blockWidth), int32_t(desc.blockHeight), int32_t(desc.blockDepth), 1});
    int32_t levels = 1;
    while (edge > 1)
    {
        edge >>= 1;
        ++levels;
    }
    return levels;
}

bool IsLayered(int32_t dimension) { return dimension == kTexDim3D || dimension == kTexDim2DArray || dimension == kTexDimCubeArray; }
bool IsArray(int32_t dimension) { return dimension == kTexDim2DArray || dimension == kTexDimCubeArray; }

// Binds a texture on the active unit for the duration of an operation.
class ScopedTextureBind
{
public:
    ScopedTextureBind(GLWrapperGLES& gl, GLuint name, GLenum target)
        : m_GL(gl)
    {
        const StateCacheGLES& cache = gl.GetStateCache();
        const int32_t unit = std::clamp(cache.activeTextureUnit, 0, 31);
        m_Name = cache.textures[unit];
        m_Target = cache.textureTargets[unit];
        gl.BindTexture(name, target);
    }
    ~ScopedTextureBind() { m_GL.BindTexture(m_Name, m_Target ? m_Target : GL_TEXTURE_2D); }

private:
    GLWrapperGLES& m_GL;
    GLuint m_Name;
    GLenum m_Target;
};
} // namespace

GLuint GLWrapperGLES::GenTexture()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}

GLuint GLWrapperGLES::CreateTexture(GraphicsFormat format, int32_t mips, int32_t samples, int32_t width, int32_t height, int32_t depth)
{
    const GLuint name = GenTexture();
    AllocateTextureStorage(name, GL_TEXTURE_2D, format, mips, samples, width, height, depth);
    return name;
}

int32_t GLWrapperGLES::AllocateTextureStorage(GLuint name, GLenum target, GraphicsFormat format, int32_t mips, int32_t samples, int32_t width,
                                              int32_t height, int32_t depth)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCapsGLES& gles = GetGraphicsCapsGLES();
    const FormatGLES& row = m_Tables->GetFormat(format);
    const int32_t dimension = m_Tables->TargetToDimension(target);
    const int32_t blockLevels = BlockMipLevels(format);
    const int32_t reduced = mips < 2 ? mips : (mips < blockLevels ? 1 : mips - blockLevels + 1);
    const int32_t storageLevels = caps.hasMipMaxLevel ? mips : reduced;
    const bool compressed = IsCompressedFormat(format);

    ScopedTextureBind bind(*this, name, target);
    const bool multisample = IsMultisampleTarget(target) && gles.hasTextureMultisample;
    if (gles.hasTextureStorage)
    {
        GLint immutable = 0;
        glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
        if (immutable == 1)
            return reduced;
    }
    if (!multisample)
    {
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, mips < 2 ? GL_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if (gles.hasTextureBaseLevel)
            glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
        if (caps.hasMipMaxLevel)
            glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, reduced - 1);
    }
    if ((row.flags & kFormatImmutable) && (!multisample || gles.hasTextureMultisample))
    {
        if (IsLayered(dimension))
        {
            if (multisample)
                glTexStorage3DMultisample(target, samples, row.internalFormat, width, height, depth, GL_FALSE);
            else
                glTexStorage3D(target, storageLevels, row.internalFormat, width, height, depth);
        }
        else if (multisample)
            glTexStorage2DMultisample(target, samples, row.internalFormat, width, height, GL_TRUE);
        else
            glTexStorage2D(target, storageLevels, row.internalFormat, width, height);
        return reduced;
    }
    if (dimension < kTexDim2D || dimension > kTexDimCubeArray)
        return reduced;
    const GLenum internal = GetGraphicsCapsGLES().featureLevel == kGLContextLevelES20 ? row.format : row.internalFormat;
    const int32_t faces = dimension == kTexDimCube ? 6 : 1;
    for (int32_t face = 0; face < faces; ++face)
    {
        const GLenum faceTarget = dimension == kTexDimCube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target;
        if (compressed)
        {
            if (IsLayered(dimension))
                glCompressedTexImage3D(target, 0, row.internalFormat, width, height, depth, 0, 0, nullptr);
            else
                glCompressedTexImage2D(faceTarget, 0, row.internalFormat, width, height, 0, 0, nullptr);
        }
        else if (IsLayered(dimension))
            glTexImage3D(target, 0, internal, width, height, depth, 0, row.format, row.type, nullptr);
        else if (multisample)
            glTexImage2DMultisample(target, samples, internal, width, height, GL_TRUE);
        else
            glTexImage2D(faceTarget, 0, internal, width, height, 0, row.format, row.type, nullptr);
    }
    if (target != GL_TEXTURE_EXTERNAL_OES && mips > 1)
        glGenerateMipmap(target);
    return reduced;
}

void GLWrapperGLES::UnbindTextureEverywhere(GLuint name)
{
    const int32_t active = m_Cache.activeTextureUnit;
    const int32_t units = std::clamp(GetGraphicsCaps().maxTexUnits, 0, 32);
    for (int32_t unit = 0; unit < units; ++unit)
        if (m_Cache.textures[unit] == name)
            BindTextureOnUnit(unit, 0, m_Cache.textureTargets[unit]);
    if (active >= 0)
        ActiveTexture(active);
}

void GLWrapperGLES::DeleteTexture(GLuint& name)
{
    if (name == 0 || name == kNoGLName)
        return;
    UnbindTextureEverywhere(name);
    glDeleteTextures(1, &name);
    name = kNoGLName;
}

void GLWrapperGLES::UploadImage(GLuint name, GLenum target, int32_t faceOrLayer, GraphicsFormat format, int32_t level, int32_t width,
                                int32_t height, int32_t depth, GLsizei imageSize, const void* data)
{
    const FormatGLES& row = m_Tables->GetFormat(format);
    const int32_t dimension = m_Tables->TargetToDimension(target);
    const bool compressed = IsCompressedFormat(format);
    const GLenum callTarget = dimension == kTexDimCube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + faceOrLayer : target;
    ScopedTextureBind bind(*this, name, target);
    if (row.flags & kFormatImmutable)
    {
        if (compressed)
        {
            if (IsArray(dimension))
                glCompressedTexSubImage3D(target, level, 0, 0, faceOrLayer, width, height, 1, row.internalFormat, imageSize, data);
            else
                glCompressedTexSubImage2D(callTarget, level, 0, 0, width, height, row.internalFormat, imageSize, data);
        }
        else if (dimension == kTexDim3D)
            glTexSubImage3D(target, level, 0, 0, 0, width, height, depth, row.format, row.type, data);
        else if (IsArray(dimension))
            glTexSubImage3D(target, level, 0, 0, faceOrLayer, width, height, 1, row.format, row.type, data);
        else
            glTexSubImage2D(callTarget, level, 0, 0, width, height, row.format, row.type, data);
        return;
    }
    const GLenum internal = GetGraphicsCapsGLES().featureLevel == kGLContextLevelES20 ? row.format : row.internalFormat;
    if (compressed)
    {
        if (IsArray(dimension))
            glCompressedTexSubImage3D(target, level, 0, 0, faceOrLayer, width, height, 1, row.internalFormat, imageSize, data);
        else
            glCompressedTexImage2D(callTarget, level, row.internalFormat, width, height, 0, imageSize, data);
    }
    else if (dimension == kTexDim3D)
        glTexImage3D(target, level, internal, width, height, depth, 0, row.format, row.type, data);
    else if (IsArray(dimension))
        glTexSubImage3D(target, level, 0, 0, faceOrLayer, width, height, 1, row.format, row.type, data);
    else
        glTexImage2D(callTarget, level, internal, width, height, 0, row.format, row.type, data);
}

void GLWrapperGLES::UploadSubImage(GLuint name, GLenum target, GraphicsFormat format, int32_t level, int32_t x, int32_t y, int32_t z,
                                   int32_t width, int32_t height, int32_t depth, GLsizei imageSize, const void* data)
{
    const FormatGLES& row = m_Tables->GetFormat(format);
    ScopedTextureBind bind(*this, name, target);
    if (IsCompressedFormat(format))
        glCompressedTexSubImage2D(target, level, x, y, width, height, row.internalFormat, imageSize, data);
    else if (m_Tables->TargetToDimension(target) == kTexDim3D)
        glTexSubImage3D(target, level, x, y, z, width, height, depth, row.format, row.type, data);
    else
        glTexSubImage2D(target, level, x, y, width, height, row.format, row.type, data);
}

void GLWrapperGLES::GenerateMipmaps(GLuint name, GLenum target)
{
    if (target == GL_TEXTURE_EXTERNAL_OES)
        return;
    ScopedTextureBind bind(*this, name, target);
    glGenerateMipmap(target);
}

void GLWrapperGLES::ApplySamplerState(GLenum target, const SamplerStateGLES& state, bool srgbDecode)
{
    if (IsMultisampleTarget(target))
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCapsGLES& gles = GetGraphicsCapsGLES();
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GetWrapModeGLES(target, state.wrapU));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GetWrapModeGLES(target, state.wrapV));
    if (caps.has3DTextures)
        glTexParameteri(target, GL_TEXTURE_WRAP_R, GetWrapModeGLES(target, state.wrapW));
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GetMagFilterGLES(state.filter));
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GetMinFilterGLES(target, state.filter, state.hasMipmaps));
    if (state.anisotropy >= 1 && caps.hasAnisoFilter)
        glTexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(caps.maxAnisoLevel, state.anisotropy));
    if (caps.hasMipLevelBias)
        glTexParameterf(target, kLodBias, state.mipBias);
    if (caps.hasShadowSamplers)
    {
        if (state.compareMode == 1)
            glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
        else if (state.compareMode == 0)
        {
            glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
    }
    if (gles.hasSRGBDecode)
        glTexParameteri(target, kSRGBDecode, srgbDecode ? kDecode : kSkipDecode);
}

void GLWrapperGLES::SetSwizzle(GLenum target, int32_t r, int32_t g, int32_t b, int32_t a)
{
    constexpr GLenum kSources[6] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA, GL_ZERO, GL_ONE};
    auto source = [&](int32_t value) { return static_cast<GLint>(kSources[std::clamp(value, 0, 5)]); };
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_R, source(r));
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_G, source(g));
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_B, source(b));
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, source(a));
}

bool GLWrapperGLES::CreateSparseTexture(GLenum target, int32_t mips, GraphicsFormat format, int32_t width, int32_t height, int32_t& tileWidth,
                                        int32_t& tileHeight, int32_t& sparseLevels)
{
    const GLenum internal = m_Tables->GetFormat(format).internalFormat;
    GLint tile[2] = {0, 0};
    glGetInternalformativ(target, internal, kVirtualPageSizeX, 1, &tile[0]);
    glGetInternalformativ(target, internal, kVirtualPageSizeY, 1, &tile[1]);
    tileWidth = tile[0];
    tileHeight = tile[1];
    // An all-ones tile size takes any size; a zero one only size 0.
    auto fits = [](int32_t size, int32_t tileSize) {
        if (static_cast<uint32_t>(tileSize) == 0xFFFFFFFFu)
            return true;
        return tileSize == 0 ? size == 0 : size % tileSize == 0;
    };
    if (!fits(width, tileWidth) || !fits(height, tileHeight))
    {
        ErrorString(Format("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is %ix%i; trying to create "
                           "texture of size %ix%i",
                           tileWidth, tileHeight, width, height)
                        .c_str());
        return false;
    }
    glTexParameteri(target, kTextureSparse, GL_TRUE);
    glTexStorage2D(target, mips, internal, width, height);
    GLint levels = 0;
    glGetTexParameteriv(target, kNumSparseLevels, &levels);
    sparseLevels = levels;
    if (sparseLevels < mips)
        glTexPageCommitment(target, sparseLevels, 0, 0, 0, std::max(width >> sparseLevels, 1), std::max(height >> sparseLevels, 1), 1, GL_TRUE);
    return true;
}

void GLWrapperGLES::CommitSparsePages(GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei width, GLsizei height, GLsizei depth,
                                      GLboolean commit)
{
    glTexPageCommitment(target, level, x, y, z, width, height, depth, commit);
}

void GLWrapperGLES::AttachTextureBuffer(GLuint name, GraphicsFormat format, GLuint buffer)
{
    BindTexture(name, GL_TEXTURE_BUFFER);
    glTexBuffer(GL_TEXTURE_BUFFER, m_Tables->GetFormat(format).internalFormat, buffer);
}

void GLWrapperGLES::CopyImage(GLuint source, GLenum sourceTarget, int32_t sourceLevel, int32_t sx, int32_t sy, int32_t sz, GLuint destination,
                              GLenum destinationTarget, int32_t destinationLevel, int32_t dx, int32_t dy, int32_t dz, int32_t width,
                              int32_t height, int32_t depth, int32_t mipCount, int32_t layerCount)
{
    if (GetGraphicsCaps().copyTextureSupport == 0)
        return;
    const bool destination3D = destinationTarget == GL_TEXTURE_3D;
    for (int32_t layer = 0; layer < layerCount; ++layer)
        for (int32_t mip = 0; mip < mipCount; ++mip)
            glCopyImageSubData(source, sourceTarget, sourceLevel + mip, sx, sy, sz + layer, destination, destinationTarget,
                               destinationLevel + mip, dx, dy, dz + layer, std::max(width >> mip, 1), std::max(height >> mip, 1),
                               destination3D ? std::max(depth >> mip, 1) : 1);
}

GLenum GLWrapperGLES::GetTextureTarget(int32_t dimension, GLuint name)
{
    if (dimension < kTexDim2D || dimension > kTexDimBuffer)
        return 0;
    return (this->*m_TargetQueries[dimension - kTexDim2D])(dimension, name);
}

GLenum GLWrapperGLES::ChooseTargetQuery(int32_t dimension, GLuint name)
{
    // Every dimension has only its default target here, so nothing needs asking GL.
    m_TargetQueries[dimension - kTexDim2D] = &GLWrapperGLES::DefaultTarget;
    return DefaultTarget(dimension, name);
}

GLenum GLWrapperGLES::DefaultTarget(int32_t dimension, GLuint name) { return GetDefaultTextureTargetGLES(dimension); }

void* LookupTextureResourceGLES(TextureID id)
{
    constexpr uint32_t kLargestId = 0xFFFFF;
    const uint32_t value = static_cast<uint32_t>(id.m_ID);
    if (value > kLargestId)
    {
        ErrorString(Format("Resource ID out of range in %s: %u (max is %u)", "GetResource", value, kLargestId).c_str());
        return nullptr;
    }
    return LookupResource(id);
}
