#include "Runtime/GfxDevice/opengles/TranslationTablesGLES.h"
#include "Runtime/GfxDevice/opengles/FunctionTableGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

void TranslationTablesGLES::Init(const GraphicsCaps& caps, int32_t level)
{
    InitFormats(caps, level);
    m_SamplerTypes = {{GL_SAMPLER_2D, 2},
                      {GL_SAMPLER_2D_SHADOW, 2},
                      {GL_SAMPLER_2D_MULTISAMPLE, 2},
                      {GL_INT_SAMPLER_2D, 2},
                      {GL_INT_SAMPLER_2D_MULTISAMPLE, 2},
                      {GL_UNSIGNED_INT_SAMPLER_2D, 2},
                      {GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE, 2},
                      {GL_SAMPLER_3D, 3},
                      {GL_INT_SAMPLER_3D, 3},
                      {GL_UNSIGNED_INT_SAMPLER_3D, 3},
                      {GL_SAMPLER_CUBE, 4},
                      {GL_SAMPLER_CUBE_SHADOW, 4},
                      {GL_INT_SAMPLER_CUBE, 4},
                      {GL_UNSIGNED_INT_SAMPLER_CUBE, 4},
                      {GL_SAMPLER_2D_ARRAY, 5},
                      {GL_SAMPLER_CUBE_MAP_ARRAY, 6},
                      {GL_SAMPLER_BUFFER, 7},
                      {GL_INT_SAMPLER_BUFFER, 7},
                      {GL_UNSIGNED_INT_SAMPLER_BUFFER, 7}};
    const bool separate = caps.gles.hasSeparateReadDraw;
    m_FramebufferTargets[0] = separate ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    m_FramebufferTargets[1] = separate ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
    const GLenum half = level == kGLContextLevelES20 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    const VertexFormatGLES formats[13] = {
        {GL_FLOAT, false, false},
        {half, false, false},
        {GL_UNSIGNED_BYTE, false, true},
        {GL_UNSIGNED_BYTE, false, true},
        {GL_BYTE, false, true},
        {GL_UNSIGNED_SHORT, false, true},
        {GL_SHORT, false, true},
        {GL_UNSIGNED_BYTE, true, false},
        {GL_BYTE, true, false},
        {GL_UNSIGNED_SHORT, true, false},
        {GL_SHORT, true, false},
        {GL_UNSIGNED_INT, true, false},
        {GL_INT, true, false},
    };
    for (int i = 0; i < 13; ++i)
        m_VertexFormats[i] = formats[i];
    const GLenum labels[kObjectLabelKindCount] = {GL_BUFFER_OBJECT_EXT, GL_SHADER_OBJECT_EXT, GL_PROGRAM_OBJECT_EXT, GL_VERTEX_ARRAY_OBJECT_EXT,
                                                  GL_QUERY_OBJECT_EXT, GL_TRANSFORM_FEEDBACK, GL_SAMPLER, GL_TEXTURE,
                                                  GL_RENDERBUFFER, GL_FRAMEBUFFER};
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

namespace
{
// Extension enums by value, so the table reads the same whatever the headers define.
constexpr GLenum kSR8 = 0x8FBD, kSRG8 = 0x8FBE, kR16 = 0x822A, kRG16 = 0x822C, kRGB16 = 0x8054, kRGBA16 = 0x805B;
constexpr GLenum kR16SNorm = 0x8F98, kRG16SNorm = 0x8F99, kRGB16SNorm = 0x8F9A, kRGBA16SNorm = 0x8F9B;
constexpr GLenum kSRGB = 0x8C40, kSRGBAlpha = 0x8C42, kBGRA = 0x80E1, kBGRA8 = 0x93A1;
constexpr GLenum kDepth16Nonlinear = 0x8E2C, kAlpha8 = 0x803C, kAlpha16 = 0x803E;
constexpr GLenum kETC1 = 0x8D64;
constexpr GLenum kS3TC[6] = {0x8C4D, 0x83F1, 0x8C4E, 0x83F2, 0x8C4F, 0x83F3};
constexpr GLenum kRGTC[4] = {0x8DBB, 0x8DBC, 0x8DBD, 0x8DBE};
constexpr GLenum kBPTC[4] = {0x8E8F, 0x8E8E, 0x8E8D, 0x8E8C};
constexpr GLenum kPVRTC[8] = {0x8A54, 0x8C01, 0x8A55, 0x8C00, 0x8A56, 0x8C03, 0x8A57, 0x8C02};
constexpr GLenum kETC2[6] = {GL_COMPRESSED_SRGB8_ETC2,
                             GL_COMPRESSED_RGB8_ETC2,
                             GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2,
                             GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2,
                             GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC,
                             GL_COMPRESSED_RGBA8_ETC2_EAC};
constexpr GLenum kEAC[4] = {GL_COMPRESSED_R11_EAC, GL_COMPRESSED_SIGNED_R11_EAC, GL_COMPRESSED_RG11_EAC, GL_COMPRESSED_SIGNED_RG11_EAC};
constexpr GLenum kASTC[12] = {0x93D0, 0x93B0, 0x93D2, 0x93B2, 0x93D4, 0x93B4, 0x93D7, 0x93B7, 0x93DB, 0x93BB, 0x93DD, 0x93BD};

constexpr GLenum kDefaultTargets[6] = {GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP,
                                       GL_TEXTURE_2D_ARRAY, GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_BUFFER};
} // namespace

GLenum GetDefaultTextureTargetGLES(int32_t dimension)
{
    return dimension >= kTexDim2D && dimension <= kTexDimBuffer ? kDefaultTargets[dimension - kTexDim2D] : 0;
}

void TranslationTablesGLES::InitFormats(const GraphicsCaps& caps, int32_t level)
{
    const GraphicsCapsGLES& g = caps.gles;
    const bool es2 = level == kGLContextLevelES20;
    const bool storage = g.hasTextureStorage;
    const uint32_t S = storage ? uint32_t(kFormatImmutable) : 0u;
    const bool sized = !es2 || storage;
    const bool swizzle = g.hasTextureSwizzle;
    const GLenum half = es2 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    const GLenum d16 = g.hasDepthNonlinear ? kDepth16Nonlinear : GL_DEPTH_COMPONENT16;
    const GLenum depth24 = g.hasDepth24 ? GL_DEPTH_COMPONENT24 : d16;
    const GLenum depth24Type = g.hasDepth24 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    const GLenum srgb3 = sized ? GL_SRGB8 : kSRGB;
    const GLenum srgb4 = sized ? GL_SRGB8_ALPHA8 : kSRGBAlpha;
    const GLenum srgbFormat3 = sized || !caps.hasSRGBTextures ? GL_RGB : kSRGB;
    const GLenum srgbFormat4 = sized || !caps.hasSRGBTextures ? GL_RGBA : kSRGBAlpha;
    const GLenum bgra = swizzle ? GL_RGBA : kBGRA;
    const GLenum bgraInternal = swizzle ? (sized ? GL_RGBA8 : GL_RGBA) : IsDesktopLevel(level) ? GL_RGBA8
                                                                     : storage                 ? kBGRA8
                                                                                               : kBGRA;

    FormatGLES* f = m_Formats;
    for (int i = 0; i < kGraphicsFormatCount; ++i)
        f[i] = FormatGLES{};
    auto row = [&](int index, GLenum internal, GLenum format, GLenum type, uint32_t flags) { f[index] = {internal, format, type, flags}; };
    auto rows = [&](int first, std::initializer_list<GLenum> internals, std::initializer_list<GLenum> formats, GLenum type) {
        auto format = formats.begin();
        int index = first;
        for (GLenum internal : internals)
            row(index++, internal, *format++, type, S);
    };
    const std::initializer_list<GLenum> plain = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
    const std::initializer_list<GLenum> integer = {GL_RED_INTEGER, GL_RG_INTEGER, GL_RGB_INTEGER, GL_RGBA_INTEGER};

    rows(1, {kSR8, kSRG8}, {GL_RED, GL_RG}, GL_UNSIGNED_BYTE);
    row(3, srgb3, srgbFormat3, GL_UNSIGNED_BYTE, S);
    row(4, srgb4, srgbFormat4, GL_UNSIGNED_BYTE, S);
    row(5, g.hasRGTextures ? GL_R8 : GL_LUMINANCE, g.hasRGTextures ? GL_RED : GL_LUMINANCE, GL_UNSIGNED_BYTE, S);
    rows(6, {GL_RG8, GL_RGB8, GL_RGBA8}, {GL_RG, GL_RGB, GL_RGBA}, GL_UNSIGNED_BYTE);
    rows(9, {GL_R8_SNORM, GL_RG8_SNORM, GL_RGB8_SNORM, GL_RGBA8_SNORM}, plain, GL_BYTE);
    rows(13, {GL_R8UI, GL_RG8UI, GL_RGB8UI, GL_RGBA8UI}, integer, GL_UNSIGNED_BYTE);
    rows(17, {GL_R8I, GL_RG8I, GL_RGB8I, GL_RGBA8I}, integer, GL_BYTE);
    rows(21, {kR16, kRG16, kRGB16, kRGBA16}, plain, GL_UNSIGNED_SHORT);
    rows(25, {kR16SNorm, kRG16SNorm, kRGB16SNorm, kRGBA16SNorm}, plain, GL_SHORT);
    rows(29, {GL_R16UI, GL_RG16UI, GL_RGB16UI, GL_RGBA16UI}, integer, GL_UNSIGNED_SHORT);
    rows(33, {GL_R16I, GL_RG16I, GL_RGB16I, GL_RGBA16I}, integer, GL_SHORT);
    rows(37, {GL_R32UI, GL_RG32UI, GL_RGB32UI, GL_RGBA32UI}, integer, GL_UNSIGNED_INT);
    rows(41, {GL_R32I, GL_RG32I, GL_RGB32I, GL_RGBA32I}, integer, GL_INT);
    rows(45, {GL_R16F, GL_RG16F, GL_RGB16F, GL_RGBA16F}, plain, half);
    rows(49, {GL_R32F, GL_RG32F, GL_RGB32F, GL_RGBA32F}, plain, GL_FLOAT);
    const uint32_t swizzleFlags = swizzle ? S : 0;
    row(53, GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, swizzleFlags);
    row(54, swizzle ? GL_R8 : GL_ALPHA, swizzle ? GL_RED : GL_ALPHA, GL_UNSIGNED_BYTE, swizzleFlags);
    row(55, kR16, GL_RED, GL_UNSIGNED_SHORT, S);
    row(56, srgb3, srgbFormat3, GL_UNSIGNED_BYTE, S);
    row(57, srgb4, bgra, GL_UNSIGNED_BYTE, S);
    row(58, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, S);
    row(59, bgraInternal, bgra, GL_UNSIGNED_BYTE, S);
    rows(60, {kRGB16SNorm, kRGBA16SNorm}, {GL_RGB, GL_RGBA}, GL_BYTE);
    rows(62, {GL_RGB32UI, GL_RGBA32UI}, {GL_RGB_INTEGER, GL_RGBA_INTEGER}, GL_UNSIGNED_BYTE);
    rows(64, {GL_RGB32I, GL_RGBA32I}, {GL_RGB_INTEGER, GL_RGBA_INTEGER}, GL_BYTE);
    for (int index : {66, 67, 142, 143, 145})
        row(index, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, S);
    for (int index : {68, 69})
        row(index, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, S);
    for (int index : {70, 71})
        row(index, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, S);
    row(72, GL_RGB5_A1, kBGRA, GL_UNSIGNED_SHORT_5_5_5_1, S);
    row(73, GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, S);
    row(74, GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, S);
    for (int index : {75, 78})
        row(index, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, S);
    for (int index : {76, 79})
        row(index, GL_RGB10_A2UI, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, S);
    row(87, srgb3, GL_RGBA, GL_UNSIGNED_BYTE, S);
    row(88, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, S);
    row(89, GL_RGBA32F, GL_RGBA, GL_FLOAT, S);
    row(90, d16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, S);
    row(91, depth24, GL_DEPTH_COMPONENT, depth24Type, S);
    for (int index : {92, 144})
        if (g.hasPackedDepthStencil)
            row(index, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, S);
        else
            row(index, depth24, GL_DEPTH_COMPONENT, depth24Type, S);
    row(93, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, S);
    row(94, GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, S);
    row(95, GL_STENCIL_INDEX8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, S);
    for (int i = 0; i < 6; ++i)
        row(96 + i, kS3TC[i], 0, 0, g.isVivante ? 0 : S);
    for (int i = 0; i < 4; ++i)
        row(102 + i, kRGTC[i], 0, 0, S);
    for (int i = 0; i < 4; ++i)
        row(106 + i, kBPTC[i], 0, 0, S);
    for (int i = 0; i < 8; ++i)
        row(110 + i, kPVRTC[i], 0, 0, S);
    row(118, es2 ? kETC1 : GL_COMPRESSED_RGB8_ETC2, 0, 0, S);
    for (int i = 0; i < 6; ++i)
        row(119 + i, kETC2[i], 0, 0, S);
    for (int i = 0; i < 4; ++i)
        row(125 + i, kEAC[i], 0, 0, S);
    for (int i = 0; i < 12; ++i)
        row(129 + i, kASTC[i], 0, 0, S);
}

const FormatGLES& TranslationTablesGLES::GetFormat(GraphicsFormat format) const
{
    return m_Formats[IsValidGraphicsFormat(format) ? format : 0];
}

int32_t TranslationTablesGLES::TargetToDimension(GLenum target) const
{
    if (target == GL_TEXTURE_2D_MULTISAMPLE)
        return kTexDim2D;
    if (target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY)
        return kTexDim2DArray;
    for (int32_t dimension = kTexDim2D; dimension <= kTexDimBuffer; ++dimension)
        if (GetDefaultTextureTargetGLES(dimension) == target)
            return dimension;
    for (const auto& [extra, dimension] : m_ExtraTargets)
        if (extra == target)
            return dimension;
    return -1;
}

int32_t TranslationTablesGLES::SamplerTypeToDimension(GLenum type) const
{
    for (const auto& [samplerType, dimension] : m_SamplerTypes)
        if (samplerType == type)
            return dimension;
    return -1;
}

size_t TranslationTablesGLES::GetCandidateTargetCount(int32_t dimension) const
{
    if (dimension < kTexDim2D || dimension > kTexDimBuffer)
        return 0;
    return 1 + m_CandidateTargets[dimension - kTexDim2D].size();
}

GraphicsFormat InternalFormatToGraphicsFormat(GLenum internal)
{
    struct Pair
    {
        GLenum internal;
        int format;
    };
    static const Pair kPairs[] = {
        {GL_ALPHA, 54},
        {kAlpha8, 54},
        {kAlpha16, 55},
        {GL_R8, 5},
        {GL_RG8, 6},
        {GL_RGB8, 7},
        {GL_SRGB8, 3},
        {kSRGBAlpha, 4},
        {GL_SRGB8_ALPHA8, 4},
        {kR16, 21},
        {kRG16, 22},
        {kRGB16, 23},
        {kRGBA16, 24},
        {GL_R16F, 45},
        {GL_RG16F, 46},
        {GL_RGB16F, 47},
        {GL_RGBA16F, 48},
        {GL_R32F, 49},
        {GL_RG32F, 50},
        {GL_RGB32F, 51},
        {GL_RGBA32F, 52},
        {GL_RGBA4, 66},
        {GL_RGB565, 68},
        {GL_RGB5_A1, 70},
        {GL_RGB9_E5, 73},
        {GL_R11F_G11F_B10F, 74},
        {GL_RGB10_A2, 75},
        {kBGRA8, 59},
        {GL_DEPTH_COMPONENT16, 90},
        {kDepth16Nonlinear, 90},
        {GL_DEPTH_COMPONENT24, 91},
        {GL_DEPTH24_STENCIL8, 92},
        {kS3TC[1], 97},
        {kS3TC[3], 99},
        {kS3TC[5], 101},
        {kS3TC[0], 96},
        {kS3TC[2], 98},
        {kS3TC[4], 100},
        {kRGTC[0], 102},
        {kRGTC[2], 104},
        {kETC1, 120},
        {GL_COMPRESSED_RGB8_ETC2, 120},
        // Punch-through and EAC RGBA follow the forward table's rows.
        {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 122},
        {GL_COMPRESSED_RGBA8_ETC2_EAC, 124},
    };
    for (const Pair& pair : kPairs)
        if (pair.internal == internal)
            return GraphicsFormat(pair.format);
    for (int i = 0; i < 4; ++i)
    {
        if (internal == kBPTC[i])
            return GraphicsFormat(106 + i);
        if (internal == kEAC[i])
            return GraphicsFormat(125 + i);
    }
    for (int i = 0; i < 8; ++i)
        if (internal == kPVRTC[i])
            return GraphicsFormat(110 + i);
    for (int i = 0; i < 12; ++i)
        if (internal == kASTC[i])
            return GraphicsFormat(129 + i);
    return kFormatR8G8B8A8_UNorm;
}
