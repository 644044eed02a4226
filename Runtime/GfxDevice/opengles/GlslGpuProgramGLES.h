#pragma once
// GlslGpuProgramGLES: a GPU program of the OpenGL ES device, linked from one GLSL text that holds
// every stage in "#ifdef VERTEX" ... blocks. It keeps one linked GL program per instancing array
// size, made on first use, and binds vertex attributes by name. SetupVertexAttributes binds a
// draw's vertex streams to the locations the program assigned.
#include <cstdint>
#include <memory>
#include <string>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/GfxDevice/opengles/GlslUniformsGLES.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

class GfxBuffer;

// Stage numbers of a GLSL program's texts; index 0 stays empty.
enum GlslStageGLES
{
    kGlslStageVertex = 1,
    kGlslStageFragment,
    kGlslStageGeometry,
    kGlslStageHull,
    kGlslStageDomain,
    kGlslStageCount
};

// The run-time instancing array size, padded to the token's width so texts keep their length.
enum
{
    kInstancingArraySizeTokenLength = 35
};
extern const char kInstancingArraySizeToken[];
std::string PadInstancingArraySize(int32_t size);

// The 30 attribute names a vertex stage may use, in location order, and their channels.
struct GlslAttributeNameGLES
{
    const char* name;
    int32_t channel;
};
extern const GlslAttributeNameGLES kGlslAttributeNames[30];

// One linked GL program of a GLSL program.
struct GlslProgramVariant
{
    int32_t instancingArraySize = 0;
    GLuint program = 0;
    uint32_t lastFlushStamp = 0;
    dynamic_array<int32_t> uniformLocations{kMemGfxDevice};
    int32_t builtinMatrixLocations[6] = {-1, -1, -1, -1, -1, -1};
};

class GlslGpuProgramGLES : public GpuProgram
{
public:
    static constexpr uint32_t kRebindPending = 0x80000000u;

    GlslGpuProgramGLES(const char* source, size_t length, GpuProgramCreateInfo& info);
    ~GlslGpuProgramGLES() override;

    // Result codes of one compile-and-link attempt.
    enum LinkResult
    {
        kLinked = 0,
        kCompileFailed = 1,
        kLinkFailed = 2,
        kStageUnsupported = 3
    };

    bool CompileAndLink(GLuint& outProgram, const std::string& vertex, const std::string& fragment, const std::string& geometry,
                        const std::string& hull, const std::string& domain, int32_t& outChannelMask);
    // True when the current variant changed.
    bool SelectVariant(int32_t instancingArraySize);
    void PrepareForDraw(uint32_t applyStamp, const GpuProgramParamTable& table, int32_t instancingArraySize);
    void SetName(const char* name);

    const dynamic_array<GlslProgramVariant>& GetVariants() const { return m_Variants; }
    const GlslProgramVariant* GetCurrentVariant() const;
    UniformValueCacheGLES& GetUniformCache() { return m_UniformCache; }
    const GlslLocationRemap* GetLocationRemap() const { return m_LocationRemap.get(); }
    void MarkRebindPending() { m_CurrentVariant |= kRebindPending; }
    bool IsRebindPending() const { return (m_CurrentVariant & kRebindPending) != 0; }
    bool HasStage(int32_t stage) const { return stage >= 1 && stage < kGlslStageCount && m_StagePresent[stage - 1]; }
    int32_t GetGeometryInputTopology() const { return m_GeometryInputTopology; }
    int32_t GetPatchVertexCount() const { return m_PatchVertexCount; }
    uint32_t GetClipDistanceMask() const { return m_ClipDistanceMask; }
    const core::string& GetStageSource(int32_t stage) const { return m_StageSources[stage]; }
    const dynamic_array<uint32_t>& GetTokenOffsets(int32_t stage) const { return m_TokenOffsets[stage]; }

private:
    bool BuildStagesAndLink(const char* source, size_t length);
    int32_t CompileAndLinkStages(GLuint& outProgram, const std::string* texts, bool retry, int32_t& outChannelMask);
    GLuint CreateFragmentShader(const std::string& text, bool retry);
    void ApplyCurrentProgram(uint32_t clipMask);
    const char* ShaderName() const;

    dynamic_array<GlslProgramVariant> m_Variants{kMemGfxDevice};
    uint32_t m_CurrentVariant = 0;
    core::string m_StageSources[kGlslStageCount];
    dynamic_array<uint32_t> m_TokenOffsets[kGlslStageCount];
    core::string m_DebugName;
    bool m_StagePresent[5] = {};
    int32_t m_GeometryInputTopology = 0;
    int32_t m_PatchVertexCount = 0;
    uint32_t m_ClipDistanceMask = 0;
    const char* m_ShaderName = nullptr;
    // Kept only for programs made for GPU instancing, whose variants find their uniforms through it.
    std::unique_ptr<GlslLocationRemap> m_LocationRemap;
    UniformValueCacheGLES m_UniformCache;
};

// Binds the vertex streams to the locations of the channels in `channelMask` (a channel's location
// is its rank among the mask's channels) and disables the other locations but 0. A stream index
// equal to streamCount names the device's default channel buffer of kind `defaultSelector`, used
// only when that is non-zero.
void SetupVertexAttributes(uint32_t channelMask, const VertexChannelsInfo& layout, GfxBuffer* const* streams, const uint32_t* strides,
                           int32_t streamCount, uint32_t firstVertex, int32_t defaultSelector);

// The OpenGL ES device's GPU-program creation: GLSL types its level accepts become programs.
GpuProgram* CreateGlslGpuProgramGLES(int32_t type, const char* source, GpuProgramCreateInfo& info);
