#include "Runtime/GfxDevice/opengles/SinglePassStereoGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

void SinglePassStereoGLES::StereoSetViewport(const RectInt& rect)
{
    // The device's own viewport stays what the caller set; only GL sees the eye's rectangle.
    if (FramebufferManagerGLES* manager = m_Device.GetFramebufferManager())
        manager->SetViewport(rect);
}

void SinglePassStereoGLES::StereoEnableScissor(const RectInt&, const RectInt&)
{
    // The flag mirrors GL_SCISSOR_TEST everywhere else, so the test goes on with it.
    RenderStatesGLES& states = m_Device.GetDeviceState().renderStates;
    if (states.scissorEnabled)
        return;
    m_Device.GetGL().Enable(kCapScissorTest);
    states.scissorEnabled = true;
}

void SinglePassStereoGLES::StereoSetScissorRect(const RectInt& rect)
{
    if (FramebufferManagerGLES* manager = m_Device.GetFramebufferManager())
        manager->SetScissor(rect);
}

void SinglePassStereoGLES::StereoSelectEye(int32_t eye, bool linkedOnly) { m_Device.GetConstantBuffers().UploadAndBind(m_Device.GetGL(), eye, linkedOnly); }

void SinglePassStereoGLES::StereoUpdateConstantBuffer(int32_t buffer, int32_t nameID, const uint8_t* image)
{
    if (buffer < 0 || buffer > 1)
        return;
    const uint64_t key = ConstantBufferList::MakeKey(uint32_t(nameID), kStereoGlobalsSize);
    m_BufferIndices[buffer] = m_Device.GetConstantBuffers().FindOrCreate(key, image, kStereoGlobalsSize);
}

uint32_t SinglePassStereoGLES::GetBufferIndex(int32_t buffer) const { return buffer >= 0 && buffer <= 1 ? m_BufferIndices[buffer] : ConstantBufferList::kNotFound; }

void SinglePassStereoGLES::Write(int32_t buffer, uint32_t offset, const void* data, uint32_t length)
{
    ConstantBufferList& buffers = m_Device.GetConstantBuffers();
    const uint32_t index = GetBufferIndex(buffer);
    if (index < buffers.GetCount())
        buffers.Write(index, offset, data, length);
}

void SinglePassStereoGLES::StereoWriteGlobals(int32_t buffer, const uint8_t* image) { Write(buffer, 0, image, kStereoGlobalsSize); }
void SinglePassStereoGLES::StereoWriteMatrix(int32_t buffer, uint32_t offset, const Matrix4x4f& matrix) { Write(buffer, offset, matrix.GetPtr(), 64); }
void SinglePassStereoGLES::StereoWriteVector(int32_t buffer, uint32_t offset, const Vector4f& vector) { Write(buffer, offset, &vector, 16); }

void SinglePassStereoGLES::StereoDrawBuffers(GfxBuffer* indexBuffer, int32_t indexFormat, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
                                             int32_t streamCount, const GfxDrawArgs* draws, int32_t drawCount, VertexDeclaration* declaration,
                                             bool instanced)
{
    m_Device.DrawRecords(indexBuffer, indexFormat, vertexBuffers, strides, streamCount, draws, drawCount, declaration, instanced);
}

void GfxDeviceGLES::SetStereoConstantBufferRange(int32_t leftName, int32_t rightName, int32_t name, uint32_t size)
{
    m_ConstantBuffers.LinkStereo(uint32_t(name), uint32_t(leftName), uint32_t(rightName), size);
}
