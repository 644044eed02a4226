#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"
#include <algorithm>
#include <cstring>
#include <map>
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/DetectCapabilitiesGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

namespace
{
constexpr int32_t kUsageUniformBuffer = 8;
constexpr GraphicsFormat kBoneTextureFormat = kFormatR32G32B32A32_SFloat;

struct SkinningProgram
{
    GLuint program = 0;
    GLuint vertexShader = 0;
    GLint boneBinding = -1;
};

struct SkinningJob
{
    GfxSkinArgs request; // streams copied with it
    const SkinningProgram* program = nullptr;
};

// Process-wide, as the GL objects they name are the context's, not one device's.
std::map<uint64_t, SkinningProgram>& Programs()
{
    static std::map<uint64_t, SkinningProgram> programs;
    return programs;
}
std::multimap<GLuint, SkinningJob>& Jobs()
{
    static std::multimap<GLuint, SkinningJob> jobs;
    return jobs;
}
GLuint& SharedFragmentShader()
{
    static GLuint shader = 0;
    return shader;
}

bool ContextIsES() { return IsESLevel(GetGraphicsCapsGLES().featureLevel); }

bool IsNoName(GLuint name) { return name == 0 || name == kNoGLName; }

const char* FragmentShaderText(bool es)
{
    return es ? "#version 300 es\n\nprecision lowp float;\nout vec4 outcol;\nvoid main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n"
              : "#version 150\n\nout vec4 outcol;\nvoid main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n";
}

std::string In(int32_t location) { return "layout(location=" + std::to_string(location) + ") in "; }

const SkinningProgram* BuildProgram(GLWrapperGLES& gl, DeviceStateGLES& state, uint32_t flags, int32_t bonesPerVertex, TFMethod::Kind kind, int32_t capacity)
{
    const bool es = ContextIsES();
    GLuint& fragment = SharedFragmentShader();
    if (IsNoName(fragment))
    {
        fragment = gl.CompileShader(4, FragmentShaderText(es));
        if (!gl.CheckShader(fragment, "transform feedback"))
        {
            fragment = 0;
            PrintfConsole("ERROR: Unable to compile Transform Feedback fragment shader!\n");
            return nullptr;
        }
    }
    SkinningProgram entry;
    const std::string source = BuildSkinningVertexShader(flags, bonesPerVertex, kind, capacity, es);
    entry.vertexShader = gl.CompileShader(0, source.c_str());
    if (!gl.CheckShader(entry.vertexShader, "transform feedback"))
    {
        PrintfConsole("ERROR: Unable to compile Transform Feedback vertex shader!\n");
        return nullptr;
    }
    entry.program = gl.CreateProgramWithShaders(entry.vertexShader, 0, 0, 0, fragment);
    const char* varyings[3];
    GLsizei count = 0;
    if (flags & 1)
        varyings[count++] = "out_pos";
    if (flags & 2)
        varyings[count++] = "out_normal";
    if (flags & 4)
        varyings[count++] = "out_tangent";
    gl.glTransformFeedbackVaryings(entry.program, count, varyings, GL_INTERLEAVED_ATTRIBS);
    gl.LinkProgram(entry.program);
    if (!gl.CheckProgram(entry.program))
    {
        PrintfConsole("ERROR: Unable to link Transform Feedback shader!\n");
        gl.DeleteShader(entry.vertexShader);
        return nullptr;
    }
    switch (kind)
    {
        case TFMethod::kUniformBuffer:
            entry.boneBinding = GLint(gl.glGetUniformBlockIndex(entry.program, "MtxBlock"));
            gl.glUniformBlockBinding(entry.program, GLuint(entry.boneBinding), 0);
            break;
        case TFMethod::kTexture:
            entry.boneBinding = gl.glGetUniformLocation(entry.program, "bones");
            state.ApplyProgram(gl, entry.program, false, 0, 0);
            gl.glUniform1i(entry.boneBinding, 0);
            break;
        default: entry.boneBinding = gl.glGetUniformLocation(entry.program, "bones"); break;
    }
    return &(Programs()[SkinningProgramKey(flags, bonesPerVertex, kind, capacity)] = entry);
}

void RunQueue(GLWrapperGLES& gl, DeviceStateGLES& state)
{
    gl.Enable(kCapRasterizerDiscard);
    for (auto& [name, job] : Jobs())
    {
        const GfxSkinArgs& request = job.request;
        auto* destination = static_cast<BufferGLES*>(request.destination);
        auto* pose = static_cast<TransformFeedbackSkinPoseBuffer*>(request.poseBuffer);
        DataBufferGLES* data = destination->ReplaceData(destination->DataSlot(), destination->desc.size, destination->GetUsage());
        if (data == nullptr || pose->method == nullptr)
            continue;
        // Capture needs GL storage even where nothing was ever uploaded.
        if (!data->IsAllocated())
            data->Allocate(data->GetSize(), nullptr);
        gl.BindTransformFeedbackBuffer(0, data->GetName());
        state.ApplyProgram(gl, job.program->program, false, 0, 0);
        pose->method->Bind(job.program->boneBinding);
        GfxBuffer* streams[4] = {};
        uint32_t strides[4] = {};
        const int32_t streamCount = std::clamp(request.streamCount, 0, 4);
        for (int32_t i = 0; i < streamCount; ++i)
            streams[i] = request.streams[i].buffer, strides[i] = request.streams[i].stride;
        const uint32_t mask = (uint32_t(request.flags) & 6u) | (request.bonesPerVertex == 1 ? 0x21u : 0x61u);
        SetupVertexAttributes(mask, request.layout, streams, strides, streamCount, 0, 0);
        gl.DrawTransformFeedback(5, data->GetName(), GLsizei(request.vertexCount));
        pose->method->Unbind();
        data->RecordWrite();
    }
    Jobs().clear();
    gl.Disable(kCapRasterizerDiscard);
    if (GetGraphicsCapsGLES().maxUniformBufferBindings > 0)
        gl.BindUniformBuffer(0, 0);
    gl.BindTransformFeedbackBuffer(0, 0);
}
} // namespace

// ---- Bone methods ----

float* UniformTFMethod::Reserve(size_t floatCount)
{
    if (m_Values.size() != floatCount)
        m_Values.resize(floatCount);
    return m_Values.data();
}

void UniformTFMethod::Bind(GLint location) { m_GL.glUniform4fv(location, GLsizei(m_Values.size() / 4), m_Values.data()); }

bool UniformTFMethod::Fits(int32_t boneCount) { return boneCount < (GetGraphicsCapsGLES().maxVertexUniformComponents / 4 - 10) / 3; }
bool UniformTFMethod::Accepts(int32_t boneCount) const { return Fits(boneCount); }

UniformBufferTFMethod::~UniformBufferTFMethod()
{
    if (m_Buffer != nullptr)
        m_Buffer->Release();
}

float* UniformBufferTFMethod::Reserve(size_t floatCount)
{
    // Released storage comes back only once the GPU is done reading it.
    if (m_Buffer != nullptr)
        m_Buffer->Release();
    m_Buffer = GetDataBufferManager().Acquire(floatCount * 4, kUsageUniformBuffer, false);
    if (m_Buffer == nullptr)
        return nullptr;
    return static_cast<float*>(m_Buffer->Map(0, floatCount * 4, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
}

void UniformBufferTFMethod::Commit()
{
    if (m_Buffer == nullptr)
        return;
    m_Buffer->Unmap();
    m_Buffer->RecordWrite();
}

void UniformBufferTFMethod::Bind(GLint)
{
    if (m_Buffer != nullptr)
        m_GL.BindUniformBuffer(0, m_Buffer->GetName());
}

void UniformBufferTFMethod::Unbind()
{
    if (m_Buffer != nullptr)
        m_Buffer->RecordUse();
}

bool UniformBufferTFMethod::Fits(int32_t boneCount)
{
    const GraphicsCapsGLES& gles = GetGraphicsCapsGLES();
    return gles.hasUniformBuffers && gles.maxUniformBlockSize / 48 >= boneCount;
}
bool UniformBufferTFMethod::Accepts(int32_t boneCount) const { return Fits(boneCount); }

TextureTFMethod::TextureTFMethod(GLWrapperGLES& gl) : TFMethod(kTexture), m_GL(gl)
{
    for (GLuint& texture : m_Textures)
        texture = gl.GenTexture();
}

TextureTFMethod::~TextureTFMethod()
{
    for (GLuint& texture : m_Textures)
        m_GL.DeleteTexture(texture);
}

float* TextureTFMethod::Reserve(size_t floatCount)
{
    m_Rows = uint32_t(floatCount / 12);
    if (m_Staging.size() < floatCount)
        m_Staging.resize(floatCount);
    return m_Staging.data();
}

void TextureTFMethod::Commit()
{
    GLuint& texture = m_Textures[m_Current];
    if (m_TextureRows[m_Current] < m_Rows)
    {
        m_GL.DeleteTexture(texture);
        texture = m_GL.CreateTexture(kBoneTextureFormat, 1, 1, 3, int32_t(m_Rows), 1);
        // Float texels are read exactly: no filtering between bones.
        m_GL.BindTexture(texture, GL_TEXTURE_2D);
        m_GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        m_GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        m_TextureRows[m_Current] = m_Rows;
    }
    m_GL.UploadImage(texture, GL_TEXTURE_2D, 0, kBoneTextureFormat, 0, 3, int32_t(m_Rows), 1, GLsizei(m_Rows * 12 * sizeof(float)), m_Staging.data());
}

void TextureTFMethod::Bind(GLint)
{
    m_GL.ActiveTexture(0);
    m_GL.BindTexture(m_Textures[m_Current], GL_TEXTURE_2D);
}

void TextureTFMethod::Unbind()
{
    m_GL.BindTexture(0, GL_TEXTURE_2D);
    m_Current = (m_Current + 1) % 3;
}

bool TextureTFMethod::Accepts(int32_t boneCount) const { return GetGraphicsCaps().maxTextureSize >= boneCount; }

// ---- Poses ----

void UpdateSkinPose(GLWrapperGLES& gl, TransformFeedbackSkinPoseBuffer& pose, const Matrix4x4f* matrices, int32_t boneCount)
{
    const int32_t capacity = (std::max(boneCount, 0) + 7) / 8 * 8;
    if (capacity != pose.boneCapacity && pose.method != nullptr && !pose.method->Accepts(capacity))
        pose.method.reset();
    pose.boneCapacity = capacity;
    if (pose.method == nullptr)
    {
        if (UniformTFMethod::Fits(capacity))
            pose.method = std::make_unique<UniformTFMethod>(gl);
        else if (UniformBufferTFMethod::Fits(capacity))
            pose.method = std::make_unique<UniformBufferTFMethod>(gl);
        else
            pose.method = std::make_unique<TextureTFMethod>(gl);
    }
    float* rows = pose.method->Reserve(size_t(capacity) * 12);
    if (rows == nullptr)
        return;
    const int32_t written = matrices != nullptr ? std::min(capacity, boneCount) : 0;
    for (int32_t bone = 0; bone < written; ++bone)
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t c = 0; c < 4; ++c)
                rows[bone * 12 + r * 4 + c] = matrices[bone].Get(r, c);
    pose.method->Commit();
}

// ---- Programs and the queue ----

uint64_t SkinningProgramKey(uint32_t flags, int32_t bonesPerVertex, TFMethod::Kind kind, int32_t boneCapacity)
{
    return uint64_t(flags) + uint64_t(uint32_t(bonesPerVertex)) * 0x10000u + uint64_t(uint32_t(kind)) * 0x80000u +
           uint64_t(uint32_t(boneCapacity)) * 0x2000000u;
}

std::string BuildSkinningVertexShader(uint32_t flags, int32_t bonesPerVertex, TFMethod::Kind kind, int32_t boneCapacity, bool es)
{
    const bool normals = (flags & 2) != 0, tangents = (flags & 4) != 0;
    const char* hp = es ? " highp " : " ";
    std::string s = std::string("#version ") + (es ? "300 es\n" : "150\n") + "\n";
    if (!es)
        s += "#extension GL_ARB_explicit_attrib_location : enable\n";
    s += "const int max_bone_count = " + std::to_string(boneCapacity) + ";\nconst" + hp + "float max_bone_count_inv = 1.0 / float(max_bone_count); \nconst" +
         hp + "float half_texel = 0.5 * max_bone_count_inv; \n";
    // Locations follow the bound channels: position, normal, tangent, then the bone channels.
    int32_t location = 0;
    s += In(location++) + "vec3 in_vertex;\n";
    if (normals)
        s += In(location++) + "vec3 in_normal;\n";
    if (tangents)
        s += In(location++) + "vec4 in_tangent;\n";
    if (bonesPerVertex == 2 || bonesPerVertex == 4)
    {
        const char* type = bonesPerVertex == 2 ? "vec2" : "vec4";
        s += In(location++) + type + " in_boneIndices;\n";
        s += In(location++) + type + " in_boneWeights;\n";
    }
    else
        s += In(location++) + (es ? "highp float" : "float") + " in_boneIndices;\n";
    s += "out vec3 out_pos;\n";
    if (normals)
        s += "out vec3 out_normal;\n";
    if (tangents)
        s += "out vec4 out_tangent;\n";
    s += "\n";
    switch (kind)
    {
        case TFMethod::kUniformBuffer: s += "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n"; break;
        case TFMethod::kTexture: s += "uniform sampler2D bones;\n"; break;
        default: s += "uniform vec4 bones[max_bone_count*3];\n"; break;
    }
    s += "#define GET_MATRIX(idx) ";
    if (kind == TFMethod::kTexture)
        s += "mat4(textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
             "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), "
             "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ";
    else
    {
        const std::string b = kind == TFMethod::kUniformBuffer ? "Matrices.bones" : "bones";
        s += "mat4( " + b + "[int(idx)*3 + 0], " + b + "[int(idx)*3 + 1], " + b + "[int(idx)*3 + 2]";
    }
    s += ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n";
    if (bonesPerVertex == 2)
        s += " vec2 normWeights = in_boneWeights / (in_boneWeights.x + in_boneWeights.y);\n"
             " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * normWeights.x;\n"
             "\tif(normWeights.y > 0.0)\n"
             "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * normWeights.y;\n";
    else if (bonesPerVertex == 4)
    {
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights.x;\n";
        for (const char* c : {"y", "z", "w"})
            s += std::string("\tif(in_boneWeights.") + c + " > 0.0)\n" + "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices." + c +
                 ") * in_boneWeights." + c + ";\n";
    }
    else
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n";
    s += "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n";
    if (normals)
        s += "\tout_normal = ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix).xyz;\n";
    if (tangents)
        s += "\tout_tangent = vec4( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix).xyz, in_tangent.w);\n";
    s += "}\n";
    return s;
}

void QueueSkinning(GLWrapperGLES& gl, DeviceStateGLES& state, const GfxSkinArgs& args)
{
    auto* pose = static_cast<TransformFeedbackSkinPoseBuffer*>(args.poseBuffer);
    if (pose != nullptr && pose->method != nullptr && args.destination != nullptr)
    {
        const uint32_t flags = uint32_t(args.flags);
        const TFMethod::Kind kind = pose->method->GetKind();
        const auto found = Programs().find(SkinningProgramKey(flags, args.bonesPerVertex, kind, pose->boneCapacity));
        const SkinningProgram* program =
            found != Programs().end() ? &found->second : BuildProgram(gl, state, flags, args.bonesPerVertex, kind, pose->boneCapacity);
        if (program != nullptr)
            Jobs().emplace(program->program, SkinningJob{args, program});
    }
    if (((args.flags >> 32) & 0xFF) != 0 && !Jobs().empty())
        RunQueue(gl, state);
}

void ForgetSkinningResource(const void* poseOrBuffer)
{
    std::multimap<GLuint, SkinningJob>& jobs = Jobs();
    for (auto it = jobs.begin(); it != jobs.end();)
    {
        const GfxSkinArgs& request = it->second.request;
        bool uses = request.poseBuffer == poseOrBuffer || request.destination == poseOrBuffer;
        for (int32_t i = 0; i < std::clamp(request.streamCount, 0, 4); ++i)
            uses |= request.streams[i].buffer == poseOrBuffer;
        it = uses ? jobs.erase(it) : std::next(it);
    }
}

void ReleaseSkinningPrograms(GLWrapperGLES& gl)
{
    for (auto& [key, entry] : Programs())
    {
        gl.DeleteProgram(entry.program);
        gl.DeleteShader(entry.vertexShader);
    }
    Programs().clear();
    Jobs().clear();
    gl.DeleteShader(SharedFragmentShader());
    SharedFragmentShader() = 0;
}

size_t GetSkinningProgramCount() { return Programs().size(); }
size_t GetQueuedSkinningCount() { return Jobs().size(); }

// ---- The device's skin operations ----

SkinPoseBuffer* GfxDeviceGLES::CreateSkinPoseBuffer()
{
    if ((GetGraphicsCaps().gpuSkinningCaps & 1) == 0 || GetGraphicsCapsGLES().maxTransformFeedbackBuffers <= 0)
        return nullptr;
    return VX_NEW(TransformFeedbackSkinPoseBuffer, kMemGfxDevice);
}

void GfxDeviceGLES::DeleteSkinPoseBuffer(SkinPoseBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    ForgetSkinningResource(buffer);
    VX_DELETE(static_cast<TransformFeedbackSkinPoseBuffer*>(buffer), kMemGfxDevice);
}

void GfxDeviceGLES::UpdateSkinPoseBuffer(SkinPoseBuffer* buffer, const Matrix4x4f* poses, int32_t count)
{
    if (buffer != nullptr)
        UpdateSkinPose(m_GL, *static_cast<TransformFeedbackSkinPoseBuffer*>(buffer), poses, count);
}

void GfxDeviceGLES::SkinOnGPU(const GfxSkinArgs* args)
{
    if (args != nullptr)
        QueueSkinning(m_GL, m_State, *args);
}
