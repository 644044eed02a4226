#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DetectCapabilitiesGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TranslationTablesGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/ShaderSourceText.h"
#include "Runtime/Utilities/Word.h"

const char kInstancingArraySizeToken[] = "VEXAL_RUNTIME_INSTANCING_ARRAY_SIZE";
static_assert(sizeof(kInstancingArraySizeToken) - 1 == kInstancingArraySizeTokenLength);

const GlslAttributeNameGLES kGlslAttributeNames[30] = {
    {"_glesVertex", 0},
    {"in_POSITION0", 0},
    {"_glesInternalTessPos", 0},
    {"in_INTERNALTESSPOS0", 0},
    {"_glesNormal", 1},
    {"in_NORMAL0", 1},
    {"_glesTANGENT", 2},
    {"in_TANGENT0", 2},
    {"_glesColor", 3},
    {"in_COLOR0", 3},
    {"_glesMultiTexCoord0", 4},
    {"in_TEXCOORD0", 4},
    {"_glesMultiTexCoord1", 5},
    {"in_TEXCOORD1", 5},
    {"_glesMultiTexCoord2", 6},
    {"in_TEXCOORD2", 6},
    {"_glesMultiTexCoord3", 7},
    {"in_TEXCOORD3", 7},
    {"_glesMultiTexCoord4", 8},
    {"in_TEXCOORD4", 8},
    {"_glesMultiTexCoord5", 9},
    {"in_TEXCOORD5", 9},
    {"_glesMultiTexCoord6", 10},
    {"in_TEXCOORD6", 10},
    {"_glesMultiTexCoord7", 11},
    {"in_TEXCOORD7", 11},
    {"_glesBLENDWEIGHT", 12},
    {"in_BLENDWEIGHT0", 12},
    {"_glesBLENDINDICES", 13},
    {"in_BLENDINDICES0", 13},
};

namespace
{
// The material side's mark for a sub-program drawn with GPU instancing.
constexpr uint32_t kInstancingRequirement = 0x2000000;
const char* const kStageTags[kGlslStageCount] = {"", "VERTEX", "FRAGMENT", "GEOMETRY", "HULL", "DOMAIN"};
// Engine topologies a geometry stage may consume.
enum
{
    kTopologyTriangles = 0,
    kTopologyTriangleStrip = 1,
    kTopologyLines = 3,
    kTopologyLineStrip = 4,
    kTopologyPoints = 5
};

std::string Trim(const std::string& text)
{
    const char* blanks = " \n\t";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string ToStd(const core::string& text) { return std::string(text.c_str(), text.size()); }

void OverwriteTokens(std::string& text, const dynamic_array<uint32_t>& offsets, const std::string& padded)
{
    for (uint32_t offset : offsets)
        text.replace(offset, kInstancingArraySizeTokenLength, padded);
}

bool HasShaderCaps(uint32_t bits) { return (GetGraphicsCaps().shaderCaps & bits) == bits; }
} // namespace

std::string PadInstancingArraySize(int32_t size)
{
    std::string padded = std::to_string(size);
    padded.resize(kInstancingArraySizeTokenLength, ' ');
    return padded;
}

GlslGpuProgramGLES::GlslGpuProgramGLES(const char* source, size_t length, GpuProgramCreateInfo& info)
{
    kind = kGpuProgramKindGLES;
    m_ShaderName = info.name;
    if (source == nullptr || length == 0)
        return;
    notSupported = true;
    GLWrapperGLES* gl = GetLiveGLWrapper();
    if (gl == nullptr || !BuildStagesAndLink(source, length))
    {
        for (GlslProgramVariant& variant : m_Variants)
            if (gl != nullptr)
                gl->DeleteProgram(variant.program);
        m_Variants.clear();
        PrintfConsole("Note: Creation of internal variant of shader '%s' failed.\n", ShaderName());
        return;
    }
    info.channelMask = channelMask;
    GpuProgramParamTable* table = CreateParameterTable(info);
    // Reflection runs on the program while it is current; clip distances wait for the first draw.
    ApplyCurrentProgram(0);
    uint32_t requirements = 0;
    std::memcpy(&requirements, info.requirements, 4);
    if ((requirements & kInstancingRequirement) != 0)
        m_LocationRemap = std::make_unique<GlslLocationRemap>();
    ReflectProgram(*gl, m_Variants[0].program, *table, info.usedPropertyNames, m_LocationRemap.get());
    BuildUniformCache(m_UniformCache, *table, m_Variants[0].uniformLocations);
    // A built-in inside a block has an offset there, not a location.
    for (int32_t matrix = 0; matrix < kBuiltinMatrixParamSlotCount; ++matrix)
        m_Variants[0].builtinMatrixLocations[matrix] = table->builtinMatrices[matrix].bufferNameId == 0 ? table->builtinMatrices[matrix].index : -1;
    // The device's buffer set then holds a buffer of each size the program reads.
    if (auto* device = dynamic_cast<GfxDeviceGLES*>(GetUncheckedRealGfxDevice()))
        for (const ConstantBuffer& buffer : table->constantBuffers)
            device->GetConstantBuffers().FindOrCreate(ConstantBufferList::MakeKey(uint32_t(buffer.nameId), uint32_t(buffer.size)), nullptr, 0);
    if (int32_t(table->textures.size()) > GetGraphicsCaps().maxTexUnits)
    {
        PrintfConsole("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n", ShaderName());
        return;
    }
    notSupported = false;
}

GlslGpuProgramGLES::~GlslGpuProgramGLES()
{
    if (GLWrapperGLES* gl = GetLiveGLWrapper())
        for (GlslProgramVariant& variant : m_Variants)
            gl->DeleteProgram(variant.program);
}

const char* GlslGpuProgramGLES::ShaderName() const { return m_ShaderName != nullptr ? m_ShaderName : "<unknown>"; }

const GlslProgramVariant* GlslGpuProgramGLES::GetCurrentVariant() const
{
    const uint32_t index = m_CurrentVariant & ~kRebindPending;
    return index < m_Variants.size() ? &m_Variants[index] : nullptr;
}

bool GlslGpuProgramGLES::BuildStagesAndLink(const char* source, size_t length)
{
    core::string remainder(source, length, kMemGfxDevice);
    core::string bodies[kGlslStageCount];
    for (int32_t stage = kGlslStageVertex; stage < kGlslStageCount; ++stage)
    {
        core::string next(kMemGfxDevice);
        bodies[stage] = ExtractIfdefBlocks(kStageTags[stage], remainder.c_str(), &next);
        remainder = next;
    }
    const std::string shared = ToStd(remainder);
    std::string texts[kGlslStageCount];
    for (int32_t stage = kGlslStageVertex; stage < kGlslStageCount; ++stage)
        if (bodies[stage].size() > 2)
            texts[stage] = Trim(shared + ToStd(bodies[stage]));

    bool tokenSeen = false;
    for (int32_t stage = kGlslStageVertex; stage < kGlslStageCount; ++stage)
    {
        int32_t occurrence = 0;
        for (size_t at = texts[stage].find(kInstancingArraySizeToken); at != std::string::npos;
             at = texts[stage].find(kInstancingArraySizeToken, at + kInstancingArraySizeTokenLength))
        {
            tokenSeen = true;
            // The first two are the macro's guard and definition.
            if (++occurrence > 2)
                m_TokenOffsets[stage].push_back(uint32_t(at));
        }
    }
    if (tokenSeen)
    {
        const std::string padded = PadInstancingArraySize(GetGraphicsCapsGLES().runtimeInstancingArraySize);
        for (int32_t stage = kGlslStageVertex; stage < kGlslStageCount; ++stage)
        {
            m_StageSources[stage] = core::string(texts[stage].data(), texts[stage].size(), kMemGfxDevice);
            OverwriteTokens(texts[stage], m_TokenOffsets[stage], padded);
        }
    }

    if (GetGraphicsCapsGLES().hasClipDistances)
    {
        const char kPrefix[] = "HLSLcc_ClipDistances_";
        const std::string& vertex = texts[kGlslStageVertex];
        for (size_t at = vertex.find(kPrefix); at != std::string::npos; at = vertex.find(kPrefix, at + 1))
            m_ClipDistanceMask |= uint32_t(std::atoi(vertex.c_str() + at + sizeof(kPrefix) - 1));
    }

    m_Variants.emplace_back();
    int32_t mask = channelMask;
    if (!CompileAndLink(m_Variants[0].program, texts[1], texts[2], texts[3], texts[4], texts[5], mask))
        return false;
    channelMask = mask;

    for (int32_t stage = kGlslStageVertex; stage < kGlslStageCount; ++stage)
        m_StagePresent[stage - 1] = !texts[stage].empty();
    GLWrapperGLES& gl = *GetLiveGLWrapper();
    const GLuint program = m_Variants[0].program;
    if (HasStage(kGlslStageHull))
        gl.glGetProgramiv(program, GL_TESS_CONTROL_OUTPUT_VERTICES, &m_PatchVertexCount);
    if (HasStage(kGlslStageGeometry))
    {
        GLint input = 0;
        gl.glGetProgramiv(program, GL_GEOMETRY_INPUT_TYPE, &input);
        switch (input)
        {
            case GL_POINTS: m_GeometryInputTopology = kTopologyPoints; break;
            case GL_LINES: m_GeometryInputTopology = kTopologyLines; break;
            case GL_LINE_STRIP: m_GeometryInputTopology = kTopologyLineStrip; break;
            case GL_TRIANGLES: m_GeometryInputTopology = kTopologyTriangles; break;
            case GL_TRIANGLE_STRIP: m_GeometryInputTopology = kTopologyTriangleStrip; break;
            default:
                LogMessageAt("GLSL shader program has a geometry shader with unsupported primitive input type", __FILE__, __LINE__,
                             kLogModeError | kLogModeDontExtractStacktrace);
                return false;
        }
    }
    return true;
}

bool GlslGpuProgramGLES::CompileAndLink(GLuint& outProgram, const std::string& vertex, const std::string& fragment, const std::string& geometry,
                                        const std::string& hull, const std::string& domain, int32_t& outChannelMask)
{
    const std::string texts[kGlslStageCount] = {{}, vertex, fragment, geometry, hull, domain};
    const int32_t result = CompileAndLinkStages(outProgram, texts, false, outChannelMask);
    if (result == kLinked)
        return true;
    // Drivers without high fragment precision may link once the high-precision branch is forced.
    if (result != kLinkFailed || GetGraphicsCapsGLES().fragmentHighPrecision)
        return false;
    return CompileAndLinkStages(outProgram, texts, true, outChannelMask) == kLinked;
}

int32_t GlslGpuProgramGLES::CompileAndLinkStages(GLuint& outProgram, const std::string* texts, bool retry, int32_t& outChannelMask)
{
    const GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    if ((!texts[kGlslStageGeometry].empty() && !HasShaderCaps(0x1000)) ||
        ((!texts[kGlslStageHull].empty() || !texts[kGlslStageDomain].empty()) && !HasShaderCaps(0x10000 | 0x20000)))
        return kStageUnsupported;
    GLWrapperGLES& gl = *GetLiveGLWrapper();
    GLuint shaders[kGlslStageCount] = {};
    const std::string& vertexText = texts[kGlslStageVertex];
    if (!vertexText.empty())
    {
        if (!caps.hasVertexTextures && (vertexText.find("texture2D") != std::string::npos || vertexText.find("tex2D") != std::string::npos))
            ErrorString("GLES20: vprog textures are used, but not supported.\n");
        else
        {
            std::string patched = vertexText;
            if (!caps.hasVertexTextures && caps.isNvidia)
            {
                const size_t external = patched.find("GL_OES_EGL_image_external");
                const size_t directive = external != std::string::npos ? patched.rfind("#extension", external) : std::string::npos;
                if (directive != std::string::npos)
                {
                    const size_t end = patched.find('\n', directive);
                    patched.erase(directive, end == std::string::npos ? std::string::npos : end - directive);
                }
            }
            shaders[kGlslStageVertex] = gl.CompileShader(0, patched.c_str());
        }
    }
    if (!texts[kGlslStageFragment].empty())
        shaders[kGlslStageFragment] = CreateFragmentShader(texts[kGlslStageFragment], retry);
    static const int32_t kWrapperStage[kGlslStageCount] = {-1, 0, 4, 3, 1, 2};
    for (int32_t stage : {kGlslStageGeometry, kGlslStageHull, kGlslStageDomain})
        if (!texts[stage].empty())
            shaders[stage] = gl.CompileShader(kWrapperStage[stage], texts[stage].c_str());

    auto deleteShaders = [&] {
        for (GLuint& shader : shaders)
            gl.DeleteShader(shader);
    };
    for (int32_t stage = kGlslStageVertex; stage < kGlslStageCount; ++stage)
        if (shaders[stage] != 0 && !gl.CheckShader(shaders[stage], kStageTags[stage]))
        {
            deleteShaders();
            return kCompileFailed;
        }

    GLuint program = gl.CreateProgramWithShaders(shaders[kGlslStageVertex], shaders[kGlslStageHull], shaders[kGlslStageDomain],
                                                 shaders[kGlslStageGeometry], shaders[kGlslStageFragment]);
    // Attribute locations follow the table's order among the names the vertex text uses.
    uint32_t mask = 0;
    int32_t location = 0;
    bool tooMany = false;
    for (const GlslAttributeNameGLES& attribute : kGlslAttributeNames)
    {
        if (vertexText.find(attribute.name) == std::string::npos)
            continue;
        if (location >= caps.maxVertexAttributes)
        {
            ErrorString(Format("Shader uses too many vertex attributes for this platform (max is %i)", caps.maxVertexAttributes).c_str());
            tooMany = true;
            break;
        }
        gl.glBindAttribLocation(program, GLuint(location++), attribute.name);
        mask |= 1u << attribute.channel;
    }
    if (!tooMany)
        outChannelMask = int32_t(mask);
    gl.LinkProgram(program);
    const GLuint attached[5] = {shaders[kGlslStageVertex], shaders[kGlslStageHull], shaders[kGlslStageDomain], shaders[kGlslStageGeometry],
                                shaders[kGlslStageFragment]};
    gl.DetachShaders(program, attached);
    const bool linked = gl.CheckProgram(program);
    deleteShaders();
    if (!linked)
        return kLinkFailed;
    outProgram = program;
    return kLinked;
}

GLuint GlslGpuProgramGLES::CreateFragmentShader(const std::string& text, bool retry)
{
    std::string patched = text;
    if (retry)
    {
        const char kGuard[] = "#ifdef GL_FRAGMENT_PRECISION_HIGH";
        if (const size_t at = patched.find(kGuard); at != std::string::npos)
            patched.replace(at, sizeof(kGuard) - 1, "#if 1" + std::string(28, ' '));
    }
    const char kDynamicIndex[] = "#define VEXAL_DYNAMIC_INDEX_ES2 0";
    if (GetGraphicsCaps().dynamicIndexingES2)
        if (const size_t at = patched.find(kDynamicIndex); at != std::string::npos)
            patched[at + sizeof(kDynamicIndex) - 2] = '1';
    return GetLiveGLWrapper()->CompileShader(4, patched.c_str());
}

void GlslGpuProgramGLES::ApplyCurrentProgram(uint32_t clipMask)
{
    const GlslProgramVariant* variant = GetCurrentVariant();
    DeviceStateGLES* state = GetCurrentDeviceStateGLES();
    GLWrapperGLES* gl = GetLiveGLWrapper();
    if (variant == nullptr || state == nullptr || gl == nullptr)
        return;
    state->ApplyProgram(*gl, variant->program, HasStage(kGlslStageHull) || HasStage(kGlslStageDomain), m_PatchVertexCount, clipMask);
}

bool GlslGpuProgramGLES::SelectVariant(int32_t size)
{
    const GlslProgramVariant* current = GetCurrentVariant();
    if (current == nullptr || current->instancingArraySize == size)
        return false;
    const uint32_t pending = m_CurrentVariant & kRebindPending;
    auto position = std::lower_bound(m_Variants.begin(), m_Variants.end(), size,
                                     [](const GlslProgramVariant& v, int32_t s) { return v.instancingArraySize < s; });
    if (position != m_Variants.end() && position->instancingArraySize == size)
    {
        m_CurrentVariant = uint32_t(position - m_Variants.begin()) | pending;
        return true;
    }
    if (m_StageSources[kGlslStageVertex].empty() && m_StageSources[kGlslStageFragment].empty() && m_StageSources[kGlslStageGeometry].empty() &&
        m_StageSources[kGlslStageHull].empty() && m_StageSources[kGlslStageDomain].empty())
        return false;
    const std::string padded = PadInstancingArraySize(size);
    std::string texts[kGlslStageCount];
    for (int32_t stage = kGlslStageVertex; stage < kGlslStageCount; ++stage)
    {
        texts[stage] = ToStd(m_StageSources[stage]);
        OverwriteTokens(texts[stage], m_TokenOffsets[stage], padded);
    }
    GLuint program = 0;
    int32_t mask = channelMask;
    if (!CompileAndLink(program, texts[1], texts[2], texts[3], texts[4], texts[5], mask))
        return false;
    const size_t index = size_t(position - m_Variants.begin());
    GlslProgramVariant variant;
    variant.instancingArraySize = size;
    variant.program = program;
    m_Variants.insert(m_Variants.begin() + index, variant);
    m_CurrentVariant = uint32_t(index) | pending;
    ApplyCurrentProgram(m_ClipDistanceMask);
    if (m_LocationRemap)
    {
        GlslProgramVariant& added = m_Variants[index];
        CopyVariantLocations(*GetLiveGLWrapper(), program, m_Variants[index == 0 ? 1 : 0].program, *m_LocationRemap, added.uniformLocations,
                             added.builtinMatrixLocations);
    }
    if (!m_DebugName.empty())
        GetLiveGLWrapper()->SetObjectLabel(kLabelProgram, program, m_DebugName.c_str());
    return true;
}

void GlslGpuProgramGLES::PrepareForDraw(uint32_t applyStamp, const GpuProgramParamTable& table, int32_t size)
{
    if (m_Variants.empty())
        return;
    if (SelectVariant(size) || IsRebindPending())
    {
        m_CurrentVariant &= ~kRebindPending;
        ApplyCurrentProgram(m_ClipDistanceMask);
    }
    GlslProgramVariant& variant = m_Variants[m_CurrentVariant];
    if (GLWrapperGLES* gl = GetLiveGLWrapper())
        FlushUniformCache(*gl, m_UniformCache, variant.lastFlushStamp, table, variant.uniformLocations);
    variant.lastFlushStamp = applyStamp;
}

void GlslGpuProgramGLES::SetName(const char* name)
{
    if (name == nullptr)
        return;
    bool saved = false;
    for (const core::string& text : m_StageSources)
        saved = saved || !text.empty();
    if (saved)
        m_DebugName = core::string(name, kMemGfxDevice);
    GLWrapperGLES* gl = GetLiveGLWrapper();
    if (gl == nullptr)
        return;
    for (GlslProgramVariant& variant : m_Variants)
        gl->SetObjectLabel(kLabelProgram, variant.program, name);
}

void SetupVertexAttributes(uint32_t channelMask, const VertexChannelsInfo& layout, GfxBuffer* const* streams, const uint32_t* strides,
                           int32_t streamCount, uint32_t firstVertex, int32_t defaultSelector)
{
    GLWrapperGLES& gl = *GetLiveGLWrapper();
    const int32_t maxAttributes = GetGraphicsCapsGLES().maxVertexAttributes;
    uint32_t bound = 0;
    int32_t location = 0;
    for (int32_t channel = 0; channel < kGpuProgramVertexChannelCount && (channelMask >> channel) != 0; ++channel)
    {
        if ((channelMask & (1u << channel)) == 0)
            continue;
        const int32_t here = location++;
        const VertexChannelsInfo::Channel& entry = layout.channels[channel];
        if ((entry.stream | entry.offset | entry.format | entry.dimension) == 0 || entry.stream > streamCount)
            continue;
        GfxBuffer* buffer = nullptr;
        uint32_t stride = 0;
        if (entry.stream == streamCount)
        {
            if (GfxDevice* real = GetUncheckedRealGfxDevice(); real != nullptr && defaultSelector != 0)
                buffer = real->GetDefaultChannelBuffer(defaultSelector, 0, &stride);
        }
        else
        {
            buffer = streams[entry.stream];
            stride = strides[entry.stream];
        }
        const DataBufferGLES* data = buffer != nullptr ? static_cast<BufferGLES*>(buffer)->GetData() : nullptr;
        if (data == nullptr)
            continue;
        if (here < maxAttributes)
        {
            gl.SetVertexAttribute(here, data->GetName(), entry.format, entry.dimension & 0xF, stride,
                                  uint64_t(entry.offset) + uint64_t(firstVertex) * stride);
            bound |= 1u << here;
        }
        else
            PrintfConsole("OpenGL warning: Trying to bind too many vertex attributes (got %i max is %i).\n", here, maxAttributes);
    }
    for (int32_t index = 1; index < maxAttributes; ++index)
        if ((bound & (1u << index)) == 0)
            gl.DisableVertexAttribute(index);
}

GpuProgram* CreateGlslGpuProgramGLES(int32_t type, const char* source, GpuProgramCreateInfo& info)
{
    if (type < 2 || type > 8 || !GLContextAcceptsProgramType(type))
        return nullptr;
    return VX_NEW(GlslGpuProgramGLES, kMemGfxDevice, source, source != nullptr ? std::strlen(source) : 0, info);
}
