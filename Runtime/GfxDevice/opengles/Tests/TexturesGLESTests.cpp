#include <gtest/gtest.h>
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/opengles/ContextRegistryGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/GfxDevice/opengles/SamplersGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESDriverTest.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESOnMesaTest.h"
#include "Runtime/GfxDevice/opengles/TranslationTablesGLES.h"

namespace
{
// Textures on the scriptable driver: an ES 3.0 context with immutable storage and 16 units.
class TexturesGLESTest : public GLESContextTest
{
protected:
    void SetUp() override
    {
        GLESContextTest::SetUp();
        driver.integers[GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS] = 16;
        Start(kGLContextLevelES30);
    }
    int Count(const std::string& call) const { return static_cast<int>(std::count(driver.calls.begin(), driver.calls.end(), call)); }
    static std::string TexParameter(GLenum name, long long value) { return GLCall("glTexParameteri", {GL_TEXTURE_2D, name, value}); }
};

TEST_F(TexturesGLESTest, StorageKeepsTheSmallestLevelAtLeastOneBlock)
{
    // DXT5 has 4 x 4 blocks: 9 mips of 256 x 256 become 7 (the last level is 4 x 4).
    const GraphicsFormat dxt5 = kFormatRGBA_DXT5_UNorm;
    const GLenum internal = gl.GetTables().GetFormat(dxt5).internalFormat;
    GetGraphicsCaps().hasMipMaxLevel = false;
    EXPECT_EQ(gl.AllocateTextureStorage(5, GL_TEXTURE_2D, dxt5, 9, 1, 256, 256, 1), 7);
    EXPECT_EQ(Count(GLCall("glTexStorage2D", {GL_TEXTURE_2D, 7, internal, 256, 256})), 1);
    EXPECT_EQ(driver.CountCalls("glTexParameteri"), 3); // min and mag filter, base level

    driver.calls.clear();
    GetGraphicsCaps().hasMipMaxLevel = true;
    EXPECT_EQ(gl.AllocateTextureStorage(6, GL_TEXTURE_2D, dxt5, 9, 1, 256, 256, 1), 7);
    EXPECT_EQ(Count(GLCall("glTexStorage2D", {GL_TEXTURE_2D, 9, internal, 256, 256})), 1);
    EXPECT_EQ(Count(TexParameter(GL_TEXTURE_MAX_LEVEL, 6)), 1);
    EXPECT_EQ(Count(TexParameter(GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST)), 1);
    // The unit's earlier binding is back afterwards.
    EXPECT_EQ(driver.calls.back(), GLCall("glBindTexture", {GL_TEXTURE_2D, 0}));
}

TEST_F(TexturesGLESTest, AnImmutableTextureGetsNoNewStorageNorParameters)
{
    driver.integers[GL_TEXTURE_IMMUTABLE_FORMAT] = 1;
    gl.AllocateTextureStorage(5, GL_TEXTURE_2D, kFormatR8G8B8A8_UNorm, 1, 1, 16, 16, 1);
    EXPECT_EQ(driver.CountCalls("glTexStorage2D"), 0);
    EXPECT_EQ(driver.CountCalls("glTexParameteri"), 0);
}

TEST_F(TexturesGLESTest, MutableLayeredCompressedStorageUsesTheCompressedVolumeEntry)
{
    // An ES 2.0 driver has no immutable storage, so the layered compressed texture is specified
    // level by level through the compressed volume entry point.
    driver.SetVersion("OpenGL ES 2.0", 2, 0);
    GLWrapperGLES es2;
    int32_t level = kGLContextLevelES20;
    es2.Init(registry, level, FakeGLES::Resolve);
    ASSERT_TRUE(es2.IsLoaded(kSlot_glCompressedTexImage3D));
    const GLenum internal = es2.GetTables().GetFormat(kFormatRGBA_ETC2_UNorm).internalFormat;
    ASSERT_EQ(es2.GetTables().GetFormat(kFormatRGBA_ETC2_UNorm).flags, 0u);
    driver.calls.clear();
    es2.AllocateTextureStorage(4, GL_TEXTURE_2D_ARRAY, kFormatRGBA_ETC2_UNorm, 1, 1, 64, 64, 3);
    EXPECT_TRUE(driver.Called("glCompressedTexImage3D(" + std::to_string(GL_TEXTURE_2D_ARRAY) + ", 0, " + std::to_string(internal) +
                              ", 64, 64, 3, 0, 0, null)"));
    EXPECT_EQ(driver.CountCalls("glTexStorage3D"), 0);
}

TEST_F(TexturesGLESTest, DeletingATextureUnbindsItFromEveryUnitAndRestoresTheActiveUnit)
{
    gl.BindTextureOnUnit(0, 9, GL_TEXTURE_2D);
    gl.BindTextureOnUnit(5, 9, GL_TEXTURE_CUBE_MAP);
    gl.ActiveTexture(2);
    driver.calls.clear();
    GLuint name = 9;
    gl.DeleteTexture(name);
    EXPECT_EQ(name, kNoGLName);
    EXPECT_EQ(driver.calls,
              (std::vector<std::string>{GLCall("glActiveTexture", {GL_TEXTURE0}), GLCall("glBindTexture", {GL_TEXTURE_2D, 0}),
                                        GLCall("glActiveTexture", {GL_TEXTURE0 + 5}), GLCall("glBindTexture", {GL_TEXTURE_CUBE_MAP, 0}),
                                        GLCall("glActiveTexture", {GL_TEXTURE0 + 2}), "glDeleteTextures(1, ptr)"}));
    GLuint none = kNoGLName;
    gl.DeleteTexture(none);
    EXPECT_EQ(driver.CountCalls("glDeleteTextures"), 1);
}

TEST_F(TexturesGLESTest, ExternalTexturesMakeNoMipmaps)
{
    gl.GenerateMipmaps(3, GL_TEXTURE_EXTERNAL_OES);
    EXPECT_TRUE(driver.calls.empty());
    gl.GenerateMipmaps(3, GL_TEXTURE_2D);
    EXPECT_EQ(Count(GLCall("glGenerateMipmap", {GL_TEXTURE_2D})), 1);
}

TEST_F(TexturesGLESTest, SamplerStateTranslatesFiltersAndWraps)
{
    SamplerStateGLES state;
    state.filter = 2;
    state.wrapU = 3; // mirror once, without mirror-clamp support: mirror
    state.wrapV = 1;
    GetGraphicsCaps().supportsTextureWrapMirrorOnce = false;
    gl.ApplySamplerState(GL_TEXTURE_2D, state, false);
    EXPECT_EQ(Count(TexParameter(GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT)), 1);
    EXPECT_EQ(Count(TexParameter(GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE)), 1);
    EXPECT_EQ(Count(TexParameter(GL_TEXTURE_MAG_FILTER, GL_LINEAR)), 1);
    // Trilinear without mipmaps minifies linearly instead of asking for a filter GL rejects.
    EXPECT_EQ(Count(TexParameter(GL_TEXTURE_MIN_FILTER, GL_LINEAR)), 1);

    driver.calls.clear();
    state.hasMipmaps = true;
    state.compareMode = 0;
    GetGraphicsCaps().hasShadowSamplers = true;
    gl.ApplySamplerState(GL_TEXTURE_2D, state, false);
    EXPECT_EQ(Count(TexParameter(GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR)), 1);
    EXPECT_EQ(Count(TexParameter(GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE)), 1);
    EXPECT_EQ(Count(TexParameter(GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL)), 1);

    driver.calls.clear();
    gl.ApplySamplerState(GL_TEXTURE_2D_MULTISAMPLE, state, false);
    EXPECT_TRUE(driver.calls.empty());
}

TEST_F(TexturesGLESTest, OptionalSamplerStateFollowsTheCapsAndExternalTexturesClamp)
{
    SamplerStateGLES state;
    state.filter = 1;
    state.wrapW = 2;
    state.anisotropy = 16;
    state.compareMode = 2; // neither compare nor no-compare: left alone
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.has3DTextures = true;
    caps.hasAnisoFilter = true;
    caps.maxAnisoLevel = 8;
    caps.hasMipLevelBias = true;
    caps.hasShadowSamplers = true;
    caps.gles.hasSRGBDecode = true;
    gl.ApplySamplerState(GL_TEXTURE_2D, state, false);
    EXPECT_EQ(Count(TexParameter(GL_TEXTURE_WRAP_R, GL_MIRRORED_REPEAT)), 1);
    EXPECT_EQ(Count(TexParameter(GL_TEXTURE_MAX_ANISOTROPY_EXT, 8)), 1) << "the level is capped by the device";
    EXPECT_EQ(driver.CountCalls("glTexParameterf"), 1);
    EXPECT_EQ(Count(TexParameter(0x8A48, 0x8A4A)), 1) << "sRGB decode skipped";
    EXPECT_EQ(Count(TexParameter(GL_TEXTURE_COMPARE_MODE, GL_NONE)) + Count(TexParameter(GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE)), 0);

    driver.calls.clear();
    state.compareMode = 1;
    gl.ApplySamplerState(GL_TEXTURE_2D, state, true);
    EXPECT_EQ(Count(TexParameter(GL_TEXTURE_COMPARE_MODE, GL_NONE)), 1);
    EXPECT_EQ(Count(TexParameter(0x8A48, 0x8A49)), 1);

    driver.calls.clear();
    caps.hasAnisoFilter = false;
    caps.hasMipLevelBias = false;
    state.hasMipmaps = true;
    state.wrapU = 0;
    gl.ApplySamplerState(GL_TEXTURE_EXTERNAL_OES, state, false);
    const auto external = [](GLenum name, long long value) { return GLCall("glTexParameteri", {GL_TEXTURE_EXTERNAL_OES, name, value}); };
    EXPECT_EQ(Count(external(GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE)), 1) << "external textures only clamp";
    EXPECT_EQ(Count(external(GL_TEXTURE_MIN_FILTER, GL_LINEAR)), 1) << "and have no mipmaps to filter";
    EXPECT_EQ(Count(external(GL_TEXTURE_MAX_ANISOTROPY_EXT, 8)), 0);
    EXPECT_EQ(driver.CountCalls("glTexParameterf"), 0);
}

TEST_F(TexturesGLESTest, SparseTexturesMustBeWholeTiles)
{
    driver.integers[0x91AA] = 3; // sparse levels
    int32_t tileWidth = 0, tileHeight = 0, levels = 0;
    // The fake reports no page size: a zero tile only accepts size 0.
    EXPECT_FALSE(gl.CreateSparseTexture(GL_TEXTURE_2D, 5, kFormatR8G8B8A8_UNorm, 256, 256, tileWidth, tileHeight, levels));
    bool logged = false;
    for (const CapturedWrite& write : writes)
        logged |= write.text.find("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is 0x0; trying to "
                                  "create texture of size 256x256") != std::string::npos;
    EXPECT_TRUE(logged);
    EXPECT_EQ(driver.CountCalls("glTexStorage2D"), 0);
}

TEST_F(TexturesGLESTest, SparseTexturesCommitTheirMipTailOnlyBelowTheMipCount)
{
    driver.extensions.push_back("GL_EXT_sparse_texture");
    driver.alsoExported["glTexPageCommitmentEXT"] = "glTexPageCommitmentARB";
    GLWrapperGLES sparse;
    int32_t level = kGLContextLevelES31;
    sparse.Init(registry, level, FakeGLES::Resolve);
    driver.integers[0x9195] = -1; // an all-ones page size takes any size
    driver.integers[0x9196] = -1;
    struct Case
    {
        int32_t sparseLevels;
        bool tailCommitted;
    };
    for (const Case& c : {Case{3, true}, Case{5, false}})
    {
        driver.integers[0x91AA] = c.sparseLevels;
        driver.calls.clear();
        int32_t tileWidth = 0, tileHeight = 0, levels = 0;
        ASSERT_TRUE(sparse.CreateSparseTexture(GL_TEXTURE_2D, 5, kFormatR8G8B8A8_UNorm, 256, 128, tileWidth, tileHeight, levels));
        EXPECT_EQ(levels, c.sparseLevels);
        EXPECT_EQ(driver.CountCalls("glTexPageCommitmentARB"), c.tailCommitted ? 1 : 0) << c.sparseLevels;
        if (c.tailCommitted)
        {
            EXPECT_EQ(Count(GLCall("glTexPageCommitmentARB", {GL_TEXTURE_2D, 3, 0, 0, 0, 32, 16, 1, GL_TRUE})), 1);
        }
    }
}

TEST_F(TexturesGLESTest, ImageCopiesWalkLayersAndMipsAndNeedCopySupport)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.copyTextureSupport = 0;
    gl.CopyImage(1, GL_TEXTURE_3D, 0, 0, 0, 0, 2, GL_TEXTURE_3D, 0, 0, 0, 0, 64, 32, 8, 2, 1);
    EXPECT_EQ(driver.CountCalls("glCopyImageSubData"), 0);

    caps.copyTextureSupport = 31;
    gl.CopyImage(1, GL_TEXTURE_3D, 1, 0, 0, 0, 2, GL_TEXTURE_3D, 2, 0, 0, 0, 64, 32, 8, 2, 1);
    EXPECT_EQ(Count(GLCall("glCopyImageSubData", {1, GL_TEXTURE_3D, 1, 0, 0, 0, 2, GL_TEXTURE_3D, 2, 0, 0, 0, 64, 32, 8})), 1);
    EXPECT_EQ(Count(GLCall("glCopyImageSubData", {1, GL_TEXTURE_3D, 2, 0, 0, 0, 2, GL_TEXTURE_3D, 3, 0, 0, 0, 32, 16, 4})), 1);

    driver.calls.clear();
    gl.CopyImage(1, GL_TEXTURE_2D_ARRAY, 0, 0, 0, 1, 2, GL_TEXTURE_2D_ARRAY, 0, 0, 0, 3, 16, 16, 4, 1, 2);
    EXPECT_EQ(driver.calls, (std::vector<std::string>{
                                GLCall("glCopyImageSubData", {1, GL_TEXTURE_2D_ARRAY, 0, 0, 0, 1, 2, GL_TEXTURE_2D_ARRAY, 0, 0, 0, 3, 16, 16, 1}),
                                GLCall("glCopyImageSubData", {1, GL_TEXTURE_2D_ARRAY, 0, 0, 0, 2, 2, GL_TEXTURE_2D_ARRAY, 0, 0, 0, 4, 16, 16, 1})}));
}

TEST_F(TexturesGLESTest, SwizzlesAndTheThirdWrapAxis)
{
    gl.SetSwizzle(GL_TEXTURE_2D, 4, 5, 0, 3);
    EXPECT_EQ(driver.calls, (std::vector<std::string>{TexParameter(GL_TEXTURE_SWIZZLE_R, GL_ZERO), TexParameter(GL_TEXTURE_SWIZZLE_G, GL_ONE),
                                                      TexParameter(GL_TEXTURE_SWIZZLE_B, GL_RED), TexParameter(GL_TEXTURE_SWIZZLE_A, GL_ALPHA)}));
    // Without volume textures there is no W axis to set.
    driver.calls.clear();
    GetGraphicsCaps().has3DTextures = false;
    gl.ApplySamplerState(GL_TEXTURE_2D, SamplerStateGLES(), false);
    EXPECT_EQ(Count(TexParameter(GL_TEXTURE_WRAP_S, GL_REPEAT)), 1);
    for (const std::string& call : driver.calls)
        EXPECT_EQ(call.find(", " + std::to_string(GL_TEXTURE_WRAP_R) + ", "), std::string::npos) << call;
}

// ES 2.0 takes the unsized format as internal format, and mutable storage makes its chain.
TEST_F(TexturesGLESTest, ES2MutableStorageUsesTheUnsizedFormatAndMakesTheMipChain)
{
    driver.SetVersion("OpenGL ES 2.0", 2, 0);
    GLWrapperGLES es2;
    int32_t level = kGLContextLevelES20;
    es2.Init(registry, level, FakeGLES::Resolve);
    const FormatGLES& row = es2.GetTables().GetFormat(kFormatR8G8B8A8_UNorm);
    ASSERT_EQ(row.flags, 0u);
    ASSERT_NE(row.format, row.internalFormat);
    driver.calls.clear();
    es2.AllocateTextureStorage(4, GL_TEXTURE_2D, kFormatR8G8B8A8_UNorm, 3, 1, 16, 8, 1);
    EXPECT_TRUE(driver.Called("glTexImage2D(" + std::to_string(GL_TEXTURE_2D) + ", 0, " + std::to_string(row.format) + ", 16, 8, 0, " +
                              std::to_string(row.format) + ", " + std::to_string(row.type) + ", null)"));
    EXPECT_EQ(Count(GLCall("glGenerateMipmap", {GL_TEXTURE_2D})), 1);
    driver.calls.clear();
    es2.AllocateTextureStorage(5, GL_TEXTURE_2D, kFormatR8G8B8A8_UNorm, 1, 1, 16, 8, 1);
    EXPECT_EQ(driver.CountCalls("glGenerateMipmap"), 0) << "one level has no chain";
}

TEST(TranslationTablesGLES, FormatRowsFollowTheContext)
{
    GraphicsCaps caps;
    caps.hasSRGBTextures = true;
    TranslationTablesGLES tables;
    tables.Init(caps, kGLContextLevelES20);
    // ES 2.0 without immutable storage: unsized sRGB in both fields.
    EXPECT_EQ(tables.GetFormat(GraphicsFormat(3)).internalFormat, static_cast<GLenum>(GL_SRGB_EXT));
    EXPECT_EQ(tables.GetFormat(GraphicsFormat(3)).format, static_cast<GLenum>(GL_SRGB_EXT));
    EXPECT_EQ(tables.GetFormat(GraphicsFormat(3)).flags, 0u);
    EXPECT_EQ(tables.GetFormat(GraphicsFormat(45)).type, static_cast<GLenum>(GL_HALF_FLOAT_OES));
    caps.hasSRGBTextures = false;
    tables.Init(caps, kGLContextLevelES20);
    EXPECT_EQ(tables.GetFormat(GraphicsFormat(3)).format, static_cast<GLenum>(GL_RGB));

    caps.gles.hasTextureStorage = true;
    caps.gles.hasTextureSwizzle = true;
    tables.Init(caps, kGLContextLevelES30);
    EXPECT_EQ(tables.GetFormat(GraphicsFormat(3)).internalFormat, static_cast<GLenum>(GL_SRGB8));
    EXPECT_EQ(tables.GetFormat(GraphicsFormat(59)).format, static_cast<GLenum>(GL_RGBA)); // BGRA by swizzle
    EXPECT_EQ(tables.GetFormat(GraphicsFormat(8)).flags, static_cast<uint32_t>(kFormatImmutable));
    EXPECT_EQ(tables.GetFormat(GraphicsFormat(92)).internalFormat, static_cast<GLenum>(GL_DEPTH_COMPONENT16)); // no packed depth
    // Values outside the table read row 0.
    EXPECT_EQ(tables.GetFormat(GraphicsFormat(147)).internalFormat, 0u);
    EXPECT_EQ(tables.GetFormat(GraphicsFormat(-1)).internalFormat, 0u);
}

// Rows worked out from the format table for three contexts.
TEST(TranslationTablesGLES, FormatRowsOfThreeContexts)
{
    constexpr GLenum kBGRA = 0x80E1, kBGRA8 = 0x93A1, kSRGBAlpha = 0x8C42, kDepth16Nonlinear = 0x8E2C, kETC1 = 0x8D64;
    struct Row
    {
        int format;
        GLenum internal, layout, type;
        uint32_t flags;
    };
    struct Context
    {
        const char* name;
        int32_t level;
        void (*configure)(GraphicsCaps&);
        std::vector<Row> rows;
    };
    const Context contexts[] = {
        {"ES 2 without extensions on a Vivante part with non-linear depth",
         kGLContextLevelES20,
         [](GraphicsCaps& caps) {
             caps.gles.isVivante = true;
             caps.gles.hasDepthNonlinear = true;
         },
         {{5, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 0},
          {57, kSRGBAlpha, kBGRA, GL_UNSIGNED_BYTE, 0},
          {59, kBGRA, kBGRA, GL_UNSIGNED_BYTE, 0},
          {90, kDepth16Nonlinear, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 0},
          {91, kDepth16Nonlinear, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 0},
          {92, kDepth16Nonlinear, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 0},
          {118, kETC1, 0, 0, 0}}},
        {"ES 3 with storage on a Vivante part without swizzles",
         kGLContextLevelES30,
         [](GraphicsCaps& caps) {
             caps.gles.isVivante = true;
             caps.gles.hasTextureStorage = true;
             caps.gles.hasRGTextures = true;
             caps.gles.hasDepth24 = true;
             caps.gles.hasPackedDepthStencil = true;
         },
         {{5, GL_R8, GL_RED, GL_UNSIGNED_BYTE, kFormatImmutable},
          {53, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 0},
          {54, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 0},
          {57, GL_SRGB8_ALPHA8, kBGRA, GL_UNSIGNED_BYTE, kFormatImmutable},
          {59, kBGRA8, kBGRA, GL_UNSIGNED_BYTE, kFormatImmutable},
          {91, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, kFormatImmutable},
          {144, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, kFormatImmutable},
          {96, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, 0, 0, 0},
          {102, GL_COMPRESSED_RED_RGTC1_EXT, 0, 0, kFormatImmutable},
          {118, GL_COMPRESSED_RGB8_ETC2, 0, 0, kFormatImmutable}}},
        {"desktop with storage and swizzles",
         kGLContextLevelGL45,
         [](GraphicsCaps& caps) {
             caps.gles.hasTextureStorage = true;
             caps.gles.hasTextureSwizzle = true;
         },
         {{53, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, kFormatImmutable},
          {54, GL_R8, GL_RED, GL_UNSIGNED_BYTE, kFormatImmutable},
          {59, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, kFormatImmutable}}},
    };
    for (const Context& context : contexts)
    {
        GraphicsCaps caps;
        context.configure(caps);
        TranslationTablesGLES tables;
        tables.Init(caps, context.level);
        for (const Row& row : context.rows)
        {
            const FormatGLES& got = tables.GetFormat(GraphicsFormat(row.format));
            EXPECT_EQ(got.internalFormat, row.internal) << context.name << ", format " << row.format;
            EXPECT_EQ(got.format, row.layout) << context.name << ", format " << row.format;
            EXPECT_EQ(got.type, row.type) << context.name << ", format " << row.format;
            EXPECT_EQ(got.flags, row.flags) << context.name << ", format " << row.format;
        }
    }
}

TEST(TranslationTablesGLES, VertexFormatsTakeTheirTypeAndKind)
{
    struct Case
    {
        int32_t level;
        int format;
        GLenum type;
        bool integer, normalized;
    };
    for (const Case& c : {Case{kGLContextLevelES20, 1, GL_HALF_FLOAT_OES, false, false}, Case{kGLContextLevelES30, 1, GL_HALF_FLOAT, false, false},
                          Case{kGLContextLevelES30, 0, GL_FLOAT, false, false}, Case{kGLContextLevelES30, 2, GL_UNSIGNED_BYTE, false, true},
                          Case{kGLContextLevelES30, 4, GL_BYTE, false, true}, Case{kGLContextLevelES30, 6, GL_SHORT, false, true},
                          Case{kGLContextLevelES30, 8, GL_BYTE, true, false}, Case{kGLContextLevelES30, 11, GL_UNSIGNED_INT, true, false},
                          Case{kGLContextLevelES30, 12, GL_INT, true, false}})
    {
        TranslationTablesGLES tables;
        tables.Init(GraphicsCaps(), c.level);
        const VertexFormatGLES entry = tables.GetVertexFormat(c.format);
        EXPECT_EQ(entry.type, c.type) << c.format;
        EXPECT_EQ(entry.integer, c.integer) << c.format;
        EXPECT_EQ(entry.normalized, c.normalized) << c.format;
    }
}

TEST(TranslationTablesGLES, TheReverseMappingAgreesWithTheForwardTable)
{
    GraphicsCaps caps;
    caps.gles.hasRGTextures = true;
    TranslationTablesGLES tables;
    tables.Init(caps, kGLContextLevelES30);
    for (int format : {5, 6, 7, 48, 52, 66, 68, 74, 96, 97, 101, 102, 104, 106, 109, 110, 117, 120, 122, 124, 125, 128, 129, 140})
        EXPECT_EQ(InternalFormatToGraphicsFormat(tables.GetFormat(GraphicsFormat(format)).internalFormat), format) << format;
    // The sRGB ETC2 forms and the signed RGTC ones have no reverse entry.
    for (int format : {119, 121, 123, 103, 105})
        EXPECT_EQ(InternalFormatToGraphicsFormat(tables.GetFormat(GraphicsFormat(format)).internalFormat), kFormatR8G8B8A8_UNorm) << format;
}

TEST(TranslationTablesGLES, TargetsAndSamplerTypesMapToDimensions)
{
    GraphicsCaps caps;
    TranslationTablesGLES tables;
    tables.Init(caps, kGLContextLevelES31);
    EXPECT_EQ(tables.TargetToDimension(GL_TEXTURE_2D_MULTISAMPLE), 2);
    EXPECT_EQ(tables.TargetToDimension(GL_TEXTURE_2D_MULTISAMPLE_ARRAY), 5);
    EXPECT_EQ(tables.TargetToDimension(GL_TEXTURE_CUBE_MAP_ARRAY), 6);
    EXPECT_EQ(tables.TargetToDimension(GL_TEXTURE_EXTERNAL_OES), -1);
    EXPECT_EQ(tables.SamplerTypeToDimension(GL_SAMPLER_2D_ARRAY), 5);
    EXPECT_EQ(tables.SamplerTypeToDimension(GL_INT_SAMPLER_2D_ARRAY), -1);
    EXPECT_EQ(tables.SamplerTypeToDimension(GL_UNSIGNED_INT_SAMPLER_BUFFER), 7);
    EXPECT_TRUE(TranslationTablesGLES::IsMultisampleSamplerType(GL_SAMPLER_2D_MULTISAMPLE));
    EXPECT_EQ(tables.GetLabelType(kLabelTexture), static_cast<GLenum>(GL_TEXTURE));
}

TEST_F(TexturesGLESTest, TextureTargetsAreTheDimensionsDefaults)
{
    EXPECT_EQ(gl.GetTextureTarget(4, 3), static_cast<GLenum>(GL_TEXTURE_CUBE_MAP));
    EXPECT_EQ(gl.GetTextureTarget(4, 3), static_cast<GLenum>(GL_TEXTURE_CUBE_MAP));
    EXPECT_EQ(gl.GetTextureTarget(7, 3), static_cast<GLenum>(GL_TEXTURE_BUFFER));
    EXPECT_EQ(gl.GetTextureTarget(9, 3), 0u);
    EXPECT_TRUE(driver.calls.empty());
}

TEST_F(TexturesGLESTest, AnOutOfRangeTextureIdIsMissing)
{
    TextureID id;
    id.m_ID = 0x100000;
    EXPECT_EQ(LookupTextureResourceGLES(id), nullptr);
    bool logged = false;
    for (const CapturedWrite& write : writes)
        logged |= write.text.find("Resource ID out of range in GetResource: 1048576 (max is 1048575)") != std::string::npos;
    EXPECT_TRUE(logged);
    int record = 0;
    id.m_ID = 0xFFFFF;
    UpdateResource(id, &record);
    EXPECT_EQ(LookupTextureResourceGLES(id), &record);
    UpdateResource(id, nullptr);
}

// The real driver: a 2D texture uploaded through the wrapper reads back byte for byte.
TEST_F(GLESOnMesaTest, AnUploadedTextureReadsBackExactly)
{
    constexpr int kSize = 8;
    uint8_t pixels[kSize * kSize * 4];
    for (int i = 0; i < kSize * kSize * 4; ++i)
        pixels[i] = static_cast<uint8_t>(i * 13 + 1);
    const GLuint texture = gl->CreateTexture(kFormatR8G8B8A8_UNorm, 1, 1, kSize, kSize, 1);
    gl->UploadImage(texture, GL_TEXTURE_2D, 0, kFormatR8G8B8A8_UNorm, 0, kSize, kSize, 1, sizeof(pixels), pixels);
    // A sub-rectangle over part of it.
    const uint8_t patch[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    gl->UploadSubImage(texture, GL_TEXTURE_2D, kFormatR8G8B8A8_UNorm, 0, 3, 5, 0, 2, 2, 1, sizeof(patch), patch);
    for (int y = 0; y < 2; ++y)
        std::memcpy(pixels + ((5 + y) * kSize + 3) * 4, patch + y * 8, 8);

    GLuint framebuffer = 0;
    gl->glGenFramebuffers(1, &framebuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ASSERT_EQ(gl->glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    uint8_t read[sizeof(pixels)] = {};
    gl->glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, read);
    EXPECT_EQ(std::memcmp(read, pixels, sizeof(pixels)), 0);
    EXPECT_EQ(gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Sampler state the real driver accepts, trilinear without mipmaps as linear.
    SamplerStateGLES sampler;
    sampler.filter = 2;
    sampler.wrapU = 2;
    sampler.anisotropy = 4;
    sampler.compareMode = 1;
    gl->BindTextureOnUnit(0, texture, GL_TEXTURE_2D);
    gl->ApplySamplerState(GL_TEXTURE_2D, sampler, true);
    GLint minFilter = 0;
    gl->glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, GL_LINEAR);
    EXPECT_EQ(gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    gl->glBindFramebuffer(GL_FRAMEBUFFER, 0);
    gl->glDeleteFramebuffers(1, &framebuffer);
    GLuint name = texture;
    gl->DeleteTexture(name);
}
} // namespace
