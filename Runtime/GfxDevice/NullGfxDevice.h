#pragma once
// The device of "-batchmode -nographics": draws nothing, presents nothing, never loses
// its state, and keeps the frame bracket and sRGB flag so callers see consistent answers.
#include "Runtime/GfxDevice/GfxDevice.h"

class NullGfxDevice : public GfxDevice
{
public:
    int32_t GetRenderer() const override { return kGfxRendererNull; }
    void SetSRGBWrite(bool enable) override { m_SRGBWrite = enable; }
    bool GetSRGBWrite() const override { return m_SRGBWrite; }
    int32_t GetPresentMode() const override { return m_PresentMode; }
    void BeginFrame() override { m_InsideFrame = true; }
    void EndFrame() override { m_InsideFrame = false; }
    bool IsInsideFrame() const override { return m_InsideFrame; }
    bool IsValidState() override { return true; }
    bool HandleInvalidState() override { return true; }
    void ResetFrameStats() override {}
    void PresentFrame(int32_t) override {}
    void SetActiveDisplay(int32_t) override {}
    void SetStereoEye(int32_t) override {}
    void SetInvertProjectionMatrix(bool) override {}
    void FinishCommands() override {}
    void InvalidateState() override {}
    void BeginPluginEvent() override {}
    void EndPluginEvent() override {}

    // The null device presents after drawing.
    void SetPresentMode(int32_t mode) { m_PresentMode = mode; }

private:
    bool m_SRGBWrite = false;
    bool m_InsideFrame = false;
    int32_t m_PresentMode = 1;
};
