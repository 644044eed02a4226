#pragma once
// GPU skinning on the OpenGL ES device by transform feedback: a generated vertex program blends
// each source vertex's bone matrices and the skinned position, normal and tangent are captured
// into the destination buffer with rasterisation off. Bone matrices reach the program as a
// uniform array, a uniform buffer or a texture, chosen by bone count and capabilities. Requests
// queue up and run together, grouped by program, when a request asks for a flush.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/FunctionTableGLES.h"

class DataBufferGLES;
class GLWrapperGLES;
struct DeviceStateGLES;

// How bone matrices reach the skinning program.
class TFMethod
{
public:
    enum Kind : int32_t
    {
        kUniformArray = 0,
        kUniformBuffer = 1,
        kTexture = 2,
    };
    explicit TFMethod(Kind kind) : m_Kind(kind) {}
    virtual ~TFMethod() = default;
    // Room for floatCount floats of pose rows.
    virtual float* Reserve(size_t floatCount) = 0;
    virtual void Commit() = 0;
    virtual void Bind(GLint location) = 0;
    virtual void Unbind() = 0;
    virtual bool Accepts(int32_t boneCount) const = 0;
    Kind GetKind() const { return m_Kind; }

private:
    Kind m_Kind;
};

class UniformTFMethod : public TFMethod
{
public:
    explicit UniformTFMethod(GLWrapperGLES& gl) : TFMethod(kUniformArray), m_GL(gl) {}
    float* Reserve(size_t floatCount) override;
    void Commit() override {}
    void Bind(GLint location) override;
    void Unbind() override {}
    bool Accepts(int32_t boneCount) const override;
    static bool Fits(int32_t boneCount);

private:
    GLWrapperGLES& m_GL;
    std::vector<float> m_Values;
};

class UniformBufferTFMethod : public TFMethod
{
public:
    explicit UniformBufferTFMethod(GLWrapperGLES& gl) : TFMethod(kUniformBuffer), m_GL(gl) {}
    ~UniformBufferTFMethod() override;
    float* Reserve(size_t floatCount) override;
    void Commit() override;
    void Bind(GLint location) override;
    void Unbind() override;
    bool Accepts(int32_t boneCount) const override;
    static bool Fits(int32_t boneCount);

private:
    GLWrapperGLES& m_GL;
    DataBufferGLES* m_Buffer = nullptr;
};

class TextureTFMethod : public TFMethod
{
public:
    explicit TextureTFMethod(GLWrapperGLES& gl);
    ~TextureTFMethod() override;
    float* Reserve(size_t floatCount) override;
    void Commit() override;
    void Bind(GLint location) override;
    void Unbind() override;
    bool Accepts(int32_t boneCount) const override;

private:
    GLWrapperGLES& m_GL;
    std::vector<float> m_Staging;
    // A ring of three, so an upload never waits for a texture a draw still reads.
    GLuint m_Textures[3] = {};
    uint32_t m_TextureRows[3] = {};
    uint32_t m_Current = 0;
    uint32_t m_Rows = 0;
};

class TransformFeedbackSkinPoseBuffer : public SkinPoseBuffer
{
public:
    // The bone count rounded up to a multiple of 8; 0 when new.
    int32_t boneCapacity = 0;
    std::unique_ptr<TFMethod> method;
};

// The generated skinning vertex program for a request's flags (bit 1 normals, bit 2 tangents),
// bones per vertex, bone method and capacity. Inputs are declared in the order their vertex
// channels are bound: position, normal, tangent, then bone indices and weights.
std::string BuildSkinningVertexShader(uint32_t flags, int32_t bonesPerVertex, TFMethod::Kind kind, int32_t boneCapacity, bool es);
// The program-cache key of a request.
uint64_t SkinningProgramKey(uint32_t flags, int32_t bonesPerVertex, TFMethod::Kind kind, int32_t boneCapacity);

// Picks (or keeps) the pose buffer's method for `boneCount` bones and writes the first three rows
// of each bone matrix.
void UpdateSkinPose(GLWrapperGLES& gl, TransformFeedbackSkinPoseBuffer& pose, const Matrix4x4f* matrices, int32_t boneCount);
// Queues the request, building its program on first use; runs the queue when it asks to.
void QueueSkinning(GLWrapperGLES& gl, DeviceStateGLES& state, const GfxSkinArgs& args);
// Queued requests stop naming a pose buffer or a buffer that is going away.
void ForgetSkinningResource(const void* poseOrBuffer);
// Deletes every cached program and the shared fragment shader.
void ReleaseSkinningPrograms(GLWrapperGLES& gl);
size_t GetSkinningProgramCount();
size_t GetQueuedSkinningCount();
