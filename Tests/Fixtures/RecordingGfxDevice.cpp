// The recording device's operations and observers, compiled once for every test that uses it.
#include "Tests/Fixtures/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/PluginTextureUpdate.h"

#define GFX_OP(id, name, ret, params, args, kind) \
    ret RecordingGfxDevice::name params \
    { \
        Record(#name, gfx_recording::Args args); \
        Observe args; \
        return NullGfxDevice::name args; \
    }
#include "Runtime/GfxDevice/GfxDeviceOperations.def"
#undef GFX_OP

void RecordingGfxDevice::RecordingStereoImpl::StereoSetViewport(const RectInt& rect) { device.Record("StereoSetViewport", gfx_recording::Args(rect)); }
void RecordingGfxDevice::RecordingStereoImpl::StereoEnableScissor(const RectInt& left, const RectInt& right)
{
    device.Record("StereoEnableScissor", gfx_recording::Args(left, right));
}
void RecordingGfxDevice::RecordingStereoImpl::StereoSetScissorRect(const RectInt& rect)
{
    device.Record("StereoSetScissorRect", gfx_recording::Args(rect));
}
void RecordingGfxDevice::RecordingStereoImpl::StereoSelectEye(int32_t eye, bool afterSwitch)
{
    device.Record("StereoSelectEye", gfx_recording::Args(eye, afterSwitch));
}
void RecordingGfxDevice::RecordingStereoImpl::StereoUpdateConstantBuffer(int32_t buffer, int32_t nameID, const uint8_t* image)
{
    device.Record("StereoUpdateConstantBuffer", gfx_recording::Args(buffer, nameID));
    std::memcpy(buffers[buffer], image, kStereoGlobalsSize);
}
void RecordingGfxDevice::RecordingStereoImpl::StereoWriteGlobals(int32_t buffer, const uint8_t* image)
{
    device.Record("StereoWriteGlobals", gfx_recording::Args(buffer));
    std::memcpy(buffers[buffer], image, kStereoGlobalsSize);
}
void RecordingGfxDevice::RecordingStereoImpl::StereoWriteMatrix(int32_t buffer, uint32_t offset, const Matrix4x4f& matrix)
{
    device.Record("StereoWriteMatrix", gfx_recording::Args(buffer, offset));
    std::memcpy(buffers[buffer] + offset, matrix.GetPtr(), sizeof(Matrix4x4f));
}
void RecordingGfxDevice::RecordingStereoImpl::StereoWriteVector(int32_t buffer, uint32_t offset, const Vector4f& vector)
{
    device.Record("StereoWriteVector", gfx_recording::Args(buffer, offset));
    std::memcpy(buffers[buffer] + offset, &vector, sizeof(Vector4f));
}
void RecordingGfxDevice::RecordingStereoImpl::StereoDrawBuffers(GfxBuffer*, int32_t, GfxBuffer* const*, const uint32_t*, int32_t,
                                                                const GfxDrawArgs* draws, int32_t drawCount, VertexDeclaration*, bool instanced)
{
    device.Record("StereoDrawBuffers", gfx_recording::Args(draws, drawCount, instanced));
}

void RecordingGfxDevice::Observe(GfxImage& image, int32_t left, int32_t bottom, int32_t width, int32_t height, int32_t destX, int32_t destY)
{
    if (!m_ReadbackSource)
        return;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            SetImagePixel(image, destX + x, destY + y, 1, 1, m_ReadbackSource(left + x, bottom + y));
}
void RecordingGfxDevice::Observe(TextureID texture, const GfxTextureUpload& upload)
{
    m_LastUpload = upload;
    if (m_KeepUploadBytes)
        m_UploadedBytes[texture.m_ID].assign(upload.data, upload.data + (upload.data != nullptr ? upload.size : 0));
}
void RecordingGfxDevice::Observe(PluginTextureUpdateFunc, void* parameters)
{
    // The data callback's arguments have the same types; only the texture update hands over a record.
    if (parameters != nullptr && m_Log.back().name == "IssuePluginCustomTextureUpdate")
        m_PluginTextureUpdates.emplace_back(static_cast<const uint8_t*>(parameters), static_cast<const uint8_t*>(parameters) + kPluginTextureUpdateSize);
}
void RecordingGfxDevice::Observe(uint64_t key, const void* data, uint32_t size)
{
    if (data != nullptr)
        m_ConstantBufferBytes[key].assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
}
void RecordingGfxDevice::Observe(const uint64_t* oldKeys, const uint64_t* newKeys, int32_t count, uint32_t arraySize)
{
    m_Switches.push_back({std::vector<uint64_t>(oldKeys, oldKeys + count), std::vector<uint64_t>(newKeys, newKeys + count), arraySize});
}
void RecordingGfxDevice::Observe(const ShaderPropertySheet& sheet)
{
    if (m_SheetObserver)
        m_SheetObserver(sheet);
}
void RecordingGfxDevice::Record(const char* name, std::vector<std::string> args)
{
    m_Log.push_back(GfxCall{name, std::move(args)});
    const std::string n = name;
    if (n.rfind("UploadTexture", 0) == 0 && !m_Log.back().args.empty())
        ++m_Textures[std::stoi(m_Log.back().args[0].substr(3))].uploads;
    else if (n == "DeleteTexture")
        m_Textures[std::stoi(m_Log.back().args[0].substr(3))].deleted = true;
}
