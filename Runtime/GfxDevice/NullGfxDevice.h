#pragma once
// The device of "-batchmode -nographics": draws nothing, presents nothing, never loses its
// state, makes no programs, and keeps small CPU records of buffers and render surfaces so that
// callers see consistent answers.
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"

class NullGfxDevice : public GfxDevice
{
public:
    NullGfxDevice();
    ~NullGfxDevice() override;

    void Clear(uint32_t, const ColorRGBAf&, float, uint32_t) override {}
    DeviceBlendState* CreateBlendState(const GfxBlendState&) override { return nullptr; }
    DeviceDepthState* CreateDepthState(const GfxDepthState&) override { return nullptr; }
    DeviceStencilState* CreateStencilState(const GfxStencilState&) override { return nullptr; }
    DeviceRasterState* CreateRasterState(const GfxRasterState&) override { return nullptr; }
    void SetBlendState(const DeviceBlendState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetStencilState(const DeviceStencilState*, int32_t) override {}
    void SetSRGBWrite(bool enable) override { m_SRGBWrite = enable; }
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetUserBackfaceMode(bool enable) override { m_UserBackfaceMode = enable ? 1 : 0; }
    void SetForceCullMode(int32_t cullMode) override { m_ForcedCullMode = cullMode; }
    void SetWireframe(bool wire) override { m_Wireframe = wire; }
    bool GetWireframe() override { return m_Wireframe; }
    void SetOddNegativeScale(bool) override {}
    void SetViewport(const RectInt& rect) override { m_Viewport = rect; }
    RectInt GetViewport() override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override
    {
        m_Scissor = rect;
        m_ScissorEnabled = true;
    }
    void DisableScissor() override { m_ScissorEnabled = false; }
    bool IsScissorEnabled() override { return m_ScissorEnabled; }
    RectInt GetScissorRect() override { return m_Scissor; }
    void SetTextures(int32_t, int32_t, const GfxTextureParam*) override {}
    void SetTextureParams(TextureID, int32_t, const GfxTextureSettings*) override {}
    void SetShaderPropertiesCopied(const ShaderPropertySheet&) override {}
    void SetShadersMainThread(GpuProgram* const*, const GpuProgramParameters* const*, const uint8_t* const*) override {}
    bool IsShaderActive(int32_t) override { return false; }
    void DestroySubProgram(void* subProgram) override { FreeShaderSubProgram(subProgram); }
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override;
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t size) override;
    void UpdateBufferData(GfxBuffer* buffer, const void* data, uint32_t offset, uint32_t size) override;
    void* BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size) override;
    void EndBufferWrite(GfxBuffer*, uint32_t) override {}
    void DeleteBuffer(GfxBuffer* buffer) override;
    void ResolveColorSurface(RenderSurfaceBase*, RenderSurfaceBase*) override {}
    void DiscardContents(RenderSurfaceBase*) override {}
    RenderSurfaceBase* GetActiveRenderColorSurface(int32_t index) override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() override { return m_ActiveDepth; }
    int32_t GetActiveRenderTargetCount() override { return m_ActiveColorCount; }
    size_t GetRenderSurfaceStructSize(bool) override { return sizeof(RenderSurfaceBase); }
    bool CreateColorSurfacePlatform(RenderSurfaceBase*, int32_t) override { return true; }
    bool CreateDepthSurfacePlatform(RenderSurfaceBase*, int32_t) override { return true; }
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void UploadTexture2D(TextureID, const GfxTextureUpload&) override {}
    void UploadTextureSubData2D(TextureID, const GfxTextureUpload&, const RectInt&) override {}
    void UploadTextureCube(TextureID, const GfxTextureUpload&) override {}
    void UploadTexture3D(TextureID, const GfxTextureUpload&) override {}
    void DeleteTexture(TextureID) override {}
    bool IsReadyForFrame() override { return true; }
    void BeginFrame() override { m_InsideFrame = 1; }
    void EndFrame() override { m_InsideFrame = 0; }
    void PresentFrame(int32_t) override {}
    void FinishCommands() override {}
    bool CaptureScreenshot(int32_t, int32_t, int32_t, int32_t, uint8_t*) override { return false; }
    bool ReadbackImage(GfxImage&, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override { return false; }
    void GrabIntoRenderTexture(RenderSurfaceBase*, RenderSurfaceBase*, int32_t, int32_t, int32_t, int32_t) override {}
    void BeforeDrawCall() override {}
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override;

    void SetPresentMode(int32_t mode) { m_PresentMode = mode; }

    // The bytes a buffer holds; empty for a buffer this device did not make.
    static const std::vector<uint8_t>& BufferBytes(const GfxBuffer* buffer);

private:
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;
    bool m_ScissorEnabled = false;
    RectInt m_Viewport, m_Scissor;
    RenderSurfaceBase* m_ActiveColor[8] = {};
    RenderSurfaceBase* m_ActiveDepth = nullptr;
    int32_t m_ActiveColorCount = 1;
};
