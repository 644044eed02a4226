#pragma once
// The OpenGL ES device's side of single-pass stereo: what the device's stereo record writes
// through. Viewports and scissors go to the current framebuffer manager, the two stereo globals
// images live in the device's constant-buffer list, and both eyes' draws run the device's draw loop.
#include <cstdint>
#include "Runtime/GfxDevice/SinglePassStereoSupport.h"

class GfxDeviceGLES;

class SinglePassStereoGLES : public ISinglePassStereoImpl
{
public:
    explicit SinglePassStereoGLES(GfxDeviceGLES& device) : m_Device(device) {}

    void StereoSetViewport(const RectInt& rect) override;
    void StereoEnableScissor(const RectInt& left, const RectInt& right) override;
    void StereoSetScissorRect(const RectInt& rect) override;
    void StereoSelectEye(int32_t eye, bool linkedOnly) override;
    void StereoUpdateConstantBuffer(int32_t buffer, int32_t nameID, const uint8_t* image) override;
    void StereoWriteGlobals(int32_t buffer, const uint8_t* image) override;
    void StereoWriteMatrix(int32_t buffer, uint32_t offset, const Matrix4x4f& matrix) override;
    void StereoWriteVector(int32_t buffer, uint32_t offset, const Vector4f& vector) override;
    void StereoDrawBuffers(GfxBuffer* indexBuffer, int32_t indexFormat, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
                           int32_t streamCount, const GfxDrawArgs* draws, int32_t drawCount, VertexDeclaration* declaration,
                           bool instanced) override;

    // The constant-buffer list position of a stereo buffer number; kNotFound until it is created.
    uint32_t GetBufferIndex(int32_t buffer) const;

private:
    void Write(int32_t buffer, uint32_t offset, const void* data, uint32_t length);

    GfxDeviceGLES& m_Device;
    // By stereo buffer number: 0 the single-view image, 1 the per-eye image.
    uint32_t m_BufferIndices[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
};
